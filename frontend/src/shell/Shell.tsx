// The application frame: navigation, top bar, tool brief, notices, confirmations, busy and recording
// state, theme and accent, and the data the shell loads once and keeps for every page.
import {
  Suspense,
  lazy,
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ComponentType,
  type LazyExoticComponent,
} from 'react';
import { call, on } from '../bridge';
import { errorText } from '../format';
import type { AppSettings } from '../records';
import { ProgressBar } from '../shared/ProgressBar';
import { useBusyAction } from '../shared/useBusyAction';
import { useFocusTarget } from '../shared/useFocusTarget';
import { applyAppearance } from './appearance';
import { writeClipboard } from './clipboard';
import { ConfirmDialog, type ConfirmRequest } from './ConfirmDialog';
import { ErrorBoundary } from './ErrorBoundary';
import { useKeepFocus } from './keepFocus';
import { useLeaveGuard } from './leaveGuard';
import { Briefs, pageInfo, type PageId } from './navigation';
import { addNotice, type Notice } from './notices';
import { addProgress } from './progress';
import {
  ServicesContext,
  createSessionData,
  type AskOptions,
  type HandOff,
  type PageProps,
  type ShellServices,
} from './services';
import { Sidebar } from './Sidebar';
import { StatusRegion, createAnnouncer } from './StatusRegion';
import { readCachedSpecs } from './storage';
import { ToolBrief } from './ToolBrief';
import { TopBar } from './TopBar';
import { Unavailable } from './Unavailable';

// Pages are loaded when first opened; the rest of this version's tools show the unavailable notice.
const Loaders: Partial<Record<PageId, LazyExoticComponent<ComponentType<PageProps>>>> = {
  cleanup: lazy(() => import('../pages/CleanupPage')),
  storage: lazy(() => import('../pages/StoragePage')),
  history: lazy(() => import('../pages/HistoryPage')),
  updates: lazy(() => import('../pages/AppsPage')),
  settings: lazy(() => import('../pages/SettingsPage')),
  startup: lazy(() => import('../pages/StartupPage')),
  baseline: lazy(() => import('../pages/BaselinePage')),
  registry: lazy(() => import('../pages/RegistryPage')),
};

const RecordingPollMs = 2000;

// The page re-renders when its properties change, not whenever the frame does (a notice, the busy flag).
const PageView = memo(function PageView({
  Page,
  props,
}: {
  Page: ComponentType<PageProps>;
  props: PageProps;
}) {
  return <Page {...props} />;
});

export function Shell() {
  const [page, setPage] = useState<PageId>('overview');
  const [search, setSearch] = useState('');
  const [pageBusy, setPageBusy] = useState(false);
  const [recording, setRecording] = useState(false);
  const [settings, setSettings] = useState<AppSettings | null>(null);
  const [settingsError, setSettingsError] = useState('');
  const [elevated, setElevated] = useState(false);
  const [handOff, setHandOff] = useState<HandOff>({});
  const [notices, setNotices] = useState<Notice[]>([]);
  const [queue, setQueue] = useState<ConfirmRequest[]>([]);

  // Data no page of this version shows: kept outside the frame's state, so a progress line or a refresh
  // re-renders only what reads it.
  const [session] = useState(() => createSessionData(readCachedSpecs()));
  const [announcer] = useState(createAnnouncer);

  const nextId = useRef(1);
  const pageRef = useRef(page);
  pageRef.current = page;

  const notify = useCallback((text: string) => {
    const id = nextId.current++;
    setNotices((list) => addNotice(list, id, text));
  }, []);

  const ask = useCallback((text: string, options: AskOptions = {}) => {
    return new Promise<boolean>((resolve) => {
      const id = nextId.current++;
      setQueue((list) => [...list, { id, text, options, resolve }]);
    });
  }, []);

  const answer = useCallback((request: ConfirmRequest, value: boolean) => {
    setQueue((list) => list.filter((item) => item.id !== request.id));
    request.resolve(value);
  }, []);

  const services = useMemo<ShellServices>(
    () => ({
      notify,
      ask,
      openPath: async (path: string) => {
        try {
          await call('OpenPathInExplorer', path);
        } catch (error) {
          notify(`Could not open Explorer: ${errorText(error)}`);
        }
      },
      copyPath: async (path: string) => {
        try {
          await writeClipboard(path);
          notify('Path copied.');
        } catch (error) {
          notify(`Could not copy path: ${errorText(error)}`);
        }
      },
      copyText: writeClipboard,
      announce: announcer.announce,
      session,
    }),
    [notify, ask, announcer, session],
  );

  // The start's first step, and what a page's onChanged asks for: each read in turn, a failure ending the
  // refresh there with earlier values kept.
  const refreshShellData = useCallback(async () => {
    try {
      setRecording((await call('IsBellmarkRecording')) === true);
      session.quarantine.set(await call('GetQuarantineInfo'));
      const history = await call('GetActionHistory');
      session.recentHistory.set(Array.isArray(history) ? history : []);
    } catch (error) {
      console.warn('shell refresh stopped:', errorText(error));
    }
  }, [session]);

  // The start-up update check runs at most once a session, even when later reads of the settings ask for it.
  const updatesAsked = useRef(false);
  const readSettingsAndElevation = useCallback(async () => {
    const [read, elevation] = await Promise.allSettled([call('GetSettings'), call('IsProcessElevated')]);
    if (read.status === 'fulfilled') {
      setSettings(read.value);
      setSettingsError('');
      if (read.value?.checkForUpdatesOnStartup && !updatesAsked.current) {
        updatesAsked.current = true;
        call('GetAvailableSoftwareUpdates').catch((error: unknown) =>
          console.warn('start-up update check failed:', errorText(error)),
        );
      }
    } else {
      const text = errorText(read.reason);
      setSettings(null);
      setSettingsError(text);
      notify(`Could not read app preferences: ${text}`);
    }
    setElevated(elevation.status === 'fulfilled' && elevation.value === true);
  }, [notify]);

  // The start, once.
  // TODO: also read the hardware (kept in session.hardware and the cached snapshot) once the back end binds
  // GetSystemSpecs and the operation map lists it.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void refreshShellData();
    void readSettingsAndElevation();
  }, [refreshShellData, readSettingsAndElevation]);

  useEffect(
    () => on('update:progress', (event) => session.progress.set((held) => addProgress(held, event))),
    [session],
  );

  // While a capture records, ask every 2 s until it reports done.
  useEffect(() => {
    if (!recording) return;
    const timer = window.setInterval(async () => {
      try {
        if ((await call('IsBellmarkRecording')) !== true) setRecording(false);
      } catch (error) {
        console.warn('recording poll failed:', errorText(error));
      }
    }, RecordingPollMs);
    return () => window.clearInterval(timer);
  }, [recording]);

  useEffect(() => {
    applyAppearance(document.documentElement, settings);
  }, [settings]);

  const info = pageInfo(page);
  useEffect(() => {
    document.title = page === 'overview' ? 'Kelmira' : `${info.title} · Kelmira`;
  }, [page, info.title]);

  // The shell's own actions: one at a time, labelled while they run, a failure told as a notice.
  const { run: runShellAction, label: shellLabel } = useBusyAction();
  const busy = shellLabel !== '' || pageBusy;
  const busyRef = useRef(busy);
  busyRef.current = busy;

  const { onDirty, confirmLeave } = useLeaveGuard(page, ask);
  const focusNext = useFocusTarget();
  const heading = useRef<HTMLHeadingElement>(null);
  const content = useRef<HTMLElement>(null);
  useKeepFocus(content, () => heading.current);

  const elevate = useCallback(async () => {
    if (busyRef.current) return;
    // Restarting ends this session like closing the window: unsaved edits are asked about first.
    if (!(await confirmLeave()) || busyRef.current) return;
    await runShellAction(
      'Requesting administrator access',
      () => call('RestartAsAdmin'),
      (error) => notify('Could not request Administrator restart: ' + errorText(error)),
    );
  }, [confirmLeave, runShellAction, notify]);

  const enter = useCallback(
    (id: PageId) => {
      if (id === 'settings') void readSettingsAndElevation();
    },
    [readSettingsAndElevation],
  );

  const navigate = useCallback(
    async (id: PageId) => {
      if (busyRef.current) return;
      const from = pageRef.current;
      // Choosing the page already shown is not entering it: re-reading its data (Settings re-reads the saved
      // preferences) would silently replace unsaved edits.
      if (id === from) {
        setSearch('');
        return;
      }
      if (!(await confirmLeave()) || busyRef.current) return;
      if (from !== 'overview') setHandOff({});
      setSearch('');
      setPage(id);
      enter(id);
      // The new page starts at its heading, as a new document would.
      focusNext(() => heading.current);
    },
    [confirmLeave, enter, focusNext],
  );

  const onSaved = useCallback((saved: AppSettings) => {
    setSettings(saved);
    setSettingsError('');
  }, []);

  const navigateFromPage = useCallback((id: PageId) => void navigate(id), [navigate]);
  const onChanged = useCallback(() => void refreshShellData(), [refreshShellData]);
  const onElevate = useCallback(() => void elevate(), [elevate]);

  const pageProps = useMemo<PageProps>(
    () => ({
      navigate: navigateFromPage,
      onBusy: setPageBusy,
      onChanged,
      onDirty,
      onRecording: setRecording,
      recording,
      elevated,
      onElevate,
      settings,
      settingsError,
      onSaved,
      handOff,
    }),
    [
      navigateFromPage,
      onChanged,
      onDirty,
      recording,
      elevated,
      onElevate,
      settings,
      settingsError,
      onSaved,
      handOff,
    ],
  );

  const Page = Loaders[page];
  const brief = page === 'overview' ? undefined : Briefs[page];

  return (
    <ServicesContext.Provider value={services}>
      <div className="shell" aria-busy={busy}>
        <Sidebar
          current={page}
          search={search}
          onSearch={setSearch}
          onChoose={navigateFromPage}
          navigationDisabled={busy}
          notices={notices}
          onDismiss={(id) => setNotices((list) => list.filter((notice) => notice.id !== id))}
          recording={recording}
          busy={busy}
        />
        <main className="content" ref={content}>
          <TopBar page={info} elevated={elevated} busy={busy} onElevate={onElevate} headingRef={heading} />
          {shellLabel !== '' && (
            <div className="busy-banner">
              <span role="status">{shellLabel}… Please wait for the result.</span>
              <ProgressBar label={shellLabel} />
            </div>
          )}
          <div className="content-body">
            <ErrorBoundary key={page}>
              {brief && <ToolBrief brief={brief} />}
              {Page ? (
                <Suspense fallback={<p className="loading">Loading your tool…</p>}>
                  <PageView Page={Page} props={pageProps} />
                </Suspense>
              ) : (
                <Unavailable page={page} navigate={navigateFromPage} />
              )}
            </ErrorBoundary>
          </div>
        </main>
        <StatusRegion announcer={announcer} />
      </div>
      {queue.length > 0 && <ConfirmDialog request={queue[0]} onAnswer={(value) => answer(queue[0], value)} />}
    </ServicesContext.Provider>
  );
}
