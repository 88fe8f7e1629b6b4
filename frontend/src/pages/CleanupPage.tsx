// Clean up space: choose categories, review the files a scan found, then delete them for good or keep a
// recovery copy. The recycle bin has its own strip, and the recovery batches sit at the bottom.
import {
  useCallback,
  useEffect,
  useId,
  useMemo,
  useReducer,
  useRef,
  useState,
  type ReactNode,
  type RefObject,
} from 'react';
import { call } from '../bridge';
import { errorText, formatDate, formatSize, plural } from '../format';
import type { CleanExecutionResult, CleanRule, CleanScanItem } from '../records';
import { ActionButton } from '../shared/ActionButton';
import { DataTable, type Column } from '../shared/DataTable';
import { LoadState, type Loaded } from '../shared/LoadState';
import { ProgressBar } from '../shared/ProgressBar';
import { useBusyAction } from '../shared/useBusyAction';
import { useFocusTarget } from '../shared/useFocusTarget';
import { useLatest } from '../shared/useLatest';
import { useServices, type PageProps } from '../shell/services';
import {
  PageSize,
  cleanupConfirmation,
  cleanupTotals,
  executeLabel,
  filterItems,
  itemAction,
  presetCountText,
  presetIds,
  presetPressed,
  Presets,
  recycleBinQuestion,
  resultSummary,
  selectedItems,
  type CleanupMode,
} from './cleanupLogic';
import { cleanupReducer, initialCleanupState } from './cleanupState';
import { RecoveryPanel } from './RecoveryPanel';
import './cleanup.css';

const RecoveryLabel = 'Updating recovery';

function itemNote(row: CleanScanItem): string {
  if (row.blockedByProcess) return `In use by ${row.blockedByProcess}`;
  return typeof row.skipReason === 'string' ? row.skipReason : '';
}

function itemColumns(mode: CleanupMode): Column<CleanScanItem>[] {
  return [
    {
      id: 'file',
      header: 'File',
      compare: (a, b) => String(a.path).localeCompare(String(b.path)),
      cell: (row) => {
        const note = itemNote(row);
        return (
          <>
            <div className="cleanup-item-rule">{row.ruleName}</div>
            <div className="path">{row.path}</div>
            {note !== '' && <div className="cleanup-item-note">{note}</div>}
          </>
        );
      },
    },
    {
      id: 'action',
      header: 'Action',
      className: 'cleanup-col-action',
      cell: (row) => {
        const action = itemAction(row, mode);
        return <span className={action === 'Quarantine' ? 'badge accent' : 'badge warning'}>{action}</span>;
      },
    },
    {
      id: 'size',
      header: 'Size',
      numeric: true,
      className: 'cleanup-col-size',
      compare: (a, b) => (a.sizeBytes ?? 0) - (b.sizeBytes ?? 0),
      firstDirection: 'descending',
      cell: (row) => formatSize(row.sizeBytes),
    },
  ];
}

export default function CleanupPage(props: PageProps) {
  const { recording, onChanged, onBusy } = props;
  const { ask, notify } = useServices();
  const [state, dispatch] = useReducer(cleanupReducer, props.handOff?.initialPreview, initialCleanupState);
  const { mode, rules, selection, preview, chosen, result, bin } = state;

  // The recovery list's own batch actions count as this page's work too: they disable everything else.
  const [recoveryBusy, setRecoveryBusy] = useState(false);
  const action = useBusyAction(onBusy);
  const latest = useLatest();
  const focusNext = useFocusTarget();
  const saveQueue = useRef<Promise<void>>(Promise.resolve());
  const reviewHeading = useRef<HTMLHeadingElement>(null);
  const categoriesHeading = useRef<HTMLHeadingElement>(null);
  const resultHeading = useRef<HTMLHeadingElement>(null);
  const binStrip = useRef<HTMLElement>(null);

  const load = useCallback(async () => {
    const isLatest = latest();
    dispatch({ type: 'loadStarted' });
    const [rulesRead, binRead, preferencesRead] = await Promise.allSettled([
      call('GetCleanRules'),
      call('GetRecycleBinInfo'),
      call('GetCleanupPreferences'),
    ]);
    if (!isLatest()) return;
    const failed = [rulesRead, preferencesRead].find((read) => read.status === 'rejected');
    dispatch({
      type: 'loaded',
      categories:
        rulesRead.status === 'fulfilled' && preferencesRead.status === 'fulfilled'
          ? { rules: rulesRead.value, preferences: preferencesRead.value }
          : { error: errorText((failed as PromiseRejectedResult).reason) },
      bin: binRead.status === 'fulfilled' ? { info: binRead.value } : { error: errorText(binRead.reason) },
    });
  }, [latest]);

  useEffect(() => {
    void load();
  }, [load]);

  // Each change is saved whole; chaining the saves keeps a quick series of ticks in order, so the last
  // choice is the one that stays.
  function changeSelection(ids: Iterable<string>) {
    const wanted = new Set(ids);
    const next = rules.filter((rule) => wanted.has(rule.id)).map((rule) => rule.id);
    dispatch({ type: 'selectionChanged', ids: next });
    saveQueue.current = saveQueue.current.then(() =>
      call('SaveCleanupPreferences', next).then(
        () => dispatch({ type: 'selectionSaved' }),
        (error) => dispatch({ type: 'selectionNotSaved', error: errorText(error) }),
      ),
    );
  }

  function toggleRule(id: string, checked: boolean) {
    const next = new Set(selection);
    if (checked) next.add(id);
    else next.delete(id);
    changeSelection(next);
  }

  const loading = state.categories === 'loading';
  const busy = action.busy || recoveryBusy;
  const busyLabel = action.label || (recoveryBusy ? RecoveryLabel : '');

  function scan() {
    if (recording || selection.length === 0 || loading || recoveryBusy) return;
    const ids = [...selection];
    void action.run('Scanning', async () => {
      dispatch({ type: 'scanStarted' });
      try {
        dispatch({ type: 'scanned', preview: await call('ScanSelectedRulesPreview', ids) });
        // The scan button gives way to the review: its heading takes the focus.
        focusNext(() => reviewHeading.current);
      } catch (error) {
        dispatch({ type: 'actionFailed', error: 'Scan failed: ' + errorText(error) });
      }
    });
  }

  async function execute() {
    if (action.current() !== '' || recoveryBusy || recording || !preview) return;
    const items = selectedItems(preview.items, chosen);
    if (items.length === 0) return;
    const chosenMode = mode;
    const question = cleanupConfirmation(chosenMode, cleanupTotals(preview.items, chosen, chosenMode));
    const confirmed = await ask(question.text, {
      confirmLabel: question.confirmLabel,
      destructive: question.destructive,
    });
    if (!confirmed) return;
    await action.run(chosenMode === 'permanent' ? 'Deleting' : 'Cleaning', async () => {
      try {
        // The preview's own records go back unchanged: the back end checks each one again itself.
        dispatch({ type: 'cleaned', result: await call('ExecuteCleanupWithMode', items, chosenMode) });
        focusNext(() => resultHeading.current);
        onChanged();
      } catch (error) {
        dispatch({ type: 'actionFailed', error: 'Cleanup failed: ' + errorText(error) });
      }
    });
  }

  async function emptyRecycleBin() {
    if (action.current() !== '' || recoveryBusy || recording || !bin || bin.numItems <= 0) return;
    // Emptying the bin is as final as a permanent cleanup, and its confirmation looks the same.
    if (!(await ask(recycleBinQuestion(bin.sizeBytes), { destructive: true }))) return;
    await action.run('Emptying Recycle Bin', async () => {
      try {
        dispatch({ type: 'binEmptied', info: await call('EmptyRecycleBin') });
        notify('Recycle Bin emptied.');
        // The button is disabled now that the bin is empty; the strip that says so takes the focus.
        focusNext(() => binStrip.current);
        onChanged();
      } catch (error) {
        dispatch({ type: 'binNotEmptied', error: errorText(error) });
      }
    });
  }

  function changeCategories() {
    dispatch({ type: 'previewDropped' });
    focusNext(() => categoriesHeading.current);
  }

  const totals = useMemo(() => cleanupTotals(preview?.items ?? [], chosen, mode), [preview, chosen, mode]);
  const filtered = useMemo(() => filterItems(preview?.items ?? [], state.filter), [preview, state.filter]);
  const columns = useMemo(() => itemColumns(mode), [mode]);

  // Busy is not disabled: the button that started the work keeps the focus while it shows the busy label.
  const scanDisabled = loading || recording || selection.length === 0;
  const executeDisabled = recording || totals.count === 0;
  const currentStep = preview ? 2 : result ? 3 : 1;

  const scanButton = (text: string) => (
    <ActionButton className="btn primary" busy={busy} disabled={scanDisabled} onClick={scan}>
      {text}
    </ActionButton>
  );
  const executeButton = (text: string) => (
    <ActionButton
      className={mode === 'permanent' ? 'btn danger cleanup-execute' : 'btn primary cleanup-execute'}
      busy={busy}
      disabled={executeDisabled}
      onClick={() => void execute()}
    >
      {text}
    </ActionButton>
  );
  const label = preview ? executeLabel(mode, totals.count) : 'Scan selected categories';
  const itemsWord = plural(totals.count, 'item', 'items');
  const selectedSummary = `${totals.count} ${itemsWord} selected · ${formatSize(totals.selectedBytes)}`;

  return (
    <div className="cleanup">
      <ol className="cleanup-steps" aria-label="Cleanup steps">
        {['Choose categories', 'Review files', 'See results'].map((name, index) => {
          const step = index + 1;
          const stepState = step === currentStep ? 'current' : step < currentStep ? 'done' : 'next';
          return (
            <li
              key={name}
              className={`cleanup-step cleanup-step-${stepState}`}
              aria-current={stepState === 'current' ? 'step' : undefined}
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
          {busy && <ProgressBar label={busyLabel} />}
        </div>
        {(preview ? executeButton : scanButton)(busy ? `${busyLabel}…` : label)}
      </div>

      {state.saveError !== '' && (
        <div className="error-block" role="alert">
          {state.saveError}
        </div>
      )}
      {recording && (
        <div className="note warning" role="status">
          Cleanup is paused while diagnostic evidence is being recorded.
        </div>
      )}
      {state.actionError !== '' && (
        <div className="error-block" role="alert">
          {state.actionError}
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

      {state.loadError !== '' && (
        <div className="error-block cleanup-load-error" role="alert">
          <span>{state.loadError}</span>{' '}
          <ActionButton className="link" busy={loading || busy} onClick={() => void load()}>
            Reload categories
          </ActionButton>
        </div>
      )}

      {result && <ResultPanel result={result} headingRef={resultHeading} />}

      {preview ? (
        <section className="panel cleanup-review" aria-labelledby="cleanup-review-title">
          <div className="panel-head">
            <div>
              <h2 id="cleanup-review-title" ref={reviewHeading} tabIndex={-1}>
                Review before cleanup
              </h2>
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

          <ModeChoice
            mode={mode}
            disabled={busy}
            onChange={(next) => dispatch({ type: 'modeChanged', mode: next })}
          />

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
              value={state.filter}
              onChange={(event) => dispatch({ type: 'filterChanged', filter: event.target.value })}
            />
          </div>

          <DataTable
            className="cleanup-table"
            label="Files found"
            columns={columns}
            rows={filtered}
            rowKey={(row) => row.path}
            pageSize={PageSize}
            page={state.page}
            onPage={(page) => dispatch({ type: 'pageChanged', page })}
            disabled={busy}
            rowClassName={(row) => (chosen.has(row.path) ? 'cleanup-row-chosen' : undefined)}
            selection={{
              selected: chosen,
              onChange: (next) => dispatch({ type: 'itemsChosen', chosen: next }),
              pageLabel: 'Select all items on this page',
              rowLabel: (row) => row.path,
            }}
            emptyText={
              preview.items.length === 0
                ? 'No cleanup candidates were found in these categories.'
                : 'No files match your filter.'
            }
            footer={executeButton(executeLabel(mode, totals.count))}
          />
        </section>
      ) : (
        <CategoryPanel
          rules={rules}
          selection={selection}
          state={state.categories}
          busy={busy}
          headingRef={categoriesHeading}
          onToggle={toggleRule}
          onClear={() => {
            changeSelection([]);
            // "Clear categories" is disabled with nothing left to clear.
            focusNext(() => categoriesHeading.current);
          }}
          scanButton={scanButton('Scan selected categories')}
        />
      )}

      <section className="panel cleanup-bin" aria-label="Windows Recycle Bin" ref={binStrip} tabIndex={-1}>
        <div className="cleanup-bin-text">
          <strong>
            Windows Recycle Bin ·{' '}
            {bin ? formatSize(bin.sizeBytes) : state.binState === 'loading' ? 'Reading…' : 'Not loaded'}
            {bin && bin.numItems > 0 && (
              <span className="muted cleanup-bin-items">
                {' '}
                ({bin.numItems} {plural(bin.numItems, 'item', 'items')})
              </span>
            )}
          </strong>
          <span className="muted">Kept separate from routine cleanup because emptying it is permanent.</span>
        </div>
        <ActionButton
          className="btn danger small"
          busy={busy}
          disabled={loading || recording || !bin || bin.numItems <= 0}
          onClick={() => void emptyRecycleBin()}
        >
          Empty Recycle Bin
        </ActionButton>
        {state.binError !== '' && (
          <div className="error-block cleanup-bin-error" role="alert">
            {state.binError}
          </div>
        )}
      </section>

      <div className="cleanup-recovery">
        <RecoveryPanel
          disabled={action.busy}
          recording={recording}
          onBusy={(flag) => {
            setRecoveryBusy(flag);
            onBusy(flag);
          }}
          onChanged={onChanged}
          reloadKey={state.recoveryKey}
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

interface CategoryPanelProps {
  rules: CleanRule[];
  selection: string[];
  state: Loaded;
  busy: boolean;
  headingRef: RefObject<HTMLHeadingElement | null>;
  onToggle(id: string, checked: boolean): void;
  onClear(): void;
  scanButton: ReactNode;
}

function CategoryPanel(props: CategoryPanelProps) {
  const { rules, selection, state, busy, onToggle, onClear, scanButton } = props;
  const loading = state === 'loading';
  const id = useId();
  const chosen = new Set(selection);
  // The list and its count only once it was read: a failed read is told above with its reload link.
  return (
    <section className="panel cleanup-categories" aria-labelledby={`${id}-title`}>
      <div className="panel-head">
        <div>
          <h2 id={`${id}-title`} ref={props.headingRef} tabIndex={-1}>
            What would you like to review?
          </h2>
          <p className="sub">Scanning only reads files. It does not delete or move them.</p>
        </div>
      </div>

      <LoadState
        state={state === 'failed' ? 'ready' : state}
        loadingText="Loading cleanup categories…"
        isEmpty={rules.length === 0 || state === 'failed'}
        empty={
          state === 'failed' ? null : <p className="muted">No cleanup categories are available on this PC.</p>
        }
      >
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
      </LoadState>

      <div className="cleanup-categories-foot">
        <span className="muted">
          {state === 'ready' && rules.length > 0 && (
            <>{selection.length} categories selected. Shader caches are excluded from routine cleanup.</>
          )}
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

// The page focuses the heading when a cleanup ends, which also brings the result into view above the
// presets.
function ResultPanel({
  result,
  headingRef,
}: {
  result: CleanExecutionResult;
  headingRef: RefObject<HTMLHeadingElement | null>;
}) {
  const summary = resultSummary(result);
  const errors = result.errors ?? [];
  return (
    <section className="panel cleanup-result" aria-labelledby="cleanup-result-title">
      <div className="panel-head">
        <div>
          <h2 id="cleanup-result-title" ref={headingRef} tabIndex={-1}>
            {summary.heading}
          </h2>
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
