// Clean up space: choose categories, review the files a scan found, then delete them for good or keep a
// recovery copy. The recycle bin has its own strip, and the recovery batches sit at the bottom.
import { useCallback, useEffect, useId, useMemo, useRef, useState, type ReactNode } from 'react';
import { call } from '../bridge';
import { errorText, formatDate, formatSize, plural } from '../format';
import type {
  CleanExecutionResult,
  CleanRule,
  CleanScanItem,
  CleanScanResult,
  CleanupPreferences,
  RecycleBinInfo,
} from '../records';
import { useServices, type PageProps } from '../shell/services';
import {
  bytes,
  cleanupConfirmation,
  cleanupTotals,
  executeLabel,
  filterItems,
  initialSelection,
  itemAction,
  offeredRules,
  pageOf,
  presetCountText,
  presetIds,
  presetPressed,
  Presets,
  recycleBinQuestion,
  resultSummary,
  selectedItems,
  type CleanupMode,
} from './cleanupLogic';
import { RecoveryPanel } from './HistoryPage';
import './cleanup.css';

const RecoveryLabel = 'Updating recovery';

interface Preview {
  scannedAt: string;
  items: CleanScanItem[];
  blockedProcesses: string[];
}

// Only items with a path can be selected and sent back; everything else in the record is optional.
function cleanPreview(value: CleanScanResult | null | undefined): Preview | null {
  if (!value || typeof value !== 'object') return null;
  const items = Array.isArray(value.items)
    ? value.items.filter((item) => item && typeof item === 'object' && typeof item.path === 'string')
    : [];
  const blocked = Array.isArray(value.blockedProcesses)
    ? value.blockedProcesses.filter((name) => typeof name === 'string' && name !== '')
    : [];
  const scannedAt = typeof value.scannedAt === 'string' ? value.scannedAt : '';
  return { scannedAt, items, blockedProcesses: blocked };
}

function cleanResult(value: CleanExecutionResult | null | undefined): CleanExecutionResult {
  return {
    executionTime: typeof value?.executionTime === 'string' ? value.executionTime : '',
    reclaimedBytes: bytes(value?.reclaimedBytes),
    quarantinedBytes: bytes(value?.quarantinedBytes),
    filesDeleted: bytes(value?.filesDeleted),
    filesQuarantined: bytes(value?.filesQuarantined),
    filesSkipped: bytes(value?.filesSkipped),
    errors: Array.isArray(value?.errors) ? value.errors.map(String) : [],
    quarantineBatchId: value?.quarantineBatchId,
    actionLogId: typeof value?.actionLogId === 'string' ? value.actionLogId : '',
  };
}

function cleanBin(value: RecycleBinInfo | null | undefined): RecycleBinInfo {
  return {
    sizeBytes: bytes(value?.sizeBytes),
    sizeStr: typeof value?.sizeStr === 'string' ? value.sizeStr : '',
    numItems: bytes(value?.numItems),
  };
}

export default function CleanupPage(props: PageProps) {
  const { recording, onChanged } = props;
  const { ask, notify } = useServices();

  const [mode, setMode] = useState<CleanupMode>('permanent');
  const [rules, setRules] = useState<CleanRule[]>([]);
  const [selection, setSelection] = useState<string[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState('');
  const [saveError, setSaveError] = useState('');
  // A preview handed over from Home opens for review with nothing ticked: the user chooses every file.
  const [preview, setPreview] = useState<Preview | null>(() => cleanPreview(props.handOff?.initialPreview));
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [busyLabel, setBusyLabel] = useState('');
  const [filter, setFilter] = useState('');
  const [page, setPage] = useState(0);
  const [result, setResult] = useState<CleanExecutionResult | null>(null);
  const [actionError, setActionError] = useState('');
  const [bin, setBin] = useState<RecycleBinInfo | null>(null);
  const [binError, setBinError] = useState('');
  const [recoveryKey, setRecoveryKey] = useState(0);

  // State updates land on the next render; the ref stops a second click from starting a second action.
  const busyRef = useRef('');
  const loadCounter = useRef(0);
  const saveQueue = useRef<Promise<void>>(Promise.resolve());

  const setBusy = useCallback((label: string) => {
    busyRef.current = label;
    setBusyLabel(label);
  }, []);

  // The shell learns of every change of the busy flag, and of its end if the page goes away while busy.
  const onBusyRef = useRef(props.onBusy);
  onBusyRef.current = props.onBusy;
  const reportedBusy = useRef(false);
  useEffect(() => {
    const flag = busyLabel !== '';
    if (flag === reportedBusy.current) return;
    reportedBusy.current = flag;
    onBusyRef.current(flag);
  }, [busyLabel]);
  useEffect(
    () => () => {
      loadCounter.current += 1;
      if (reportedBusy.current) {
        reportedBusy.current = false;
        onBusyRef.current(false);
      }
    },
    [],
  );

  const load = useCallback(async () => {
    const id = ++loadCounter.current;
    setLoading(true);
    setLoadError('');
    const [rulesRead, binRead, preferencesRead] = await Promise.allSettled([
      call<CleanRule[] | null>('GetCleanRules'),
      call<RecycleBinInfo>('GetRecycleBinInfo'),
      call<CleanupPreferences>('GetCleanupPreferences'),
    ]);
    if (id !== loadCounter.current) return;
    if (binRead.status === 'fulfilled') {
      setBin(cleanBin(binRead.value));
      setBinError('');
    } else {
      setBinError('Could not read the Recycle Bin: ' + errorText(binRead.reason));
    }
    // Without the saved choice the page cannot tell what the user ticked, and a new tick would overwrite
    // that choice; so both reads must succeed before categories are offered.
    if (rulesRead.status === 'fulfilled' && preferencesRead.status === 'fulfilled') {
      const listed = offeredRules(Array.isArray(rulesRead.value) ? rulesRead.value : []);
      setRules(listed);
      setSelection(initialSelection(listed, preferencesRead.value));
    } else {
      const failed = rulesRead.status === 'rejected' ? rulesRead : (preferencesRead as PromiseRejectedResult);
      setLoadError('Could not load cleanup categories: ' + errorText(failed.reason));
    }
    setLoading(false);
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  async function run(label: string, action: () => Promise<void>) {
    if (busyRef.current !== '') return;
    setBusy(label);
    try {
      await action();
    } finally {
      setBusy('');
    }
  }

  // Each change is saved whole; chaining the saves keeps a quick series of ticks in order, so the last
  // choice is the one that stays.
  function changeSelection(ids: Iterable<string>) {
    const chosen = new Set(ids);
    const next = rules.filter((rule) => chosen.has(rule.id)).map((rule) => rule.id);
    setSelection(next);
    saveQueue.current = saveQueue.current.then(() =>
      call('SaveCleanupPreferences', next).then(
        () => setSaveError(''),
        (error) => setSaveError('Selections could not be saved: ' + errorText(error)),
      ),
    );
  }

  function toggleRule(id: string, checked: boolean) {
    const next = new Set(selection);
    if (checked) next.add(id);
    else next.delete(id);
    changeSelection(next);
  }

  function scan() {
    if (recording || selection.length === 0 || loading) return;
    const ids = [...selection];
    void run('Scanning', async () => {
      setResult(null);
      setActionError('');
      try {
        const found = cleanPreview(await call<CleanScanResult>('ScanSelectedRulesPreview', ids)) ?? {
          scannedAt: '',
          items: [],
          blockedProcesses: [],
        };
        setPreview(found);
        // Files of categories without recovery support start unticked: deleting them is the user's choice.
        setSelected(new Set(found.items.filter((item) => item.isQuarantinable).map((item) => item.path)));
        setPage(0);
        setFilter('');
      } catch (error) {
        setActionError('Scan failed: ' + errorText(error));
      }
    });
  }

  async function execute() {
    if (busyRef.current !== '' || recording || !preview) return;
    const items = selectedItems(preview.items, selected);
    if (items.length === 0) return;
    const chosenMode = mode;
    const question = cleanupConfirmation(chosenMode, cleanupTotals(preview.items, selected, chosenMode));
    const confirmed = await ask(question.text, {
      confirmLabel: question.confirmLabel,
      destructive: question.destructive,
    });
    if (!confirmed) return;
    await run(chosenMode === 'permanent' ? 'Deleting' : 'Cleaning', async () => {
      setActionError('');
      try {
        // The preview's own records go back unchanged: the back end checks each one again itself.
        const done = await call<CleanExecutionResult>('ExecuteCleanupWithMode', items, chosenMode);
        setResult(cleanResult(done));
        setPreview(null);
        setSelected(new Set());
        setFilter('');
        setPage(0);
        setRecoveryKey((key) => key + 1);
        onChanged();
      } catch (error) {
        setActionError('Cleanup failed: ' + errorText(error));
      }
    });
  }

  async function emptyRecycleBin() {
    if (busyRef.current !== '' || recording || !bin || bin.numItems <= 0) return;
    if (!(await ask(recycleBinQuestion(bin.sizeBytes)))) return;
    await run('Emptying Recycle Bin', async () => {
      try {
        setBin(cleanBin(await call<RecycleBinInfo>('EmptyRecycleBin')));
        setBinError('');
        notify('Recycle Bin emptied.');
        onChanged();
      } catch (error) {
        setBinError('Could not empty the Recycle Bin: ' + errorText(error));
      }
    });
  }

  function changeCategories() {
    setPreview(null);
    setSelected(new Set());
    setFilter('');
    setPage(0);
  }

  const onRecoveryBusy = useCallback(
    (flag: boolean) => {
      if (flag && busyRef.current === '') setBusy(RecoveryLabel);
      else if (!flag && busyRef.current === RecoveryLabel) setBusy('');
    },
    [setBusy],
  );

  const busy = busyLabel !== '';
  const totals = useMemo(
    () => cleanupTotals(preview?.items ?? [], selected, mode),
    [preview, selected, mode],
  );
  const filtered = useMemo(() => filterItems(preview?.items ?? [], filter), [preview, filter]);
  const shown = pageOf(filtered, page);

  const scanDisabled = busy || loading || recording || selection.length === 0;
  const executeDisabled = busy || recording || totals.count === 0;
  const currentStep = preview ? 2 : result ? 3 : 1;

  const scanButton = (text: string) => (
    <button type="button" className="btn primary" disabled={scanDisabled} onClick={scan}>
      {text}
    </button>
  );
  const executeButton = (text: string) => (
    <button
      type="button"
      className={mode === 'permanent' ? 'btn danger cleanup-execute' : 'btn primary cleanup-execute'}
      disabled={executeDisabled}
      onClick={() => void execute()}
    >
      {text}
    </button>
  );
  const label = preview ? executeLabel(mode, totals.count) : 'Scan selected categories';
  const itemsWord = plural(totals.count, 'item', 'items');
  const selectedSummary = `${totals.count} ${itemsWord} selected · ${formatSize(totals.selectedBytes)}`;

  return (
    <div className="cleanup">
      <ol className="cleanup-steps" aria-label="Cleanup steps">
        {['Choose categories', 'Review files', 'See results'].map((name, index) => {
          const step = index + 1;
          const state = step === currentStep ? 'current' : step < currentStep ? 'done' : 'next';
          return (
            <li
              key={name}
              className={`cleanup-step cleanup-step-${state}`}
              aria-current={state === 'current' ? 'step' : undefined}
            >
              <span className="cleanup-step-number" aria-hidden="true">
                {step}
              </span>
              <span>{name}</span>
            </li>
          );
        })}
      </ol>

      <div className="cleanup-actionbar">
        <div className="cleanup-actionbar-text">
          <strong>{preview ? selectedSummary : 'Your cleanup choices'}</strong>
          <span className="muted">
            Category checkboxes are remembered across launches. Review files after each scan.
          </span>
        </div>
        {(preview ? executeButton : scanButton)(busy ? `${busyLabel}…` : label)}
      </div>

      {saveError !== '' && (
        <div className="error-block" role="alert">
          {saveError}
        </div>
      )}
      {recording && (
        <div className="note warning" role="status">
          Cleanup is paused while diagnostic evidence is being recorded.
        </div>
      )}
      {actionError !== '' && (
        <div className="error-block" role="alert">
          {actionError}
        </div>
      )}

      {!preview && (
        <section className="panel cleanup-presets" aria-labelledby="cleanup-presets-title">
          <div className="panel-head">
            <div>
              <h2 id="cleanup-presets-title">Choose a starting point</h2>
              <p className="sub">
                Presets select categories only. Scan and review the individual files before removal.
              </p>
            </div>
          </div>
          <div className="cleanup-preset-grid">
            {Presets.map((preset) => {
              const ids = presetIds(preset, rules);
              return (
                <button
                  key={preset.label}
                  type="button"
                  className="cleanup-preset"
                  aria-pressed={presetPressed(ids, selection)}
                  disabled={ids.length === 0 || busy || loading}
                  onClick={() => changeSelection(ids)}
                >
                  <span className="cleanup-preset-name">{preset.label}</span>
                  <span className="cleanup-preset-text">{preset.text}</span>
                  <span className="cleanup-preset-count">{presetCountText(ids.length)}</span>
                </button>
              );
            })}
          </div>
        </section>
      )}

      {loadError !== '' && (
        <div className="error-block cleanup-load-error" role="alert">
          <span>{loadError}</span>{' '}
          <button type="button" className="link" disabled={loading || busy} onClick={() => void load()}>
            Reload categories
          </button>
        </div>
      )}

      {result && <ResultPanel result={result} />}

      {preview ? (
        <section className="panel cleanup-review" aria-labelledby="cleanup-review-title">
          <div className="panel-head">
            <div>
              <h2 id="cleanup-review-title">Review before cleanup</h2>
              <p className="sub">
                Scanned {formatDate(preview.scannedAt)}. Categories without recovery support start
                unselected. Check every item before continuing.
              </p>
            </div>
            <button type="button" className="btn small" disabled={busy} onClick={changeCategories}>
              Change categories
            </button>
          </div>

          {preview.blockedProcesses.length > 0 && (
            <div className="note warning">
              Skipped categories used by: {preview.blockedProcesses.join(', ')}. Close those apps and scan
              again if needed.
            </div>
          )}

          <ModeChoice mode={mode} disabled={busy} onChange={setMode} />

          <div className="figures cleanup-figures">
            <div className="figure">
              <div className="value">{totals.count}</div>
              <div className="label">Selected items</div>
            </div>
            {mode === 'permanent' ? (
              <div className="figure cleanup-figure-none">
                <div className="value">None</div>
                <div className="label">Recovery copy</div>
              </div>
            ) : (
              <div className="figure cleanup-figure-keep">
                <div className="value">{formatSize(totals.quarantineBytes)}</div>
                <div className="label">Will move to quarantine</div>
              </div>
            )}
            <div className={totals.deletionBytes > 0 ? 'figure cleanup-figure-gone' : 'figure'}>
              <div className="value">{formatSize(totals.deletionBytes)}</div>
              <div className="label">Will be permanently deleted</div>
            </div>
          </div>

          <div className="cleanup-filter">
            <input
              type="search"
              className="input"
              aria-label="Filter cleanup files"
              placeholder="Filter by path or category…"
              value={filter}
              onChange={(event) => {
                setFilter(event.target.value);
                setPage(0);
              }}
            />
          </div>

          <ItemTable
            rows={shown.rows}
            mode={mode}
            selected={selected}
            disabled={busy}
            emptyText={
              preview.items.length === 0
                ? 'No cleanup candidates were found in these categories.'
                : 'No files match your filter.'
            }
            onSelect={setSelected}
          />

          <div className="cleanup-pager">
            <button
              type="button"
              className="btn small"
              disabled={shown.page === 0}
              onClick={() => setPage(shown.page - 1)}
            >
              Previous
            </button>
            <span className="cleanup-range" aria-live="polite">
              {shown.rangeText}
            </span>
            <button
              type="button"
              className="btn small"
              disabled={shown.page >= shown.pageCount - 1}
              onClick={() => setPage(shown.page + 1)}
            >
              Next
            </button>
            <span className="spacer" />
            {executeButton(executeLabel(mode, totals.count))}
          </div>
        </section>
      ) : (
        <CategoryPanel
          rules={rules}
          selection={selection}
          loading={loading}
          busy={busy}
          onToggle={toggleRule}
          onClear={() => changeSelection([])}
          scanButton={scanButton('Scan selected categories')}
        />
      )}

      <section className="panel cleanup-bin" aria-label="Windows Recycle Bin">
        <div className="cleanup-bin-text">
          <strong>
            Windows Recycle Bin · {bin ? formatSize(bin.sizeBytes) : 'Not loaded'}
            {bin && bin.numItems > 0 && (
              <span className="muted cleanup-bin-items">
                {' '}
                ({bin.numItems} {plural(bin.numItems, 'item', 'items')})
              </span>
            )}
          </strong>
          <span className="muted">Kept separate from routine cleanup because emptying it is permanent.</span>
        </div>
        <button
          type="button"
          className="btn danger small"
          disabled={busy || loading || recording || !bin || bin.numItems <= 0}
          onClick={() => void emptyRecycleBin()}
        >
          Empty Recycle Bin
        </button>
        {binError !== '' && (
          <div className="error-block cleanup-bin-error" role="alert">
            {binError}
          </div>
        )}
      </section>

      <div className="cleanup-recovery">
        <RecoveryPanel
          compact
          disabled={busy && busyLabel !== RecoveryLabel}
          onBusy={onRecoveryBusy}
          onChanged={onChanged}
          reloadKey={recoveryKey}
        />
      </div>
    </div>
  );
}

function ModeChoice(props: { mode: CleanupMode; disabled: boolean; onChange(mode: CleanupMode): void }) {
  const id = useId();
  const choices: { mode: CleanupMode; title: string; text: string }[] = [
    {
      mode: 'permanent',
      title: 'Delete permanently',
      text: 'Free space now. Skip quarantine and the Recycle Bin. No restore option.',
    },
    {
      mode: 'quarantine',
      title: 'Keep a recovery copy',
      text: 'Move supported files to quarantine. They still occupy disk space.',
    },
  ];
  return (
    <fieldset className="cleanup-modes" disabled={props.disabled}>
      <legend>What should happen to the selected files?</legend>
      <div className="cleanup-mode-grid">
        {choices.map((choice) => (
          <label key={choice.mode} className={`cleanup-mode cleanup-mode-${choice.mode}`}>
            <input
              type="radio"
              name={`${id}-mode`}
              value={choice.mode}
              checked={props.mode === choice.mode}
              aria-labelledby={`${id}-${choice.mode}-title`}
              aria-describedby={`${id}-${choice.mode}-text`}
              onChange={() => props.onChange(choice.mode)}
            />
            <span className="cleanup-mode-body">
              <span className="cleanup-mode-title" id={`${id}-${choice.mode}-title`}>
                {choice.title}
              </span>
              <span className="cleanup-mode-text" id={`${id}-${choice.mode}-text`}>
                {choice.text}
              </span>
            </span>
          </label>
        ))}
      </div>
    </fieldset>
  );
}

interface ItemTableProps {
  rows: CleanScanItem[];
  mode: CleanupMode;
  selected: ReadonlySet<string>;
  disabled: boolean;
  emptyText: string;
  onSelect(next: ReadonlySet<string>): void;
}

function ItemTable({ rows, mode, selected, disabled, emptyText, onSelect }: ItemTableProps) {
  const pageBox = useRef<HTMLInputElement>(null);
  const chosenOnPage = rows.filter((row) => selected.has(row.path)).length;
  const allChosen = rows.length > 0 && chosenOnPage === rows.length;

  useEffect(() => {
    if (pageBox.current) pageBox.current.indeterminate = chosenOnPage > 0 && !allChosen;
  }, [chosenOnPage, allChosen]);

  function setRows(paths: string[], checked: boolean) {
    const next = new Set(selected);
    for (const path of paths) {
      if (checked) next.add(path);
      else next.delete(path);
    }
    onSelect(next);
  }

  return (
    <div className="cleanup-table-wrap">
      <table className="table cleanup-table">
        <thead>
          <tr>
            <th className="cleanup-col-check">
              <input
                ref={pageBox}
                type="checkbox"
                aria-label="Select all items on this page"
                checked={allChosen}
                disabled={disabled || rows.length === 0}
                onChange={(event) =>
                  setRows(
                    rows.map((row) => row.path),
                    event.target.checked,
                  )
                }
              />
            </th>
            <th>File</th>
            <th className="cleanup-col-action">Action</th>
            <th className="num cleanup-col-size">Size</th>
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr>
              <td colSpan={4} className="empty cleanup-table-empty">
                {emptyText}
              </td>
            </tr>
          ) : (
            rows.map((row, index) => {
              const action = itemAction(row, mode);
              const chosen = selected.has(row.path);
              const note = row.blockedByProcess
                ? `In use by ${row.blockedByProcess}`
                : typeof row.skipReason === 'string'
                  ? row.skipReason
                  : '';
              return (
                <tr key={`${row.path}-${index}`} className={chosen ? 'cleanup-row-chosen' : undefined}>
                  <td className="cleanup-col-check">
                    <input
                      type="checkbox"
                      aria-label={row.path}
                      checked={chosen}
                      disabled={disabled}
                      onChange={(event) => setRows([row.path], event.target.checked)}
                    />
                  </td>
                  <td>
                    <div className="cleanup-item-rule">{row.ruleName}</div>
                    <div className="path">{row.path}</div>
                    {note !== '' && <div className="cleanup-item-note">{note}</div>}
                  </td>
                  <td className="cleanup-col-action">
                    <span className={action === 'Quarantine' ? 'badge accent' : 'badge warning'}>
                      {action}
                    </span>
                  </td>
                  <td className="num cleanup-col-size">{formatSize(row.sizeBytes)}</td>
                </tr>
              );
            })
          )}
        </tbody>
      </table>
    </div>
  );
}

interface CategoryPanelProps {
  rules: CleanRule[];
  selection: string[];
  loading: boolean;
  busy: boolean;
  onToggle(id: string, checked: boolean): void;
  onClear(): void;
  scanButton: ReactNode;
}

function CategoryPanel(props: CategoryPanelProps) {
  const { rules, selection, loading, busy, onToggle, onClear, scanButton } = props;
  const id = useId();
  const chosen = new Set(selection);
  return (
    <section className="panel cleanup-categories" aria-labelledby={`${id}-title`}>
      <div className="panel-head">
        <div>
          <h2 id={`${id}-title`}>What would you like to review?</h2>
          <p className="sub">Scanning only reads files. It does not delete or move them.</p>
        </div>
      </div>

      {loading && rules.length === 0 ? (
        <p className="muted" role="status">
          Loading cleanup categories…
        </p>
      ) : (
        <ul className="cleanup-rule-list">
          {rules.map((rule, index) => {
            const nameId = `${id}-rule-${index}`;
            const recovery = rule.supportsQuarantine
              ? 'Recovery copy optional'
              : 'Permanent deletion — review carefully';
            const badge = recovery + (rule.requiresElevation ? ' · May require administrator' : '');
            return (
              <li key={rule.id}>
                <label className={chosen.has(rule.id) ? 'cleanup-rule cleanup-rule-chosen' : 'cleanup-rule'}>
                  <input
                    type="checkbox"
                    checked={chosen.has(rule.id)}
                    disabled={loading || busy}
                    aria-labelledby={`${nameId}-name`}
                    aria-describedby={`${nameId}-text ${nameId}-badge`}
                    onChange={(event) => onToggle(rule.id, event.target.checked)}
                  />
                  <span className="cleanup-rule-body">
                    <span className="cleanup-rule-name" id={`${nameId}-name`}>
                      {rule.name}
                    </span>
                    <span className="cleanup-rule-text" id={`${nameId}-text`}>
                      {rule.description}
                    </span>
                    <span
                      id={`${nameId}-badge`}
                      className={`badge ${rule.supportsQuarantine ? 'accent' : 'warning'} cleanup-rule-badge`}
                    >
                      {badge}
                    </span>
                  </span>
                </label>
              </li>
            );
          })}
        </ul>
      )}

      <div className="cleanup-categories-foot">
        <span className="muted">
          {selection.length} categories selected. Shader caches are excluded from routine cleanup.
        </span>
        <button
          type="button"
          className="btn ghost"
          disabled={loading || busy || selection.length === 0}
          onClick={onClear}
        >
          Clear categories
        </button>
        {scanButton}
      </div>
    </section>
  );
}

function ResultPanel({ result }: { result: CleanExecutionResult }) {
  const summary = resultSummary(result);
  const errors = result.errors ?? [];
  // The presets sit above the result, so a new result is brought into view rather than left below them.
  const panel = useRef<HTMLElement>(null);
  useEffect(() => {
    panel.current?.scrollIntoView({ block: 'start' });
  }, [result]);
  return (
    <section ref={panel} className="panel cleanup-result" aria-labelledby="cleanup-result-title">
      <div className="panel-head">
        <div>
          <h2 id="cleanup-result-title">{summary.heading}</h2>
          <p className="sub">{summary.sentence}</p>
        </div>
        {errors.length > 0 ? (
          <span className="badge warning">{errors.length} {plural(errors.length, 'issue', 'issues')}</span>
        ) : (
          <span className="badge accent">Done</span>
        )}
      </div>
      <div className="figures">
        <div className="figure cleanup-figure-freed">
          <div className="value">{formatSize(result.reclaimedBytes)}</div>
          <div className="label">Space freed · {result.filesDeleted} deleted</div>
        </div>
        <div className="figure cleanup-figure-keep">
          <div className="value">{formatSize(result.quarantinedBytes)}</div>
          <div className="label">Held for recovery · {result.filesQuarantined} quarantined</div>
        </div>
        <div className="figure">
          <div className="value">{result.filesSkipped}</div>
          <div className="label">Items skipped</div>
        </div>
      </div>
      {errors.length > 0 && (
        <details className="cleanup-issues">
          <summary>{errors.length} cleanup issues</summary>
          <ul>
            {errors.map((error, index) => (
              <li key={index} className="path">
                {error}
              </li>
            ))}
          </ul>
        </details>
      )}
    </section>
  );
}
