// The top of the content: where the page sits, what it is, and how much access Kelmira has.
import type { RefObject } from 'react';
import { ActionButton } from '../shared/ActionButton';
import type { PageInfo } from './navigation';

export function TopBar({
  page,
  elevated,
  busy,
  onElevate,
  headingRef,
}: {
  page: PageInfo;
  elevated: boolean;
  busy: boolean;
  onElevate(): void;
  // Takes the focus when a page is opened, so reading starts at the new page.
  headingRef?: RefObject<HTMLHeadingElement | null>;
}) {
  return (
    <header className="topbar">
      <div className="topbar-text">
        <div className="kicker">
          {page.group} / KELMIRA
        </div>
        <h1 className="page-title" ref={headingRef} tabIndex={-1}>
          {page.title}
        </h1>
        <p className="page-description">{page.description}</p>
      </div>
      {elevated ? (
        <span className="badge accent elevation" title="Running with full Windows Administrator elevation">
          Administrator
        </span>
      ) : (
        <ActionButton
          className="btn small elevation"
          title="Running in Standard user mode. Click to restart Kelmira as Administrator."
          busy={busy}
          onClick={onElevate}
        >
          Standard access · Elevate
        </ActionButton>
      )}
    </header>
  );
}
