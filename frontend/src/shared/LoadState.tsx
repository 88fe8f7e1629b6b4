// What a list shows before it has anything to show: a loading line while the first read runs, the error
// with a retry after a failed one, and the page's own empty text when the read found nothing. The list
// itself appears only once it was read, so "nothing found" is never claimed while reading or after a
// failure.
import type { ReactNode } from 'react';

export type Loaded = 'loading' | 'failed' | 'ready';

export interface LoadStateProps {
  state: Loaded;
  loadingText: string;
  error?: string;
  onRetry?(): void;
  retryLabel?: string;
  retryDisabled?: boolean;
  // Shown instead of the children when the read succeeded and found nothing.
  empty?: ReactNode;
  isEmpty?: boolean;
  children?: ReactNode;
}

export function LoadState(props: LoadStateProps) {
  if (props.state === 'loading') {
    return (
      <p className="muted load-state" role="status">
        {props.loadingText}
      </p>
    );
  }
  if (props.state === 'failed') {
    return (
      <div className="load-state load-state-failed">
        {props.error && <p className="load-state-error">{props.error}</p>}
        {props.onRetry && (
          <button type="button" className="btn small" disabled={props.retryDisabled} onClick={props.onRetry}>
            {props.retryLabel ?? 'Retry'}
          </button>
        )}
      </div>
    );
  }
  if (props.isEmpty) return <>{props.empty}</>;
  return <>{props.children}</>;
}
