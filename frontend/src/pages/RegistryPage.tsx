// Registry cleanup: the reference scan by category, reviewed cleaning of selected missing references one at a
// time with progress and a stop button, and the recovery records with restore and .reg export.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { call } from '../bridge';
import { errorText, formatDate } from '../format';
import type { RegistryCareBackup, RegistryReviewEntry, RegistryReviewReport } from '../records';
import { ActionButton } from '../shared/ActionButton';
import { useBusyAction } from '../shared/useBusyAction';
import { useServices, type PageProps } from '../shell/services';
import {
  actionText,
  AllCategories,
  Categories,
  categoryCounts,
  cleanupConfirmText,
  eligible,
  filterEntries,
  findingText,
  Findings,
  FindingsPageSize,
  progressCounts,
  progressTitle,
  recordStateText,
  restoreConfirmText,
  typeText,
  valueNameText,
  type Finding,
} from './registryLogic';
import './registry.css';

interface CleanResult {
  name: string;
  message: string;
  success: boolean;
}

interface Progress {
  done: number;
  total: number;
  failed: number;
}

function asReport(value: unknown): RegistryReviewReport | null {
  if (!value || typeof value !== 'object' || !('entries' in value)) return null;
  return value as RegistryReviewReport;
}

export default function RegistryPage(props: PageProps) {
  const { ask, announce } = useServices();
  const { elevated, onChanged, onElevate, navigate } = props;
  const action = useBusyAction(props.onBusy);
  const working = action.busy;

  const [report, setReport] = useState<RegistryReviewReport | null>(() => asReport(props.handOff.initialReport));
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [search, setSearch] = useState('');
  const [finding, setFinding] = useState<Finding>('missing');
  const [category, setCategory] = useState<string>(AllCategories);
  const [error, setError] = useState('');
  const [recoveryError, setRecoveryError] = useState('');
  const [results, setResults] = useState<CleanResult[]>([]);
  const [recovery, setRecovery] = useState<RegistryCareBackup[]>([]);
  const [resultsShown, setResultsShown] = useState(100);
  const [page, setPage] = useState(0);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [cleaning, setCleaning] = useState(false);
  const [stopRequested, setStopRequested] = useState(false);
  const stopRef = useRef(false);
  const [recoveryShown, setRecoveryShown] = useState(100);
  const [exportMessage, setExportMessage] = useState('');

  const entries = useMemo(() => report?.entries ?? [], [report]);
  const view = useMemo(
    () => filterEntries(entries, category, finding, search, selected),
    [entries, category, finding, search, selected],
  );
  useEffect(() => setPage(0), [search, finding, category, report]);
  const pageCount = Math.max(1, Math.ceil(view.length / FindingsPageSize));
  const shown = view.slice(page * FindingsPageSize, (page + 1) * FindingsPageSize);
  const eligibleInView = view.filter((entry) => eligible(entry, elevated));
  const eligibleOnPage = shown.filter((entry) => eligible(entry, elevated));
  const selectedEligible = entries.filter((entry) => selected.has(entry.id) && eligible(entry, elevated));
  const missingCount = entries.filter((entry) => entry.status === 'missing').length;
  const cleanableCount = entries.filter((entry) => entry.cleanable && entry.status === 'missing').length;
  const needsAdmin = !elevated && entries.some((entry) => entry.cleanable && entry.status === 'missing' && entry.requiresElevation);
  const openRecords = recovery.filter((record) => record.state !== 'restored').length;

  const loadRecovery = useCallback(async () => {
    try {
      setRecovery((await call('ListRegistryRecovery')) ?? []);
      setRecoveryError('');
    } catch (failure) {
      setRecoveryError(errorText(failure));
    }
  }, []);

  useEffect(() => {
    void loadRecovery();
  }, [loadRecovery]);

  const rescan = useCallback(async () => {
    try {
      setReport(await call('ScanRegistryCare'));
    } catch (failure) {
      setReport(null);
      setError(errorText(failure));
    }
  }, []);

  const scan = () =>
    action.run('Scanning', async () => {
      setError('');
      setSelected(new Set());
      setResults([]);
      setProgress(null);
      setStopRequested(false);
      stopRef.current = false;
      setResultsShown(100);
      await rescan();
      await loadRecovery();
    });

  const clean = async () => {
    if (action.current() !== '' || error || recoveryError || selectedEligible.length === 0) return;
    const chosen = selectedEligible;
    const yes = await ask(cleanupConfirmText(chosen), { confirmLabel: 'Clean selected references', destructive: true });
    if (!yes) return;
    await action.run('Cleaning', async () => {
      setCleaning(true);
      setError('');
      setResults([]);
      setResultsShown(100);
      setStopRequested(false);
      stopRef.current = false;
      let done = 0;
      let failed = 0;
      const collected: CleanResult[] = [];
      setProgress({ done, total: chosen.length, failed });
      for (const entry of chosen) {
        if (stopRef.current) break;
        try {
          await call('CleanRegistryReference', entry);
          collected.push({ name: entry.name, message: 'Cleaned · original value saved for recovery', success: true });
        } catch (failure) {
          failed += 1;
          collected.push({ name: entry.name, message: errorText(failure), success: false });
        }
        done += 1;
        setProgress({ done, total: chosen.length, failed });
        if (done % 20 === 0) setResults(collected.slice(-100));
      }
      setCleaning(false);
      try {
        setSelected(new Set());
        setResults([...collected]);
        await loadRecovery();
        await rescan();
        onChanged();
      } catch (failure) {
        setError(errorText(failure));
      }
    });
  };

  const restore = async (record: RegistryCareBackup) => {
    if (action.current() !== '') return;
    const yes = await ask(restoreConfirmText(record), { confirmLabel: 'Restore original' });
    if (!yes) return;
    await action.run('Restoring', async () => {
      try {
        await call('RestoreRegistryReference', record.id);
        await loadRecovery();
        await rescan();
        onChanged();
        announce(`Restored ${record.entry.name}`);
      } catch (failure) {
        setError(errorText(failure));
        await loadRecovery();
      }
    });
  };

  const exportRecord = (record: RegistryCareBackup) =>
    action.run('Exporting', async () => {
      try {
        const path = await call('ExportRegistryRecovery', record.id);
        if (path) setExportMessage(`Recovery exported to ${path}`);
      } catch (failure) {
        setError(errorText(failure));
      }
    });

  const toggle = (id: string, on: boolean) => {
    const next = new Set(selected);
    if (on) next.add(id);
    else next.delete(id);
    setSelected(next);
  };
  const pageAllSelected = eligibleOnPage.length > 0 && eligibleOnPage.every((entry) => selected.has(entry.id));
  const togglePage = () => {
    const next = new Set(selected);
    for (const entry of eligibleOnPage) {
      if (pageAllSelected) next.delete(entry.id);
      else next.add(entry.id);
    }
    setSelected(next);
  };

  return (
    <div className="registry-page">
      <header className="registry-heading">
        <p className="eyebrow">REGISTRY CARE · SIX REFERENCE CATEGORIES</p>
        <h2>
          Find missing references.
          <br />
          Understand what changes.
        </h2>
        <p>
          Review startup, application paths, uninstall icons, shared DLLs, COM components and fonts. Select supported
          missing-file values in all six categories, review their effect and keep the original data for recovery.
        </p>
        <ActionButton className="primary" busy={working} disabled={working} onClick={() => void scan()}>
          {working ? 'Working…' : 'Scan registry references'}
        </ActionButton>
      </header>

      <section className="registry-figures">
        <div>
          <strong>{report ? entries.length : '—'}</strong>
          <span>File references checked · {missingCount} missing</span>
        </div>
        <div>
          <strong>{report ? cleanableCount : '—'}</strong>
          <span>Missing values eligible for reviewed cleanup</span>
        </div>
        <div>
          <strong>{openRecords}</strong>
          <span>Recovery records available · kept across launches</span>
        </div>
      </section>

      {needsAdmin && (
        <section className="registry-strip">
          <strong>Some findings need administrator access</strong>
          <span>
            You can inspect every finding here. Restart as administrator to select machine-wide values. Scan again after
            restarting.
          </span>
          <button type="button" onClick={onElevate}>
            Restart as administrator
          </button>
        </section>
      )}

      {exportMessage && <p role="status">{exportMessage}</p>}
      {error && (
        <p role="alert" className="error">
          {error}
        </p>
      )}

      <section role="group" aria-label="Registry scan categories" className="registry-categories">
        {Categories.map((name) => {
          const counts = categoryCounts(entries, name);
          const note =
            name === 'Fonts'
              ? 'Absolute file paths only'
              : name === 'Shared DLLs'
                ? 'Missing DLL references only'
                : 'Selected missing references';
          return (
            <button
              key={name}
              type="button"
              aria-pressed={category === name}
              onClick={() => setCategory(category === name ? AllCategories : name)}
            >
              <strong>{name}</strong>
              <span>{report ? `${counts.total} checked · ${counts.missing} missing` : 'Included in scan'}</span>
              <small>{note}</small>
            </button>
          );
        })}
      </section>

      <section className="panel registry-findings">
        <h3>Review the findings</h3>
        <p>
          {report
            ? `Checked ${formatDate(report.scannedAt)}`
            : 'Current-user and machine-wide references. Administrator access is needed to change machine-wide values.'}
        </p>
        <div className="registry-toolbar">
          <input
            type="search"
            aria-label="Search registry findings"
            placeholder="Entry name, registry key or file path…"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <select aria-label="Registry category" value={category} onChange={(event) => setCategory(event.target.value)}>
            <option>{AllCategories}</option>
            {Categories.map((name) => (
              <option key={name}>{name}</option>
            ))}
          </select>
          <select
            aria-label="Registry finding filter"
            value={finding}
            onChange={(event) => setFinding(event.target.value as Finding)}
          >
            {Findings.map((option) => (
              <option key={option.id} value={option.id}>
                {option.label}
              </option>
            ))}
          </select>
          <ActionButton
            className="primary"
            busy={working}
            disabled={working || selectedEligible.length === 0 || error !== '' || recoveryError !== ''}
            onClick={() => void clean()}
          >
            Review cleanup · {selectedEligible.length}
          </ActionButton>
          <ActionButton
            busy={working}
            disabled={working || eligibleInView.length === 0}
            onClick={() => setSelected(new Set([...selected, ...eligibleInView.map((entry) => entry.id)]))}
          >
            Select all eligible · {eligibleInView.length}
          </ActionButton>
          <ActionButton busy={working} disabled={working || selected.size === 0} onClick={() => setSelected(new Set())}>
            Clear selection
          </ActionButton>
        </div>
        <p className="note">
          Select all includes every eligible finding matching your filters, across all pages. {selected.size} selected
          overall.
        </p>
        <table className="registry-table">
          <thead>
            <tr>
              <th>
                <input
                  type="checkbox"
                  aria-label="Select eligible references on this page"
                  checked={pageAllSelected}
                  disabled={working || eligibleOnPage.length === 0}
                  onChange={togglePage}
                />
              </th>
              <th>Reference / category</th>
              <th>Finding / action</th>
              <th>Value &amp; reason</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((entry: RegistryReviewEntry) => (
              <tr key={entry.id || entry.key + entry.valueName} data-testid="registry-finding">
                <td>
                  <input
                    type="checkbox"
                    aria-label={`Select registry reference ${entry.name}`}
                    checked={selected.has(entry.id)}
                    disabled={working || !eligible(entry, elevated)}
                    onChange={(event) => toggle(entry.id, event.target.checked)}
                  />
                </td>
                <td>
                  <strong>{entry.name || '(Default)'}</strong>
                  <span>
                    {entry.category} · {entry.scope}
                  </span>
                  <code>{entry.key}</code>
                </td>
                <td>
                  <strong>{findingText(entry.status)}</strong>
                  <span>{actionText(entry, elevated)}</span>
                </td>
                <td>
                  <code>{entry.command || 'Unreadable value'}</code>
                  <span>
                    Value: {valueNameText(entry.valueName)} · {typeText(entry)}
                  </span>
                  <small>{entry.detail}</small>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        {view.length > 0 ? (
          <div className="registry-pager">
            <button type="button" disabled={page === 0} onClick={() => setPage(page - 1)}>
              Previous findings
            </button>
            <span role="status">
              {page * FindingsPageSize + 1}–{page * FindingsPageSize + shown.length} of {view.length} findings · Page{' '}
              {page + 1} / {pageCount}
            </span>
            <button type="button" disabled={page + 1 >= pageCount} onClick={() => setPage(page + 1)}>
              Next findings
            </button>
          </div>
        ) : (
          <div className="registry-empty">
            <p>{report ? 'No findings in this view.' : 'Start with a scan.'}</p>
            <p>Missing references are not a registry health score or proof that an installed app is unused.</p>
          </div>
        )}
      </section>

      {report && (report.notices ?? []).length > 0 && (
        <section className="panel">
          <h3>Scan coverage &amp; notices</h3>
          <ul>
            {(report.notices ?? []).map((notice) => (
              <li key={notice}>{notice}</li>
            ))}
          </ul>
        </section>
      )}

      {progress && (
        <section className="registry-strip" data-testid="registry-progress">
          <strong>
            {progressTitle(cleaning, stopRequested)} · {progress.done} / {progress.total} processed
          </strong>
          <span>{progressCounts(progress.done, progress.total, progress.failed)}</span>
          {cleaning && progress.done < progress.total && (
            <button
              type="button"
              disabled={stopRequested}
              onClick={() => {
                stopRef.current = true;
                setStopRequested(true);
              }}
            >
              Stop after current reference
            </button>
          )}
        </section>
      )}

      {results.length > 0 && (
        <section className="panel">
          <h3>Cleanup results</h3>
          <p>
            Showing the latest {Math.min(resultsShown, results.length)} of {results.length} processed references.
            Successful changes are recorded in History and registry recovery.
          </p>
          <ul>
            {results.slice(-resultsShown).map((result, index) => (
              <li key={index} role={result.success ? undefined : 'alert'}>
                {result.name} · {result.message}
              </li>
            ))}
          </ul>
          {resultsShown < results.length && (
            <button type="button" onClick={() => setResultsShown(resultsShown + 100)}>
              Show earlier results
            </button>
          )}
        </section>
      )}

      <section className="panel registry-recovery">
        <h3>Original values kept for recovery</h3>
        <p className="note">
          Records are saved in %LOCALAPPDATA%\Kelmira\RegistryRecovery before each removal. They stay available when you
          leave this page or restart Kelmira. Export a .reg copy for independent recovery. Prefer Restore original:
          importing a .reg file through Windows can overwrite replacement values. Older startup-only cleanup copies
          remain in Startup &amp; background.
        </p>
        {recoveryError && <p className="error">Recovery records unavailable: {recoveryError}</p>}
        {!recoveryError && recovery.length === 0 && <p>No registry recovery records yet.</p>}
        <ul>
          {recovery.slice(0, recoveryShown).map((record) => {
            const restored = record.state === 'restored';
            const locked = record.entry.requiresElevation && !elevated;
            return (
              <li key={record.id} data-testid="registry-record">
                <strong>
                  {record.entry.name} · {record.entry.category}
                </strong>
                <code>{record.entry.command}</code>
                <span>
                  {formatDate(record.createdAt)} · {recordStateText(record.state)}
                </span>
                <ActionButton busy={working} disabled={working} onClick={() => void exportRecord(record)}>
                  Export .reg
                </ActionButton>
                <ActionButton
                  busy={working}
                  disabled={working || locked || restored}
                  onClick={() => void restore(record)}
                >
                  {restored ? 'Restored' : 'Restore original'}
                </ActionButton>
              </li>
            );
          })}
        </ul>
        {recoveryShown < recovery.length && (
          <button type="button" onClick={() => setRecoveryShown(recoveryShown + 100)}>
            Show more recovery records
          </button>
        )}
      </section>

      <section className="registry-strip">
        <strong>Cleanup has a defined scope</strong>
        <span>
          Eligible values must point to a missing file on an available local drive. Run commands, App Paths, DisplayIcon,
          COM DLL paths, DWORD shared DLL references and absolute font paths are supported. Relative font names,
          ambiguous references, whole keys, installer records and file associations remain untouched. Registry cleanup
          does not promise speed or FPS gains.
        </span>
      </section>

      <div className="registry-links">
        <button type="button" onClick={() => navigate('startup')}>
          Startup controls
        </button>
        <button type="button" onClick={() => navigate('updates')}>
          Installed apps &amp; removal
        </button>
      </div>
    </div>
  );
}
