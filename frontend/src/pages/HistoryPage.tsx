// History & recovery: the quarantine batches the user can put back or delete for good, and the local
// activity history. The batch list also sits, in compact form, at the bottom of Clean up space.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { call } from '../bridge';
import { errorText, formatDate, formatSize } from '../format';
import type {
  ActionHistoryEntry,
  AppSettings,
  QuarantineBatchSummary,
  QuarantineInfo,
  RestoreResult,
} from '../records';
import type { PageId } from '../shell/navigation';
import { useServices, type PageProps } from '../shell/services';
import {
  AllTypes,
  count,
  exportNotice,
  exportText,
  filterHistory,
  pastRetention,
  purgeNotice,
  purgeQuestion,
  relatedPage,
  restoreNotice,
  restoreQuestion,
  typeOptions,
  typeWords,
} from './historyLogic';
import './history.css';

export interface RecoveryPanelProps {
  // The compact form shows only the batches; the history is neither read nor shown.
  compact?: boolean;
  // Every action button is disabled, for example while the host page runs a cleanup.
  disabled?: boolean;
  onBusy(flag: boolean): void;
  onChanged(): void;
  // When given, history entries offer their related tool.
  navigate?(id: PageId): void;
  // A change reloads the panel: the host bumps it after it created or changed batches itself.
  reloadKey?: number;
}

const ShownStep = 30;

const TimeFilters: readonly { days: number; label: string }[] = [
  { days: 0, label: 'All recorded dates' },
  { days: 7, label: 'Last 7 days' },
  { days: 30, label: 'Last 30 days' },
];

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

export function RecoveryPanel(props: RecoveryPanelProps) {
  const { compact = false, disabled = false, onBusy, onChanged, navigate, reloadKey = 0 } = props;
  const { ask, notify, copyText } = useServices();

  const [info, setInfo] = useState<CleanInfo | null>(null);
  const [quarantineFailed, setQuarantineFailed] = useState(false);
  const [history, setHistory] = useState<ActionHistoryEntry[]>([]);
  const [retentionDays, setRetentionDays] = useState(0);
  // The first load starts with the panel: until it answers, the list is being read, not empty.
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState('');
  const [working, setWorking] = useState('');

  // Only the latest load may change the panel: a slow answer to an earlier one is dropped.
  const loadCounter = useRef(0);
  const workingRef = useRef('');
  const disabledRef = useRef(disabled);
  disabledRef.current = disabled;

  const load = useCallback(async () => {
    const id = ++loadCounter.current;
    setLoading(true);
    const [quarantine, entries, settings] = await Promise.allSettled([
      call<QuarantineInfo>('GetQuarantineInfo'),
      compact ? Promise.resolve(null) : call<ActionHistoryEntry[] | null>('GetActionHistory'),
      call<AppSettings>('GetSettings'),
    ]);
    if (id !== loadCounter.current) return;
    const errors: string[] = [];
    if (quarantine.status === 'fulfilled') {
      setInfo(cleanInfo(quarantine.value));
      setQuarantineFailed(false);
    } else {
      errors.push(errorText(quarantine.reason));
      setQuarantineFailed(true);
    }
    if (entries.status === 'fulfilled') {
      setHistory(Array.isArray(entries.value) ? entries.value.filter((e) => e && typeof e === 'object') : []);
    } else {
      errors.push(errorText(entries.reason));
    }
    if (settings.status === 'fulfilled') {
      setRetentionDays(count(settings.value?.quarantineRetentionDays));
    } else {
      errors.push(errorText(settings.reason));
    }
    setLoadError(errors.join('\n'));
    setLoading(false);
  }, [compact]);

  useEffect(() => {
    void load();
  }, [load, reloadKey]);

  // Answers that arrive after the panel is gone are dropped like those of an older load.
  useEffect(
    () => () => {
      loadCounter.current += 1;
    },
    [],
  );

  async function runBatchAction(batch: QuarantineBatchSummary, kind: 'restore' | 'purge') {
    if (disabledRef.current || workingRef.current !== '') return;
    const question = kind === 'purge' ? purgeQuestion(batch) : restoreQuestion(batch);
    if (!(await ask(question))) return;
    // The host may have started work of its own while the question was open.
    if (disabledRef.current || workingRef.current !== '') return;
    workingRef.current = batch.batchId;
    setWorking(batch.batchId);
    onBusy(true);
    try {
      if (kind === 'purge') {
        const released = await call<number>('PurgeQuarantineBatch', batch.batchId);
        notify(purgeNotice(released));
      } else {
        const result = await call<RestoreResult | null>('RestoreQuarantineBatch', batch.batchId);
        notify(restoreNotice(result));
      }
    } catch (error) {
      notify('Recovery action failed: ' + errorText(error));
    }
    // Even a failed purge or restore may have moved some files, so the list is read again either way.
    try {
      await load();
      onChanged();
    } finally {
      workingRef.current = '';
      setWorking('');
      onBusy(false);
    }
  }

  async function openFolder(directory: string) {
    try {
      await call('OpenPathInExplorer', directory);
    } catch (error) {
      notify('Could not open folder: ' + errorText(error));
    }
  }

  const busy = disabled || working !== '';
  const now = Date.now();
  const batches = info?.batches ?? [];

  return (
    <div className={compact ? 'history-panel history-compact' : 'history-panel'}>
      <section className="panel" aria-labelledby="history-recovery-title">
        <div className="panel-head">
          <div>
            <h2 id="history-recovery-title">Recoverable files</h2>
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
            <button
              type="button"
              className="btn small"
              disabled={busy || loading}
              onClick={() => void load()}
            >
              Refresh recovery information
            </button>
          </div>
        </div>

        {loadError !== '' && (
          <div className="error-block" role="alert">
            {loadError}
          </div>
        )}

        {info === null && loading ? (
          <p className="muted history-loading" role="status">
            Reading recovery batches…
          </p>
        ) : batches.length === 0 ? (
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
        ) : (
          <ul className="history-batches">
            {batches.map((batch, index) => {
              const isWorking = working === batch.batchId;
              return (
                <li key={`${batch.batchId}-${index}`} className="history-batch" data-testid="batch-row">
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
                    <button
                      type="button"
                      className="btn small"
                      disabled={busy}
                      onClick={() => void runBatchAction(batch, 'restore')}
                    >
                      Restore
                    </button>
                    <button
                      type="button"
                      className="btn small danger"
                      disabled={busy}
                      aria-busy={isWorking || undefined}
                      onClick={() => void runBatchAction(batch, 'purge')}
                    >
                      {isWorking ? 'Working…' : 'Delete permanently'}
                    </button>
                  </div>
                </li>
              );
            })}
          </ul>
        )}
      </section>

      {!compact && (
        <ActivityHistory
          entries={history}
          loading={loading}
          working={working !== ''}
          navigate={navigate}
          copyText={copyText}
          notify={notify}
        />
      )}
    </div>
  );
}

interface ActivityHistoryProps {
  entries: ActionHistoryEntry[];
  loading: boolean;
  working: boolean;
  navigate?(id: PageId): void;
  copyText(text: string): Promise<void>;
  notify(text: string): void;
}

// Ids are made from the time of recording and not checked for uniqueness; with the timestamp they name an
// entry well enough to keep it open while the filters change.
function entryKey(entry: ActionHistoryEntry): string {
  return `${entry.id}|${entry.timestamp}`;
}

function ActivityHistory({ entries, loading, working, navigate, copyText, notify }: ActivityHistoryProps) {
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

  function changeFilter(apply: () => void) {
    apply();
    setShown(ShownStep);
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
        <span className="muted history-count" role="status">
          {matches.length} matching actions
        </span>
      </div>

      {matches.length === 0 ? (
        <div className="empty">
          {entries.length > 0 ? 'No actions match your search.' : 'No recorded actions yet.'}
        </div>
      ) : (
        <ol className="history-entries">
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
                    {page && navigate && (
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
      )}

      {remaining > 0 && (
        <div className="history-more">
          <button type="button" className="btn small" onClick={() => setShown((value) => value + ShownStep)}>
            Show more ({remaining})
          </button>
        </div>
      )}
    </section>
  );
}

export default function HistoryPage(props: PageProps) {
  return (
    <RecoveryPanel
      compact={false}
      onBusy={props.onBusy}
      onChanged={props.onChanged}
      navigate={props.navigate}
    />
  );
}
