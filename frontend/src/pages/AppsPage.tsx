// Apps & updates: the update centre (UpdateCentre.tsx), and the uninstall centre, where the user opens an
// application's own uninstaller, verifies that it is gone, and reviews the data folders it left before
// removing any of them with a recovery copy.
import { useCallback, useEffect, useId, useMemo, useState } from 'react';
import { call } from '../bridge';
import { errorText, formatSize } from '../format';
import type { InstalledApp, SoftwareCleanupResult, SoftwareLeftoverReview } from '../records';
import { ActionButton } from '../shared/ActionButton';
import { RadioGroup } from '../shared/RadioGroup';
import { useBusyAction } from '../shared/useBusyAction';
import { useServices, type PageProps } from '../shell/services';
import {
  UninstallLaunchedStatus,
  VerifiedStatus,
  appSummary,
  folderDetail,
  removalFootnote,
  removalQuestion,
  removalSummary,
  sameApp,
  selectedBytes,
  uninstallQuestion,
  visibleApps,
  type AppSort,
  type RemovalMethod,
} from './appsLogic';
import { UpdateCentre } from './UpdateCentre';
import './apps.css';

type Tab = 'updates' | 'installed';

const MethodChoices: readonly { value: RemovalMethod; label: string }[] = [
  { value: 'recovery', label: 'Move to recovery' },
  { value: 'permanent', label: 'Permanently delete' },
];

function UninstallCentre({ onBusy, onChanged }: Pick<PageProps, 'onBusy' | 'onChanged'>) {
  const { ask } = useServices();
  const action = useBusyAction(onBusy);
  const busy = action.busy;
  const [apps, setApps] = useState<InstalledApp[]>([]);
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState<AppSort>('name');
  const [selected, setSelected] = useState<InstalledApp | null>(null);
  const [error, setError] = useState('');
  const [status, setStatus] = useState('');
  const [review, setReview] = useState<SoftwareLeftoverReview | null>(null);
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const [method, setMethod] = useState<RemovalMethod>('recovery');
  const [result, setResult] = useState<SoftwareCleanupResult | null>(null);
  const methodLabel = useId();

  const run = useCallback(
    (label: string, work: () => Promise<void>) => {
      setError('');
      return action.run(label, work, (failure) => setError(errorText(failure)));
    },
    [action],
  );

  const load = useCallback(async () => {
    setApps((await call('GetInstalledSoftware')) ?? []);
  }, []);

  useEffect(() => {
    void run('Reading installed apps', load);
    // Once, when the centre opens.
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const shown = useMemo(() => visibleApps(apps, search, sort), [apps, search, sort]);

  function choose(app: InstalledApp) {
    setSelected(app);
    setReview(null);
    setChosen(new Set());
    setResult(null);
    setStatus('');
    setError('');
    setMethod('recovery');
  }

  async function openUninstaller() {
    if (!selected || action.current() !== '') return;
    if (!(await ask(uninstallQuestion(selected), { confirmLabel: 'Open uninstaller' }))) return;
    const app = selected;
    await run('Opening uninstaller', async () => {
      await call('LaunchUninstaller', app.uninstallString);
      setStatus(UninstallLaunchedStatus);
    });
  }

  async function verify() {
    if (!selected) return;
    const app = selected;
    await run('Verifying removal', async () => {
      setReview(null);
      setChosen(new Set());
      setResult(null);
      setStatus('');
      await load();
      setReview(await call('ReviewSoftwareLeftovers', app.name, app.publisher));
      setStatus(VerifiedStatus);
    });
  }

  async function remove() {
    if (!review || chosen.size === 0 || action.current() !== '') return;
    const paths = (review.folders ?? []).map((folder) => folder.path).filter((path) => chosen.has(path));
    const question = removalQuestion(method, paths);
    if (!(await ask(question.text, { confirmLabel: question.confirmLabel, destructive: question.destructive }))) return;
    const token = review.token;
    const permanent = method === 'permanent';
    await run('Removing leftovers', async () => {
      setResult(await call('RemoveReviewedSoftwareLeftovers', token, paths, permanent));
      setChosen(new Set());
      setReview(null);
      onChanged();
    });
  }

  function toggleFolder(path: string, checked: boolean) {
    const next = new Set(chosen);
    if (checked) next.add(path);
    else next.delete(path);
    setChosen(next);
  }

  const folders = review?.folders ?? [];
  return (
    <div className="apps-centre">
      <section className="panel apps-heading">
        <p className="eyebrow">SOFTWARE REMOVAL</p>
        <h2>
          A clean goodbye.
          <br />
          With every step in view.
        </h2>
        <p className="sub">
          Use the official uninstaller, verify its result, then choose which matching data folders to remove.
        </p>
        <ActionButton className="btn" busy={busy} onClick={() => void run('Reading installed apps', load)}>
          Refresh apps
        </ActionButton>
        <ol className="apps-steps">
          <li>Choose an app</li>
          <li>Vendor uninstall</li>
          <li>Verify &amp; review</li>
        </ol>
      </section>
      {error !== '' && (
        <p className="apps-error" role="alert">
          {error}
        </p>
      )}
      <div className="apps-columns">
        <section className="panel apps-list" aria-label="Installed apps">
          <div className="row apps-filters">
            <input
              type="search"
              aria-label="Search installed software"
              placeholder="Find an app or publisher…"
              value={search}
              onChange={(event) => setSearch(event.target.value)}
            />
            <select aria-label="Sort installed apps" value={sort} onChange={(event) => setSort(event.target.value as AppSort)}>
              <option value="name">Name</option>
              <option value="size">Largest first</option>
            </select>
          </div>
          <p className="muted">
            {shown.length} desktop apps · Sizes are vendor estimates. Store apps may require Windows Installed apps.
          </p>
          {shown.length === 0 ? (
            <p className="muted">{busy ? 'Reading installed apps…' : 'No apps match this view.'}</p>
          ) : (
            <ul className="apps-rows" tabIndex={0} aria-label="Installed desktop apps">
              {shown.map((app, index) => (
                <li key={`${app.name}|${app.publisher}|${app.version}|${index}`}>
                  <button
                    type="button"
                    className={sameApp(app, selected) ? 'apps-row selected' : 'apps-row'}
                    aria-pressed={sameApp(app, selected)}
                    disabled={busy}
                    onClick={() => choose(app)}
                  >
                    <span className="apps-row-name">{app.name}</span>
                    <span className="apps-row-meta">{appSummary(app)}</span>
                    <span className="apps-row-size">{app.formattedSize || 'Size unknown'}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
        <section className="panel apps-detail" aria-label="Selected app">
          {!selected ? (
            <>
              <h3>Choose what you no longer need.</h3>
              <p className="muted">App details and removal steps appear here.</p>
            </>
          ) : (
            <>
              <p className="eyebrow">SELECTED APP</p>
              <h3>{selected.name}</h3>
              <p className="muted">
                {(selected.publisher || 'Publisher unknown') + ' · ' + (selected.version || 'Version unknown')}
              </p>
              <dl className="apps-facts">
                <dt>Estimated installed size</dt>
                <dd>{selected.formattedSize || 'Not reported'}</dd>
                <dt>Install location</dt>
                <dd className="path">{selected.installLocation || 'Not reported by installer'}</dd>
              </dl>
              <div className="row">
                <ActionButton
                  className="btn"
                  busy={busy}
                  disabled={!selected.uninstallString || review !== null}
                  onClick={() => void openUninstaller()}
                >
                  Open vendor uninstaller
                </ActionButton>
                <ActionButton className="btn primary" busy={busy} onClick={() => void verify()}>
                  Verify removal &amp; scan leftovers
                </ActionButton>
              </div>
              {status !== '' && (
                <p className="apps-status" role="status">
                  {status}
                </p>
              )}
              {review && (
                <div className="apps-review">
                  <h4>Leftover review</h4>
                  {(review.notes ?? []).map((note) => (
                    <p key={note} className="muted">
                      {note}
                    </p>
                  ))}
                  {folders.length === 0 ? (
                    <p>No matching data files found within this scan&apos;s scope.</p>
                  ) : (
                    <>
                      <p>Nothing is selected automatically. Review each path; these folders may include personal data.</p>
                      <ul className="apps-folders">
                        {folders.map((folder) => (
                          <li key={folder.path}>
                            <label>
                              <input
                                type="checkbox"
                                checked={chosen.has(folder.path)}
                                disabled={busy}
                                onChange={(event) => toggleFolder(folder.path, event.target.checked)}
                              />
                              <span className="path">{folder.path}</span>
                              <span className="muted">{folderDetail(folder)}</span>
                            </label>
                          </li>
                        ))}
                      </ul>
                      <p id={methodLabel}>Removal method</p>
                      <div aria-label="Leftover removal method">
                        <RadioGroup<RemovalMethod>
                          labelledBy={methodLabel}
                          choices={MethodChoices}
                          value={method}
                          disabled={busy}
                          onChange={setMethod}
                        />
                      </div>
                      <ActionButton
                        className="btn primary"
                        busy={busy}
                        disabled={chosen.size === 0}
                        onClick={() => void remove()}
                      >
                        {'Review removal · ' + formatSize(selectedBytes(review, chosen))}
                      </ActionButton>
                    </>
                  )}
                </div>
              )}
              {result && (
                <div className="apps-result">
                  <p>{removalSummary(result)}</p>
                  {(result.errors ?? []).map((line, index) => (
                    <p key={index} className="apps-error">
                      {line}
                    </p>
                  ))}
                  <p className="muted">{removalFootnote(result)}</p>
                </div>
              )}
            </>
          )}
        </section>
      </div>
    </div>
  );
}

export default function AppsPage(props: PageProps) {
  const [tab, setTab] = useState<Tab>('updates');
  const { onBusy, onChanged, handOff } = props;
  const [busy, setBusy] = useState(false);
  const reportBusy = useCallback(
    (flag: boolean) => {
      setBusy(flag);
      onBusy(flag);
    },
    [onBusy],
  );
  return (
    <div className="apps-page">
      <div className="row apps-tabs" role="tablist" aria-label="Apps and updates">
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'updates'}
          className={tab === 'updates' ? 'btn tab active' : 'btn tab'}
          disabled={busy}
          onClick={() => setTab('updates')}
        >
          Software updates
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'installed'}
          className={tab === 'installed' ? 'btn tab active' : 'btn tab'}
          disabled={busy}
          onClick={() => setTab('installed')}
        >
          Installed apps &amp; leftovers
        </button>
      </div>
      {tab === 'updates' ? (
        <div role="tabpanel" aria-label="Software updates">
          <UpdateCentre onBusy={reportBusy} onChanged={onChanged} handOff={handOff} />
        </div>
      ) : (
        <div role="tabpanel" aria-label="Installed apps & leftovers">
          <UninstallCentre onBusy={reportBusy} onChanged={onChanged} />
        </div>
      )}
    </div>
  );
}
