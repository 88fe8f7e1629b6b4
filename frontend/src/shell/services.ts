// What the shell gives every page: the notice list, the confirmation queue, path and clipboard actions,
// and the properties each page receives.
import { createContext, useContext } from 'react';
import type { AppSettings, CleanScanResult } from '../records';
import type { PageId } from './navigation';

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
}

const Missing: ShellServices = {
  notify: () => {},
  ask: () => Promise.resolve(false),
  openPath: () => Promise.resolve(),
  copyPath: () => Promise.resolve(),
  copyText: () => Promise.reject(new Error('Clipboard unavailable')),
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
