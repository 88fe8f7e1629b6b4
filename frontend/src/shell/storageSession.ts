// The Explore storage page's scan and tools state, kept by the shell so a scan that runs on, its result and
// the finders' lists survive a visit to another page. The page reads it with useStore and acts through the
// controller; the controller's calls end in the store whether or not the page is still shown.
import { call } from '../bridge';
import { errorText } from '../format';
import type {
  DuplicateSearchResult,
  EmptyFolderInfo,
  GrowthDelta,
  LargestFileInfo,
  StorageItem,
  StorageScanProgress,
  StorageSnapshotSummary,
} from '../records';
import { createStore, type Store } from './store';

export interface StorageState {
  root: StorageItem | null;
  scope: string;
  scanning: boolean;
  stopping: boolean;
  scanError: string;
  progress: StorageScanProgress | null;
  snapshots: StorageSnapshotSummary[];
  older: string;
  newer: string;
  growth: GrowthDelta[] | null;
  label: string;
  largest: { open: boolean; running: boolean; rows: LargestFileInfo[]; minimum: number; category: string };
  duplicates: { open: boolean; running: boolean; result: DuplicateSearchResult | null };
  empty: { open: boolean; running: boolean; rows: EmptyFolderInfo[]; removing: string };
}

export const InitialStorage: StorageState = {
  root: null,
  scope: 'C:\\',
  scanning: false,
  stopping: false,
  scanError: '',
  progress: null,
  snapshots: [],
  older: '',
  newer: '',
  growth: null,
  label: '',
  largest: { open: false, running: false, rows: [], minimum: 50, category: 'All Formats' },
  duplicates: { open: false, running: false, result: null },
  empty: { open: false, running: false, rows: [], removing: '' },
};

// How soon the running scan's figures are asked for again after each answer.
export const PollVisibleMs = 350;
export const PollHiddenMs = 2000;

type Caller = typeof call;

export class StorageController {
  readonly store: Store<StorageState>;
  private readonly call: Caller;
  private scanToken = 0;

  constructor(caller: Caller = call) {
    this.store = createStore<StorageState>(InitialStorage);
    this.call = caller;
  }

  private update(change: Partial<StorageState> | ((held: StorageState) => Partial<StorageState>)) {
    this.store.set((held) => ({ ...held, ...(typeof change === 'function' ? change(held) : change) }));
  }

  async scan(path: string): Promise<void> {
    if (this.store.get().scanning) return;
    const token = ++this.scanToken;
    this.update({ scanning: true, stopping: false, scanError: '', progress: null });
    void this.poll(token);
    try {
      const root = await this.call('ScanStorageExplorer', path);
      this.update({ root, scope: root.path });
      await this.loadSnapshots();
    } catch (error) {
      this.update({
        scanError: `Storage scan failed: ${errorText(error)}. Previous results, if any, remain visible.`,
      });
    } finally {
      this.update({ scanning: false, stopping: false });
    }
  }

  private async poll(token: number): Promise<void> {
    while (token === this.scanToken && this.store.get().scanning) {
      try {
        const progress = await this.call('GetStorageScanProgress');
        if (token !== this.scanToken || !this.store.get().scanning) return;
        this.update({ progress });
      } catch {
        // The next answer may come through; the scan's own answer decides the outcome.
      }
      const hidden = typeof document !== 'undefined' && document.visibilityState === 'hidden';
      await new Promise((resolve) => setTimeout(resolve, hidden ? PollHiddenMs : PollVisibleMs));
    }
  }

  async stop(notify: (text: string) => void): Promise<void> {
    this.update({ stopping: true });
    try {
      await this.call('CancelStorageScan');
    } catch (error) {
      notify(errorText(error));
      this.update({ stopping: false });
    }
  }

  async loadSnapshots(): Promise<void> {
    try {
      const list = (await this.call('ListStorageSnapshots')) ?? [];
      this.update((held) => {
        if (list.length < 2) return { snapshots: list };
        const ids = new Set(list.map((row) => row.id));
        return {
          snapshots: list,
          older: ids.has(held.older) ? held.older : list[0].id,
          newer: ids.has(held.newer) ? held.newer : list[list.length - 1].id,
        };
      });
    } catch {
      // The list stays as it was; the next scan or checkpoint reads it again.
    }
  }

  setLabel(label: string) {
    this.update({ label });
  }
  choose(which: 'older' | 'newer', id: string) {
    this.update(which === 'older' ? { older: id } : { newer: id });
  }

  async saveCheckpoint(notify: (text: string) => void): Promise<void> {
    const state = this.store.get();
    const label = state.label.trim() || `Drive Scan - ${new Date().toLocaleDateString()}`;
    try {
      await this.call('SaveStorageSnapshot', label, state.scope);
      this.update({ label: '' });
      notify(`Storage snapshot '${label}' saved.`);
      await this.loadSnapshots();
    } catch (error) {
      notify(`Failed saving storage snapshot: ${errorText(error)}`);
    }
  }

  async compare(notify: (text: string) => void): Promise<void> {
    const { older, newer } = this.store.get();
    try {
      const growth = (await this.call('CompareStorageGrowth', older, newer)) ?? [];
      this.update({ growth });
    } catch (error) {
      notify(`Growth comparison failed: ${errorText(error)}`);
    }
  }

  async findLargest(notify: (text: string) => void, minimum?: number): Promise<void> {
    const held = this.store.get();
    const chosen = minimum ?? held.largest.minimum;
    this.update({ largest: { ...held.largest, open: true, running: true, minimum: chosen } });
    try {
      const rows = (await this.call('FindLargestFiles', held.scope, chosen, 60)) ?? [];
      this.update((now) => ({ largest: { ...now.largest, rows } }));
    } catch (error) {
      notify(`Error discovering large files: ${errorText(error)}`);
    } finally {
      this.update((now) => ({ largest: { ...now.largest, running: false } }));
    }
  }

  setCategory(category: string) {
    this.update((held) => ({ largest: { ...held.largest, category } }));
  }

  async findDuplicates(notify: (text: string) => void): Promise<void> {
    const held = this.store.get();
    this.update({ duplicates: { ...held.duplicates, open: true, running: true } });
    try {
      const result = await this.call('FindDuplicateCandidates', held.scope, 10);
      this.update((now) => ({ duplicates: { ...now.duplicates, result } }));
    } catch (error) {
      notify(`Error discovering duplicates: ${errorText(error)}`);
    } finally {
      this.update((now) => ({ duplicates: { ...now.duplicates, running: false } }));
    }
  }

  async findEmpty(notify: (text: string) => void): Promise<void> {
    const held = this.store.get();
    this.update({ empty: { ...held.empty, open: true, running: true } });
    try {
      const rows = (await this.call('FindEmptyDirectories', held.scope, 100)) ?? [];
      this.update((now) => ({ empty: { ...now.empty, rows } }));
    } catch (error) {
      notify(`Error discovering empty folders: ${errorText(error)}`);
    } finally {
      this.update((now) => ({ empty: { ...now.empty, running: false } }));
    }
  }

  async removeEmpty(path: string, notify: (text: string) => void): Promise<void> {
    this.update((held) => ({ empty: { ...held.empty, removing: path } }));
    try {
      await this.call('RemoveEmptyDirectory', path);
      this.update((held) => ({ empty: { ...held.empty, rows: held.empty.rows.filter((row) => row.path !== path) } }));
    } catch (error) {
      notify(`Failed to remove empty folder: ${errorText(error)}`);
    } finally {
      this.update((held) => ({ empty: { ...held.empty, removing: '' } }));
    }
  }

  close(panel: 'largest' | 'duplicates' | 'empty') {
    this.update((held) => ({ [panel]: { ...held[panel], open: false } }) as Partial<StorageState>);
  }
}
