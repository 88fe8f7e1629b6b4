// What the shell gives every page: the notice list, the confirmation queue, path and clipboard actions,
// and the properties each page receives.
import { createContext, useContext } from 'react';
import type { ActionHistoryEntry, AppSettings, CleanScanResult, QuarantineInfo } from '../records';
import type { PageId } from './navigation';
import { NoProgress, type UpdateProgress } from './progress';
import { StorageController } from './storageSession';
import { createStore, type Store } from './store';

export interface AskOptions {
  confirmLabel?: string;
  destructive?: boolean;
}

export interface ShellServices {
  // Adds a notice to the sidebar's list; its wording decides whether it shows as an error.
  notify(text: string): void;
  // Queues a confirmation; resolves true on confirm, false on Cancel or Escape.
  ask(text: string, options?: AskOptions): Promise<boolean>;
  // Opens a path in Explorer; a failure becomes a notice.
  openPath(path: string): Promise<void>;
  // Copies a path and says so in a notice.
  copyPath(path: string): Promise<void>;
  // Writes text to the clipboard; rejects with "Clipboard unavailable" when the clipboard refuses.
  copyText(text: string): Promise<void>;
  // Reads a result out to screen readers through the shell's status region, without moving focus.
  announce(text: string): void;
  // The shell's session data that only some pages read; each page subscribes with useStore.
  session: SessionData;
}

export interface SessionData {
  progress: Store<UpdateProgress>;
  quarantine: Store<QuarantineInfo | null>;
  recentHistory: Store<ActionHistoryEntry[]>;
  hardware: Store<Record<string, unknown> | null>;
  // The Explore storage page's scan and tools, which outlive the page.
  storage: StorageController;
}

export function createSessionData(hardware: Record<string, unknown> | null): SessionData {
  return {
    progress: createStore<UpdateProgress>(NoProgress),
    quarantine: createStore<QuarantineInfo | null>(null),
    recentHistory: createStore<ActionHistoryEntry[]>([]),
    hardware: createStore(hardware),
    storage: new StorageController(),
  };
}

const Missing: ShellServices = {
  notify: () => {},
  ask: () => Promise.resolve(false),
  openPath: () => Promise.resolve(),
  copyPath: () => Promise.resolve(),
  copyText: () => Promise.reject(new Error('Clipboard unavailable')),
  announce: () => {},
  session: createSessionData(null),
};

export const ServicesContext = createContext<ShellServices>(Missing);

export function useServices(): ShellServices {
  return useContext(ServicesContext);
}

// Results of Home's checks handed to the page that reviews them; each lasts one navigation.
export interface HandOff {
  initialPreview?: CleanScanResult;
  initialReport?: unknown;
  initialUpdates?: unknown;
  initialCheckedAt?: string;
}

// The properties the shell passes to every page; each page reads what it needs.
export interface PageProps {
  navigate(id: PageId): void;
  // The page runs an operation: navigation is disabled until it reports false.
  onBusy(flag: boolean): void;
  // Asks the shell to refresh its recording flag, quarantine info and recent history.
  onChanged(): void;
  // The page holds changes not yet saved or applied.
  onDirty(flag: boolean): void;
  onRecording(flag: boolean): void;
  recording: boolean;
  elevated: boolean;
  onElevate(): void;
  // The last settings read, or null when they could not be read.
  settings: AppSettings | null;
  settingsError: string;
  onSaved(settings: AppSettings): void;
  handOff: HandOff;
}
