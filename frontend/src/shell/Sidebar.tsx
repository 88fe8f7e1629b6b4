// The sidebar: brand, tool search, the grouped page list, and the footer with notices and status.
import { useEffect, useRef } from 'react';
import { ActionButton } from '../shared/ActionButton';
import { useFocusTarget } from '../shared/useFocusTarget';
import { searchPages, type PageId, type PageInfo } from './navigation';
import type { Notice } from './notices';

export interface SidebarProps {
  current: PageId;
  search: string;
  onSearch(text: string): void;
  onChoose(id: PageId): void;
  navigationDisabled: boolean;
  notices: readonly Notice[];
  onDismiss(id: number): void;
  recording: boolean;
  busy: boolean;
}

export function Sidebar(props: SidebarProps) {
  const searchRef = useRef<HTMLInputElement>(null);
  const noticesRef = useRef<HTMLUListElement>(null);
  const focusNext = useFocusTarget();

  // The pressed dismiss button goes with its notice: the next notice's button takes the focus, or the
  // previous one's, or the tool search when none is left.
  function dismiss(id: number) {
    const at = props.notices.findIndex((notice) => notice.id === id);
    const neighbour = props.notices[at + 1] ?? props.notices[at - 1];
    props.onDismiss(id);
    focusNext(() =>
      neighbour
        ? noticesRef.current?.querySelector<HTMLElement>(`[aria-describedby="notice-${neighbour.id}"]`)
        : searchRef.current,
    );
  }

  // Ctrl+K (Command+K on a Mac keyboard) reaches the search from anywhere, except from inside an open
  // confirmation: focus stays in the dialog until it is answered. The physical key counts too: on a Cyrillic
  // or Greek layout the same key types another letter.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (document.querySelector('[aria-modal="true"]')) return;
      if (
        (event.ctrlKey || event.metaKey) &&
        !event.altKey &&
        (event.key.toLowerCase() === 'k' || event.code === 'KeyK')
      ) {
        event.preventDefault();
        searchRef.current?.focus();
        searchRef.current?.select();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const matches = searchPages(props.search);
  const status = props.recording
    ? 'Recording diagnostic evidence'
    : props.busy
      ? 'Operation in progress'
      : 'Ready when you are';

  return (
    <aside className="sidebar">
      <div className="brand">
        <svg className="brand-mark" viewBox="0 0 32 32" aria-hidden="true">
          <rect x="2" y="2" width="28" height="28" rx="8" className="brand-mark-tile" />
          <path d="M11 9v14M11 16l8-7M13.5 14l6 9" className="brand-mark-k" />
        </svg>
        <div>
          <div className="brand-name">
            Kelmira<span className="brand-dot">.</span>
          </div>
          <div className="brand-line">PUBLIC BETA · 1.0.0-beta.17</div>
        </div>
      </div>

      <div className="tool-search">
        <label htmlFor="tool-search" className="sr-only">
          Find a tool
        </label>
        <input
          id="tool-search"
          ref={searchRef}
          className="input"
          type="search"
          placeholder="Find a tool…"
          autoComplete="off"
          spellCheck={false}
          value={props.search}
          onChange={(event) => props.onSearch(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Escape') {
              event.preventDefault();
              props.onSearch('');
            }
          }}
        />
        <kbd className="key-hint" aria-hidden="true">
          ⌃ K
        </kbd>
      </div>

      <nav className="nav" aria-label="Tools">
        {matches.length === 0 ? (
          <p className="nav-empty">No tools match “{props.search}”.</p>
        ) : (
          <NavList pages={matches} {...props} />
        )}
      </nav>

      <div className="sidebar-footer">
        {/* The live region is always present: a region added together with its first notice is often not
            read out. */}
        <ul ref={noticesRef} className="notices" aria-live="polite" aria-label="Notifications">
          {props.notices.map((notice) => (
            <li key={notice.id} className={`notice notice-${notice.kind}`}>
              <span className="notice-text" id={`notice-${notice.id}`}>
                {notice.text}
              </span>
              {/* The same name on every button; the notice's own text tells them apart. */}
              <button
                type="button"
                className="notice-dismiss"
                aria-label="Dismiss notification"
                aria-describedby={`notice-${notice.id}`}
                onClick={() => dismiss(notice.id)}
              >
                ×
              </button>
            </li>
          ))}
        </ul>
        <div className="status-line" data-testid="status-line">
          {props.recording && <span className="recording-marker" aria-hidden="true" />}
          {!props.recording && props.busy && <span className="busy-marker" aria-hidden="true" />}
          {status}
        </div>
        <div className="status-note">Changes stay under your control.</div>
      </div>
    </aside>
  );
}

function NavList({ pages, current, onChoose, navigationDisabled }: SidebarProps & { pages: PageInfo[] }) {
  // On a short window the list scrolls; the page being shown stays in sight, also when it was opened from
  // somewhere other than the list.
  const listRef = useRef<HTMLUListElement>(null);
  useEffect(() => {
    listRef.current?.querySelector('[aria-current="page"]')?.scrollIntoView({ block: 'nearest' });
  }, [current]);
  // One list per group, under its heading, so the headings are not read as items of the list.
  const groups: { name: string; pages: PageInfo[] }[] = [];
  for (const page of pages) {
    const last = groups[groups.length - 1];
    if (last?.name === page.group) last.pages.push(page);
    else groups.push({ name: page.group, pages: [page] });
  }
  return (
    <ul ref={listRef} className="nav-list">
      {groups.map((group, index) => (
        <li key={group.name}>
          <div className="nav-group" id={`nav-group-${index}`}>
            {group.name}
          </div>
          <ul className="nav-list" aria-labelledby={`nav-group-${index}`}>
            {group.pages.map((page) => (
              <li key={page.id}>
                {/* Inert, not disabled, while an operation runs: the list stays reachable and scrollable by
                    keyboard, and a focused entry keeps its focus. */}
                <ActionButton
                  className="nav-item"
                  aria-current={page.id === current ? 'page' : undefined}
                  busy={navigationDisabled}
                  onClick={() => onChoose(page.id)}
                >
                  <NavIcon id={page.id} />
                  <span>{page.title}</span>
                </ActionButton>
              </li>
            ))}
          </ul>
        </li>
      ))}
    </ul>
  );
}

// Small line icons, one per page, drawn on a 20-unit grid.
const IconPaths: Record<PageId, string> = {
  overview: 'M3 9l7-6 7 6v8H3zM8 17v-5h4v5',
  specs: 'M5 5h10v10H5zM8 2v3M12 2v3M8 15v3M12 15v3M2 8h3M2 12h3M15 8h3M15 12h3',
  cleanup: 'M4 6h12M8 6V3h4v3M5 6l1 11h8l1-11',
  storage: 'M3 5c0-1.5 14-1.5 14 0v10c0 1.5-14 1.5-14 0zM3 5c0 1.5 14 1.5 14 0M3 10c0 1.5 14 1.5 14 0',
  startup: 'M10 2v7M5.5 5a6.5 6.5 0 1 0 9 0',
  updates: 'M16 10a6 6 0 1 1-2-4.5M16 3v4h-4',
  gaming: 'M6 7h8a4 4 0 0 1 0 8l-2-2H8l-2 2a4 4 0 0 1 0-8zM7 9v3M5.5 10.5h3M13 10h.01M14.5 12h.01',
  privacy: 'M10 2l6 3v5c0 4-3 7-6 8-3-1-6-4-6-8V5z',
  optimize: 'M3 14a7 7 0 1 1 14 0M10 14l3-5',
  bellmark: 'M2 10h4l2-5 4 10 2-5h4',
  registry: 'M3 3h6v6H3zM11 3h6v6h-6zM3 11h6v6H3zM11 11h6v6h-6z',
  baseline: 'M4 3v14M16 3v14M4 7h12M4 13h12',
  history: 'M3 10a7 7 0 1 0 2-5M3 3v3h3M10 6v4l3 2',
  settings: 'M10 7a3 3 0 1 1 0 6 3 3 0 0 1 0-6zM10 2v2M10 16v2M2 10h2M16 10h2M4.3 4.3l1.4 1.4M14.3 14.3l1.4 1.4M4.3 15.7l1.4-1.4M14.3 5.7l1.4-1.4',
};

function NavIcon({ id }: { id: PageId }) {
  return (
    <svg className="nav-icon" viewBox="0 0 20 20" aria-hidden="true">
      <path d={IconPaths[id]} />
    </svg>
  );
}
