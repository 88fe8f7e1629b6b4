// The recovery batches the user can put back or delete for good. History & recovery shows them above the
// activity history; Clean up space shows them in compact form at its bottom. A module of its own, so that
// opening Clean up space does not load the History & recovery page.
import { useCallback, useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { call } from '../bridge';
import { errorText, formatDate, formatSize } from '../format';
import type { ActionHistoryEntry, QuarantineBatchSummary, QuarantineInfo } from '../records';
import { ActionButton } from '../shared/ActionButton';
import { LoadState, type Loaded } from '../shared/LoadState';
import { useBusyAction } from '../shared/useBusyAction';
import { useFocusTarget } from '../shared/useFocusTarget';
import { useLatest } from '../shared/useLatest';
import { useServices } from '../shell/services';
import {
  count,
  pastRetention,
  purgeNotice,
  purgeQuestion,
  restoreNotice,
  restoreQuestion,
} from './historyLogic';
import './recovery.css';

// The activity history as the panel read it, for the page that shows it.
export interface HistoryRead {
  state: Loaded;
  entries: ActionHistoryEntry[];
  error: string;
  // Whether any read runs, the first or a refresh.
  loading: boolean;
  // Whether a batch action runs: the history's own buttons wait for it.
  working: boolean;
  reload(): void;
}

export interface RecoveryPanelProps {
  // Every action button is disabled, for example while the host page runs a cleanup.
  disabled?: boolean;
  // Evidence is being recorded: the back end refuses restores and deletions meanwhile.
  recording: boolean;
  onBusy(flag: boolean): void;
  onChanged(): void;
  // A change reloads the panel: the host bumps it after it created or changed batches itself.
  reloadKey?: number;
  // Given on History & recovery: the panel also reads the activity history and hands it to this. Without
  // it (the compact form) the history is neither read nor shown.
  history?(read: HistoryRead): ReactNode;
}

interface CleanInfo {
  totalSizeBytes: number;
  batches: QuarantineBatchSummary[];
  directory: string;
}

// The record is read defensively: a null list is no batches, a missing size is 0.
function cleanInfo(info: QuarantineInfo | null | undefined): CleanInfo {
  return {
    totalSizeBytes: count(info?.totalSizeBytes),
    batches: Array.isArray(info?.batches)
      ? info.batches.filter((batch) => batch && typeof batch === 'object')
      : [],
    directory: typeof info?.directory === 'string' ? info.directory : '',
  };
}

type BatchAction = 'restore' | 'purge';

export function RecoveryPanel(props: RecoveryPanelProps) {
  const { disabled = false, recording, onBusy, onChanged, reloadKey = 0, history } = props;
  const compact = history === undefined;
  const { ask, notify } = useServices();
  const titleId = useId();

  const [info, setInfo] = useState<CleanInfo | null>(null);
  const [quarantineFailed, setQuarantineFailed] = useState(false);
  const [entries, setEntries] = useState<ActionHistoryEntry[]>([]);
  const [historyState, setHistoryState] = useState<Loaded>('loading');
  const [historyError, setHistoryError] = useState('');
  const [retentionDays, setRetentionDays] = useState(0);
  // The first load starts with the panel: until it answers, the list is being read, not empty.
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState('');

  const latest = useLatest();
  const action = useBusyAction(onBusy);
  const focusNext = useFocusTarget();
  const heading = useRef<HTMLHeadingElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const blockedRef = useRef(false);
  blockedRef.current = disabled || recording;

  const load = useCallback(async () => {
    const isLatest = latest();
    setLoading(true);
    const [quarantine, read, settings] = await Promise.allSettled([
      call('GetQuarantineInfo'),
      compact ? Promise.resolve(null) : call('GetActionHistory'),
      call('GetSettings'),
    ]);
    // Only the latest load may change the panel: a slow answer to an earlier one is dropped.
    if (!isLatest()) return;
    const errors: string[] = [];
    if (quarantine.status === 'fulfilled') {
      setInfo(cleanInfo(quarantine.value));
      setQuarantineFailed(false);
    } else {
      errors.push(errorText(quarantine.reason));
      setQuarantineFailed(true);
    }
    if (read.status === 'fulfilled') {
      setEntries(Array.isArray(read.value) ? read.value.filter((e) => e && typeof e === 'object') : []);
      setHistoryState('ready');
      setHistoryError('');
    } else {
      const text = errorText(read.reason);
      errors.push(text);
      setHistoryError(text);
      // A list read earlier stays shown; only a history never read is marked as failed.
      setHistoryState((held) => (held === 'ready' ? held : 'failed'));
    }
    if (settings.status === 'fulfilled') {
      setRetentionDays(count(settings.value?.quarantineRetentionDays));
    } else {
      errors.push(errorText(settings.reason));
    }
    setLoadError(errors.join('\n'));
    setLoading(false);
  }, [compact, latest]);

  useEffect(() => {
    void load();
  }, [load, reloadKey]);

  async function runBatchAction(batch: QuarantineBatchSummary, kind: BatchAction, index: number) {
    if (blockedRef.current || action.current() !== '') return;
    const question = kind === 'purge' ? purgeQuestion(batch) : restoreQuestion(batch);
    // Deleting a batch ends the last way back to its files, so its confirmation looks as dangerous as a
    // permanent cleanup's.
    if (!(await ask(question, { destructive: kind === 'purge' }))) return;
    // The host may have started work of its own, or a capture may have begun, while the question was open.
    if (blockedRef.current) return;
    await action.run(batch.batchId, async () => {
      try {
        if (kind === 'purge') notify(purgeNotice(await call('PurgeQuarantineBatch', batch.batchId)));
        else notify(restoreNotice(await call('RestoreQuarantineBatch', batch.batchId)));
      } catch (error) {
        notify('Recovery action failed: ' + errorText(error));
      }
      // Even a failed purge or restore may have moved some files, so the list is read again either way.
      await load();
      onChanged();
    });
    // The pressed button usually leaves with its batch: the same button of the batch that took its place
    // takes the focus, or of the one before it, or the list's heading when no batch is left.
    focusNext(() => {
      const rows = list.current?.querySelectorAll<HTMLElement>('[data-testid="batch-row"]') ?? [];
      const row = [...rows].find((r) => r.dataset.batch === batch.batchId) ?? rows[index] ?? rows[index - 1];
      return row?.querySelector<HTMLElement>(`[data-action="${kind}"]`) ?? heading.current;
    });
  }

  async function openFolder(directory: string) {
    try {
      await call('OpenPathInExplorer', directory);
    } catch (error) {
      notify('Could not open folder: ' + errorText(error));
    }
  }

  const working = action.label;
  // While a batch action runs its buttons wait, keeping the focus; the host's work or a recording
  // disables them.
  const blocked = disabled || recording;
  const now = Date.now();
  const batches = info?.batches ?? [];

  return (
    <div className={compact ? 'history-panel history-compact' : 'history-panel'}>
      <section className="panel" aria-labelledby={titleId}>
        <div className="panel-head">
          <div>
            <h2 id={titleId} ref={heading} tabIndex={-1}>
              Recoverable files
            </h2>
            <p className="sub">
              <span className="history-total">{formatSize(info?.totalSizeBytes ?? 0)}</span> held in
              quarantine. These files still occupy disk space.
            </p>
          </div>
          <div className="row history-head-actions">
            {info && info.directory !== '' && (
              <button
                type="button"
                className="btn small"
                disabled={disabled}
                onClick={() => void openFolder(info.directory)}
              >
                Open folder
              </button>
            )}
            <ActionButton
              className="btn small"
              busy={loading || working !== ''}
              disabled={blocked}
              onClick={() => void load()}
            >
              Refresh recovery information
            </ActionButton>
          </div>
        </div>

        {loadError !== '' && (
          <div className="error-block" role="alert">
            {loadError}
          </div>
        )}
        {recording && !compact && (
          <div className="note warning" role="status">
            Recovery actions are paused while diagnostic evidence is being recorded.
          </div>
        )}

        <LoadState
          state={info === null && loading ? 'loading' : 'ready'}
          loadingText="Reading recovery batches…"
          isEmpty={batches.length === 0}
          empty={
            quarantineFailed ? (
              <div className="empty">
                <strong>Recovery information unavailable</strong>
                Refresh successfully before relying on the recovery list.
              </div>
            ) : (
              <div className="empty">
                <strong>No recovery batches yet</strong>
                Files moved to quarantine by cleanup will appear here.
              </div>
            )
          }
        >
          <ul ref={list} className="history-batches">
            {batches.map((batch, index) => {
              const isWorking = working === batch.batchId;
              return (
                <li
                  key={`${batch.batchId}-${index}`}
                  className="history-batch"
                  data-testid="batch-row"
                  data-batch={batch.batchId}
                >
                  <div className="history-batch-main">
                    <div className="history-batch-date">{formatDate(batch.createdAt)}</div>
                    <div className="history-batch-figures">
                      {count(batch.fileCount)} files · {formatSize(batch.totalBytes)}
                    </div>
                    <div className="history-batch-id mono" title="Recovery batch ID">
                      {batch.batchId}
                    </div>
                    {pastRetention(batch.createdAt, retentionDays, now) && (
                      <span className="badge warning history-batch-badge">
                        Ready for review · older than {retentionDays} days
                      </span>
                    )}
                  </div>
                  <div className="row history-batch-actions">
                    <ActionButton
                      className="btn small"
                      data-action="restore"
                      busy={working !== ''}
                      disabled={blocked}
                      onClick={() => void runBatchAction(batch, 'restore', index)}
                    >
                      Restore
                    </ActionButton>
                    <ActionButton
                      className="btn small danger"
                      data-action="purge"
                      busy={working !== ''}
                      disabled={blocked}
                      aria-busy={isWorking || undefined}
                      onClick={() => void runBatchAction(batch, 'purge', index)}
                    >
                      {isWorking ? 'Working…' : 'Delete permanently'}
                    </ActionButton>
                  </div>
                </li>
              );
            })}
          </ul>
        </LoadState>
      </section>

      {history?.({
        state: historyState,
        entries,
        error: historyError,
        loading,
        working: working !== '',
        reload: () => void load(),
      })}
    </div>
  );
}
