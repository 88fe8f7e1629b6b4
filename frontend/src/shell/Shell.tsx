// The application frame: navigation, top bar, tool brief, notices, confirmations, busy and recording
// state, theme and accent, and the data the shell loads once and keeps for every page.
import {
  Suspense,
  lazy,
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
import type { ActionHistoryEntry, AppSettings, QuarantineInfo } from '../records';
import { applyAppearance } from './appearance';
import { writeClipboard } from './clipboard';
import { ConfirmDialog, type ConfirmRequest } from './ConfirmDialog';
import { ErrorBoundary } from './ErrorBoundary';
import { Briefs, pageInfo, type PageId } from './navigation';
import { addNotice, type Notice } from './notices';
import { addProgress, NoProgress, type UpdateProgress } from './progress';
import { ServicesContext, type AskOptions, type HandOff, type PageProps, type ShellServices } from './services';
import { Sidebar } from './Sidebar';
import { CachedSpecsKey, readCachedSpecs, writeCached } from './storage';
import { ToolBrief } from './ToolBrief';
import { TopBar } from './TopBar';
import { Unavailable } from './Unavailable';

// Pages are loaded when first opened; the rest of this version's tools show the unavailable notice.
const Loaders: Partial<Record<PageId, LazyExoticComponent<ComponentType<PageProps>>>> = {
  cleanup: lazy(() => import('../pages/CleanupPage')),
  history: lazy(() => import('../pages/HistoryPage')),
  settings: lazy(() => import('../pages/SettingsPage')),
};

const RecordingPollMs = 2000;

type DirtyPage = 'settings' | 'gaming' | 'privacy';

const DiscardQuestions: Record<DirtyPage, string> = {
  settings: 'Discard your unsaved preferences?',
  gaming: 'Discard the Windows feature changes you have not applied?',
  privacy: 'Discard the Windows feature changes you have not applied?',
};

function isDirtyPage(id: PageId): id is DirtyPage {
  return id === 'settings' || id === 'gaming' || id === 'privacy';
}

export function Shell() {
  const [page, setPage] = useState<PageId>('overview');
  const [search, setSearch] = useState('');
  const [busyLabel, setBusyLabel] = useState('');
  const [pageBusy, setPageBusy] = useState(false);
  const [recording, setRecording] = useState(false);
  const [settings, setSettings] = useState<AppSettings | null>(null);
  const [settingsError, setSettingsError] = useState('');
  const [elevated, setElevated] = useState(false);
  const [, setQuarantine] = useState<QuarantineInfo | null>(null);
  const [, setRecentHistory] = useState<ActionHistoryEntry[]>([]);
  const [hardware, setHardware] = useState<Record<string, unknown> | null>(() => readCachedSpecs());
  const [, setHardwareError] = useState('');
  const [, setStartupUpdates] = useState<{ updates: unknown; checkedAt: string } | null>(null);
  const [handOff, setHandOff] = useState<HandOff>({});
  const [dirty, setDirty] = useState<Record<DirtyPage, boolean>>({ settings: false, gaming: false, privacy: false });
  const [, setProgress] = useState<UpdateProgress>(NoProgress);
  const [notices, setNotices] = useState<Notice[]>([]);
  const [queue, setQueue] = useState<ConfirmRequest[]>([]);

  const nextId = useRef(1);
  const busyRef = useRef(false);
  const shellActionRef = useRef(false);
  const updatesCheckedRef = useRef(false);
  // The snapshot cached by the last launch counts as held: entering Your hardware does not read it again.
  const hardwareHeldRef = useRef(hardware !== null);
  const pageRef = useRef(page);
  pageRef.current = page;
  const dirtyRef = useRef(dirty);
  dirtyRef.current = dirty;
  const busy = busyLabel !== '' || pageBusy;
  busyRef.current = busy;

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
    }),
    [notify, ask],
  );

  // Step 1 of the start, and what a page's onChanged asks for: each read in turn, a failure ending the
  // refresh there with earlier values kept.
  const refreshShellData = useCallback(async () => {
    try {
      setRecording((await call<boolean>('IsBellmarkRecording')) === true);
      setQuarantine(await call<QuarantineInfo>('GetQuarantineInfo'));
      const history = await call<ActionHistoryEntry[] | null>('GetActionHistory');
      setRecentHistory(Array.isArray(history) ? history : []);
    } catch (error) {
      console.warn('shell refresh stopped:', errorText(error));
    }
  }, []);

  const readSettingsAndElevation = useCallback(async () => {
    const [read, elevation] = await Promise.allSettled([
      call<AppSettings>('GetSettings'),
      call<boolean>('IsProcessElevated'),
    ]);
    if (read.status === 'fulfilled') {
      setSettings(read.value);
      setSettingsError('');
    } else {
      const text = errorText(read.reason);
      setSettings(null);
      setSettingsError(text);
      notify(`Could not read app preferences: ${text}`);
    }
    setElevated(elevation.status === 'fulfilled' && elevation.value === true);
    if (read.status === 'fulfilled' && read.value?.checkForUpdatesOnStartup && !updatesCheckedRef.current) {
      updatesCheckedRef.current = true;
      try {
        const updates = await call<unknown>('GetAvailableSoftwareUpdates');
        setStartupUpdates({ updates, checkedAt: new Date().toISOString() });
      } catch (error) {
        console.warn('start-up update check failed:', errorText(error));
      }
    }
  }, [notify]);

  const readHardware = useCallback(async () => {
    try {
      const specs = await call<Record<string, unknown>>('GetSystemSpecs');
      hardwareHeldRef.current = true;
      setHardware(specs);
      setHardwareError('');
      writeCached(CachedSpecsKey, specs);
    } catch (error) {
      setHardwareError(`Could not refresh hardware: ${errorText(error)}`);
    }
  }, []);

  // The start, once.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void refreshShellData();
    void readSettingsAndElevation();
    void readHardware();
  }, [refreshShellData, readSettingsAndElevation, readHardware]);

  useEffect(() => on('update:progress', (event) => setProgress((held) => addProgress(held, event))), []);

  // While a capture records, ask every 2 s until it reports done.
  useEffect(() => {
    if (!recording) return;
    const timer = window.setInterval(async () => {
      try {
        if ((await call<boolean>('IsBellmarkRecording')) !== true) setRecording(false);
      } catch (error) {
        console.warn('recording poll failed:', errorText(error));
      }
    }, RecordingPollMs);
    return () => window.clearInterval(timer);
  }, [recording]);

  useEffect(() => {
    applyAppearance(document.documentElement, settings);
  }, [settings]);

  // The shell's own actions: one at a time, labelled while they run, a failure told as a notice.
  const runBusy = useCallback(
    async (label: string, action: () => Promise<unknown>, failure = `${label} failed: `) => {
      if (shellActionRef.current) return;
      shellActionRef.current = true;
      setBusyLabel(label);
      try {
        await action();
      } catch (error) {
        notify(failure + errorText(error));
      } finally {
        shellActionRef.current = false;
        setBusyLabel('');
      }
    },
    [notify],
  );

  const elevate = useCallback(() => {
    if (busyRef.current) return;
    void runBusy(
      'Requesting administrator access',
      () => call('RestartAsAdmin'),
      'Could not request Administrator restart: ',
    );
  }, [runBusy]);

  const enter = useCallback(
    (id: PageId) => {
      if (id === 'settings') void readSettingsAndElevation();
      if (id === 'specs' && !hardwareHeldRef.current) void readHardware();
    },
    [readSettingsAndElevation, readHardware],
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
      if (isDirtyPage(from) && dirtyRef.current[from]) {
        if (!(await ask(DiscardQuestions[from]))) return;
        setDirty((flags) => ({ ...flags, [from]: false }));
      }
      if (busyRef.current) return;
      if (from !== 'overview') setHandOff({});
      setSearch('');
      setPage(id);
      enter(id);
    },
    [ask, enter],
  );

  const onDirty = useCallback((flag: boolean) => {
    const current = pageRef.current;
    if (!isDirtyPage(current)) return;
    setDirty((flags) => (flags[current] === flag ? flags : { ...flags, [current]: flag }));
  }, []);

  const onSaved = useCallback((saved: AppSettings) => {
    setSettings(saved);
    setSettingsError('');
  }, []);

  const pageProps: PageProps = {
    navigate: (id) => void navigate(id),
    onBusy: setPageBusy,
    onChanged: () => void refreshShellData(),
    onDirty,
    onRecording: setRecording,
    recording,
    elevated,
    onElevate: elevate,
    settings,
    settingsError,
    onSaved,
    handOff,
  };

  const info = pageInfo(page);
  const Page = Loaders[page];
  const brief = page === 'overview' ? undefined : Briefs[page];

  return (
    <ServicesContext.Provider value={services}>
      <div className="shell" aria-busy={busy}>
        <Sidebar
          current={page}
          search={search}
          onSearch={setSearch}
          onChoose={(id) => void navigate(id)}
          navigationDisabled={busy}
          notices={notices}
          onDismiss={(id) => setNotices((list) => list.filter((notice) => notice.id !== id))}
          recording={recording}
          busy={busy}
        />
        <main className="content">
          <TopBar page={info} elevated={elevated} busy={busy} onElevate={elevate} />
          {busyLabel !== '' && (
            <div className="busy-banner" role="status">
              {busyLabel}… Please wait for the result.
            </div>
          )}
          <div className="content-body">
            <ErrorBoundary key={page}>
              {brief && <ToolBrief brief={brief} />}
              {Page ? (
                <Suspense fallback={<p className="loading">Loading your tool…</p>}>
                  <Page {...pageProps} />
                </Suspense>
              ) : (
                <Unavailable page={page} navigate={(id) => void navigate(id)} />
              )}
            </ErrorBoundary>
          </div>
        </main>
      </div>
      {queue.length > 0 && <ConfirmDialog request={queue[0]} onAnswer={(value) => answer(queue[0], value)} />}
    </ServicesContext.Provider>
  );
}
