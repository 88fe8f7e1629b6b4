// The software-updates half of Apps & updates: the package manager's update list with each app's
// readiness, pins, and updates run one at a time with the installer's live output and a verified result.
import { useCallback, useEffect, useRef, useState } from 'react';
import { call, on } from '../bridge';
import { errorText, formatDate } from '../format';
import type { SoftwareUpdate, SoftwareUpdateProgressEvent } from '../records';
import { useServices, type PageProps } from '../shell/services';
import {
  CheckErrorNote,
  CoverageNote,
  HelpAddress,
  appendOutput,
  emptyText,
  isReady,
  notReadyReason,
  outcomeStatus,
  outcomeText,
  pinQuestion,
  readyRequest,
  runSummary,
  stageLine,
  statusMark,
  updateQuestion,
  visibleUpdates,
  type RunOutcome,
  type UpdateFilter,
} from './updatesLogic';

type Props = Pick<PageProps, 'onBusy' | 'onChanged' | 'handOff'>;

function handedOver(value: unknown): SoftwareUpdate[] | null {
  return Array.isArray(value) ? (value as SoftwareUpdate[]) : null;
}

export function UpdateCentre({ onBusy, onChanged, handOff }: Props) {
  const { ask, notify } = useServices();
  const initial = handedOver(handOff.initialUpdates);
  const [updates, setUpdates] = useState<SoftwareUpdate[]>(initial ?? []);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [checking, setChecking] = useState(false);
  const [checkedAt, setCheckedAt] = useState<string>(initial ? (handOff.initialCheckedAt ?? '') : '');
  const [checkError, setCheckError] = useState('');
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<UpdateFilter>('all');
  const [updating, setUpdating] = useState(false);
  const [current, setCurrent] = useState<SoftwareUpdate | null>(null);
  const [stopRequested, setStopRequested] = useState(false);
  const [queue, setQueue] = useState<SoftwareUpdate[]>([]);
  const [outcomes, setOutcomes] = useState<RunOutcome[]>([]);
  const [output, setOutput] = useState<string[]>([]);
  const [stage, setStage] = useState('');
  const guard = useRef(false);
  const stopRef = useRef(false);
  const currentId = useRef('');

  // Only the package being updated writes to the live output.
  useEffect(
    () =>
      on('update:progress', (data) => {
        const event = data as Partial<SoftwareUpdateProgressEvent> | null;
        if (!event || typeof event.line !== 'string' || event.packageId !== currentId.current) return;
        const line = event.line;
        setOutput((lines) => appendOutput(lines, line));
        if (typeof event.stage === 'string' && event.stage !== '') setStage(event.stage);
      }),
    [],
  );

  const check = useCallback(async () => {
    if (guard.current) return;
    guard.current = true;
    setChecking(true);
    setCheckError('');
    try {
      const list = (await call('GetAvailableSoftwareUpdates')) ?? [];
      setUpdates(list);
      setSelected(new Set());
      setCheckedAt(new Date().toISOString());
    } catch (failure) {
      setCheckError('Update check failed: ' + errorText(failure));
      setSelected(new Set());
    } finally {
      setChecking(false);
      guard.current = false;
    }
  }, []);

  useEffect(() => {
    if (!initial) void check();
    // Once, when the centre opens.
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  async function runUpdates(ids: readonly string[]) {
    const ready = readyRequest(updates, ids);
    if (ready.length === 0 || guard.current) return;
    if (!(await ask(updateQuestion(ready), { confirmLabel: 'Start updates' })) || guard.current) return;
    guard.current = true;
    stopRef.current = false;
    setStopRequested(false);
    setUpdating(true);
    onBusy(true);
    setQueue(ready);
    setOutcomes([]);
    setCheckError('');
    setSelected(new Set());
    try {
      for (const update of ready) {
        const name = update.name || update.id;
        if (stopRef.current) {
          setOutcomes((done) => [...done, { id: update.id, name, notStarted: true }]);
          continue;
        }
        currentId.current = update.id;
        setCurrent(update);
        setStage('preparing');
        setOutput([]);
        try {
          const result = await call('UpgradeSoftwarePackageWithVersion', update.id, update.currentVersion);
          setOutcomes((done) => [...done, { id: update.id, name, result }]);
        } catch (failure) {
          setOutcomes((done) => [...done, { id: update.id, name, error: errorText(failure) }]);
        }
      }
    } finally {
      currentId.current = '';
      setCurrent(null);
      setUpdating(false);
      onBusy(false);
      guard.current = false;
      onChanged();
      await check();
    }
  }

  async function togglePin(update: SoftwareUpdate) {
    if (guard.current) return;
    const question = pinQuestion(update);
    if (!(await ask(question.text, { confirmLabel: question.confirmLabel })) || guard.current) return;
    guard.current = true;
    setUpdating(true);
    onBusy(true);
    try {
      await call('ToggleSoftwarePin', update.id, !update.isPinned);
      notify(update.isPinned ? `${update.name} unpinned.` : `${update.name} pinned.`);
    } catch (failure) {
      notify('Could not change pin: ' + errorText(failure));
    } finally {
      setUpdating(false);
      onBusy(false);
      guard.current = false;
      await check();
    }
  }

  function toggleSelected(id: string, checked: boolean) {
    const next = new Set(selected);
    if (checked) next.add(id);
    else next.delete(id);
    setSelected(next);
  }

  const checked = checkedAt !== '';
  const shown = visibleUpdates(updates, search, filter);
  const readyShown = shown.filter(isReady);
  const readyCount = updates.filter(isReady).length;
  const busy = updating || checking;
  const selectable = !busy && checkError === '';
  const allShownSelected = readyShown.length > 0 && readyShown.every((update) => selected.has(update.id));
  const figure = (value: number) => (checked ? String(value) : '—');
  const searching = search.trim() !== '' || filter !== 'all';

  function selectShown(on: boolean) {
    const next = new Set(selected);
    for (const update of readyShown) {
      if (on) next.add(update.id);
      else next.delete(update.id);
    }
    setSelected(next);
  }

  return (
    <div className="apps-centre updates-centre">
      <section className="panel apps-heading">
        <p className="eyebrow">SOFTWARE MAINTENANCE</p>
        <h2>Updates, with a clear result.</h2>
        <p className="sub">Review versions, choose your apps, and follow each installation. Nothing installs during a scan.</p>
        <button type="button" className="btn" disabled={busy} onClick={() => void check()}>
          {checking ? 'Checking…' : 'Check for updates'}
        </button>
      </section>
      <div className="updates-figures">
        <div className="panel">
          <strong>{figure(updates.length)}</strong>
          <span>Updates listed</span>
        </div>
        <div className="panel">
          <strong>{figure(readyCount)}</strong>
          <span>Ready to select</span>
        </div>
        <div className="panel">
          <strong>{figure(updates.length - readyCount)}</strong>
          <span>Pinned or needs attention</span>
        </div>
      </div>
      <p className="muted updates-footnote">
        {checked ? `Last successful check: ${formatDate(checkedAt)}. ` : ''}
        {CoverageNote}
      </p>
      {checkError !== '' && (
        <div className="apps-error" role="alert">
          <p>{checkError}</p>
          <p>{CheckErrorNote}</p>
          <button type="button" className="btn link" onClick={() => void call('OpenExternalURL', HelpAddress).catch(() => {})}>
            Windows Package Manager help
          </button>
        </div>
      )}
      {(updating || outcomes.length > 0) && (
        <section className="panel updates-run" aria-label={updating ? 'Update queue' : 'Update results'}>
          <h3>{updating ? 'Update queue' : 'Update results'}</h3>
          <p>{runSummary(queue.length, outcomes)}</p>
          {updating && (
            <>
              <button
                type="button"
                className="btn"
                disabled={stopRequested}
                onClick={() => {
                  stopRef.current = true;
                  setStopRequested(true);
                }}
              >
                {stopRequested ? 'Stopping after this app…' : 'Stop after current app'}
              </button>
              {current && (
                <div className="updates-current">
                  <strong>{current.name || current.id}</strong>
                  <p className="muted" role="status">
                    {stageLine(stage)}
                  </p>
                </div>
              )}
              <details open className="updates-output">
                <summary>{`Live installer output (${output.length} lines)`}</summary>
                {output.length === 0 ? (
                  <p className="muted">Waiting for Windows Package Manager…</p>
                ) : (
                  <pre aria-label="Live installer output">{output.join('\n')}</pre>
                )}
              </details>
            </>
          )}
          {outcomes.map((outcome) => (
            <details key={outcome.id} className="updates-outcome">
              <summary>
                <span>{outcome.name}</span> <span className="updates-mark">{outcomeStatus(outcome)}</span>
              </summary>
              <p>{outcomeText(outcome)}</p>
              {'result' in outcome && outcome.result.needsReboot && (
                <p>Installer reported that a restart is required. Kelmira will not restart Windows.</p>
              )}
              {'result' in outcome && outcome.result.logOutput !== '' && <pre>{outcome.result.logOutput}</pre>}
            </details>
          ))}
        </section>
      )}
      <section className="panel" aria-label="Software updates list">
        <div className="row apps-filters">
          <input
            type="search"
            aria-label="Search software updates"
            placeholder="Find an app or package ID…"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <select aria-label="Filter software updates" value={filter} onChange={(event) => setFilter(event.target.value as UpdateFilter)}>
            <option value="all">All updates</option>
            <option value="ready">Ready to update</option>
            <option value="attention">Needs attention / pinned</option>
          </select>
        </div>
        <div className="row updates-select">
          <label>
            <input
              type="checkbox"
              aria-label="Select all ready updates shown"
              checked={allShownSelected}
              disabled={!selectable || readyShown.length === 0}
              onChange={(event) => selectShown(event.target.checked)}
            />
            Select ready apps shown
          </label>
          <span className="muted">{selected.size} selected across all filters</span>
          <button
            type="button"
            className="btn primary"
            disabled={selected.size === 0 || busy || checkError !== ''}
            onClick={() => void runUpdates([...selected])}
          >
            {`Review ${selected.size} selected`}
          </button>
        </div>
        {checking && !checked && updates.length === 0 ? (
          <p className="muted">Checking Windows Package Manager…</p>
        ) : shown.length === 0 ? (
          <div className="updates-empty">
            <p>{emptyText(checkError, searching, checked)}</p>
            {checked && <p className="muted">This does not cover every installed application.</p>}
          </div>
        ) : (
          // Focusable so the keyboard can scroll it while an update has every button in it disabled.
          <ul className="apps-rows updates-rows" tabIndex={0} aria-label="Apps with updates">
            {shown.map((update) => {
              const ready = isReady(update);
              return (
                <li key={update.id} className="updates-row">
                  <input
                    type="checkbox"
                    aria-label={`Select ${update.name}`}
                    checked={selected.has(update.id)}
                    disabled={!ready || !selectable}
                    onChange={(event) => toggleSelected(update.id, event.target.checked)}
                  />
                  <div className="updates-row-text">
                    <span className="apps-row-name">{update.name}</span>
                    <span className="apps-row-meta">{update.id}</span>
                    <span className="apps-row-meta">
                      {(update.currentVersion || 'Unknown') + ' → ' + update.latestVersion}
                    </span>
                    {!ready && <span className="muted">{notReadyReason(update)}</span>}
                  </div>
                  <span className={ready ? 'updates-mark ready' : 'updates-mark'}>{statusMark(update)}</span>
                  <button
                    type="button"
                    className="btn"
                    aria-label={`${update.isPinned ? 'Unpin' : 'Pin'} ${update.name}`}
                    disabled={busy}
                    onClick={() => void togglePin(update)}
                  >
                    {update.isPinned ? 'Unpin' : 'Pin'}
                  </button>
                  {ready && (
                    <button type="button" className="btn" disabled={busy} onClick={() => void runUpdates([update.id])}>
                      Review update
                    </button>
                  )}
                </li>
              );
            })}
          </ul>
        )}
      </section>
      <section className="panel updates-strip">
        <h3>Save your work before installing</h3>
        <p className="muted">
          Kelmira never force-closes apps, forces an installer retry, or restarts Windows. A successful installer exit
          and a verified version change are shown separately.
        </p>
      </section>
    </div>
  );
}
