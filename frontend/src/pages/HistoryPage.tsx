// History & recovery: the quarantine batches the user can put back or delete for good, above the local
// activity history with its search, filters and export.
import { useEffect, useMemo, useRef, useState } from 'react';
import { errorText, formatDate } from '../format';
import type { ActionHistoryEntry } from '../records';
import { LoadState } from '../shared/LoadState';
import { useFocusTarget } from '../shared/useFocusTarget';
import type { PageId } from '../shell/navigation';
import { useServices, type PageProps } from '../shell/services';
import {
  AllTypes,
  exportNotice,
  exportText,
  filterHistory,
  relatedPage,
  typeOptions,
  typeWords,
} from './historyLogic';
import { RecoveryPanel, type HistoryRead } from './RecoveryPanel';
import './history.css';

const ShownStep = 30;

// The count is read out once the user pauses, not on every keystroke.
const AnnounceAfterMs = 700;

const TimeFilters: readonly { days: number; label: string }[] = [
  { days: 0, label: 'All recorded dates' },
  { days: 7, label: 'Last 7 days' },
  { days: 30, label: 'Last 30 days' },
];

interface ActivityHistoryProps {
  read: HistoryRead;
  navigate(id: PageId): void;
}

// Ids are made from the time of recording and not checked for uniqueness; with the timestamp they name an
// entry well enough to keep it open while the filters change.
function entryKey(entry: ActionHistoryEntry): string {
  return `${entry.id}|${entry.timestamp}`;
}

function ActivityHistory({ read, navigate }: ActivityHistoryProps) {
  const { entries, working } = read;
  const loading = read.loading;
  const { copyText, notify, announce } = useServices();
  const focusNext = useFocusTarget();
  const listRef = useRef<HTMLOListElement>(null);
  const [search, setSearch] = useState('');
  const [type, setType] = useState(AllTypes);
  const [days, setDays] = useState(0);
  const [includeDetails, setIncludeDetails] = useState(false);
  const [shown, setShown] = useState(ShownStep);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());

  const options = useMemo(() => typeOptions(entries), [entries]);
  // A type that vanished from the list after a reload would otherwise hide every entry without saying so.
  const activeType = options.some((option) => option.value === type) ? type : AllTypes;
  const matches = useMemo(
    () => filterHistory(entries, { type: activeType, days, search }, Date.now()),
    [entries, activeType, days, search],
  );
  const visible = matches.slice(0, shown);
  const remaining = matches.length - visible.length;

  // Typing in the search changes the count with every key; it is read out once the user stops.
  const filtered = useRef(false);
  useEffect(() => {
    if (!filtered.current) return;
    const timer = window.setTimeout(() => announce(`${matches.length} matching actions`), AnnounceAfterMs);
    return () => window.clearTimeout(timer);
  }, [matches.length, search, activeType, days, announce]);

  function changeFilter(apply: () => void) {
    filtered.current = true;
    apply();
    setShown(ShownStep);
  }

  // "Show more" leaves with the last batch of entries: the first entry it brought takes the focus.
  function showMore() {
    const first = shown;
    setShown((value) => value + ShownStep);
    focusNext(() => listRef.current?.querySelectorAll<HTMLElement>('.history-entry-toggle')[first]);
  }

  function toggle(key: string) {
    setExpanded((previous) => {
      const next = new Set(previous);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });
  }

  async function copyFiltered() {
    try {
      await copyText(exportText(matches, includeDetails, new Date()));
      notify(exportNotice(matches.length, includeDetails));
    } catch (error) {
      notify('Copy failed: ' + errorText(error));
    }
  }

  return (
    <section className="panel" aria-labelledby="history-activity-title">
      <div className="panel-head">
        <div>
          <h2 id="history-activity-title">Activity history</h2>
          <p className="sub">
            The most recent 500 recorded actions, stored locally. Entries are not proof of a performance
            improvement.
          </p>
        </div>
      </div>

      <div className="history-filters">
        <input
          type="search"
          className="input history-search"
          aria-label="Search activity history"
          placeholder="Search actions, apps or details…"
          value={search}
          onChange={(event) => changeFilter(() => setSearch(event.target.value))}
        />
        <select
          className="select"
          aria-label="Activity type"
          value={activeType}
          onChange={(event) => changeFilter(() => setType(event.target.value))}
        >
          {options.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
        <select
          className="select"
          aria-label="Recorded dates"
          value={days}
          onChange={(event) => changeFilter(() => setDays(Number(event.target.value)))}
        >
          {TimeFilters.map((filter) => (
            <option key={filter.days} value={filter.days}>
              {filter.label}
            </option>
          ))}
        </select>
      </div>

      <div className="row history-export">
        <button
          type="button"
          className="btn small"
          disabled={loading || working || matches.length === 0}
          onClick={() => void copyFiltered()}
        >
          Copy filtered history
        </button>
        <label className="check history-include">
          <input
            type="checkbox"
            checked={includeDetails}
            onChange={(event) => setIncludeDetails(event.target.checked)}
          />
          <span>Include detailed paths &amp; recovery IDs</span>
        </label>
        <span className="spacer" />
        {read.state === 'ready' && (
          <span className="muted history-count">{matches.length} matching actions</span>
        )}
      </div>

      <LoadState
        state={read.state}
        loadingText="Reading activity history…"
        error={read.error}
        onRetry={read.reload}
        retryDisabled={working}
        isEmpty={matches.length === 0}
        empty={
          <div className="empty">
            {entries.length > 0 ? 'No actions match your search.' : 'No recorded actions yet.'}
          </div>
        }
      >
        <ol ref={listRef} className="history-entries">
          {visible.map((entry, index) => {
            const key = entryKey(entry);
            const open = expanded.has(key);
            const page = relatedPage(entry.actionType);
            const detailsId = `history-entry-${index}`;
            const details = typeof entry.details === 'string' ? entry.details.trim() : '';
            return (
              <li key={`${key}|${index}`} className="history-entry" data-testid="history-entry">
                <button
                  type="button"
                  className="history-entry-toggle"
                  aria-expanded={open}
                  aria-controls={open ? detailsId : undefined}
                  onClick={() => toggle(key)}
                >
                  <span className="history-chevron" aria-hidden="true" />
                  <span className="history-entry-summary">
                    {entry.summary || typeWords(entry.actionType)}
                  </span>
                  <span className="history-entry-meta">
                    <span className="history-entry-date">{formatDate(entry.timestamp)}</span>
                    <span className="history-entry-type">{typeWords(entry.actionType)}</span>
                  </span>
                </button>
                {open && (
                  <div className="history-entry-details" id={detailsId}>
                    <p className={details === '' ? 'muted' : 'history-entry-text'}>
                      {details === '' ? 'No additional details were recorded.' : details}
                    </p>
                    {entry.batchId && (
                      <p className="history-entry-batch">
                        Recovery batch: <span className="mono">{entry.batchId}</span>
                      </p>
                    )}
                    {page && (
                      <button type="button" className="btn small" onClick={() => navigate(page)}>
                        Open related tool
                      </button>
                    )}
                  </div>
                )}
              </li>
            );
          })}
        </ol>
      </LoadState>

      {read.state === 'ready' && remaining > 0 && (
        <div className="history-more">
          <button type="button" className="btn small" onClick={showMore}>
            Show more ({remaining})
          </button>
        </div>
      )}
    </section>
  );
}

export default function HistoryPage(props: PageProps) {
  const { navigate } = props;
  return (
    <RecoveryPanel
      recording={props.recording}
      onBusy={props.onBusy}
      onChanged={props.onChanged}
      history={(read) => <ActivityHistory read={read} navigate={navigate} />}
    />
  );
}
