// The Clean up space page's state and every change it goes through, as one reducer: the page's handlers
// only call the back end and report what came back, so each step can be tested without a browser.
import type { CleanupMode } from '../operations';
import type {
  CleanExecutionResult,
  CleanRule,
  CleanScanItem,
  CleanScanResult,
  CleanupPreferences,
  RecycleBinInfo,
} from '../records';
import type { Loaded } from '../shared/LoadState';
import { bytes, initialSelection, offeredRules } from './cleanupLogic';

export interface Preview {
  scannedAt: string;
  items: CleanScanItem[];
  blockedProcesses: string[];
}

export interface CleanupState {
  mode: CleanupMode;
  // The categories offered and the ones ticked, in the list's order.
  rules: CleanRule[];
  selection: string[];
  categories: Loaded;
  loadError: string;
  saveError: string;
  preview: Preview | null;
  // Paths of the preview's items chosen for removal.
  chosen: ReadonlySet<string>;
  filter: string;
  page: number;
  result: CleanExecutionResult | null;
  actionError: string;
  bin: RecycleBinInfo | null;
  binState: Loaded;
  binError: string;
  // Bumped whenever this page made or changed recovery batches, so the list below reads them again.
  recoveryKey: number;
}

export type CleanupEvent =
  | { type: 'loadStarted' }
  | {
      type: 'loaded';
      // Both are needed to offer the categories: without the saved choice a new tick would overwrite it.
      categories: { rules: CleanRule[] | null; preferences: CleanupPreferences } | { error: string };
      bin: { info: RecycleBinInfo } | { error: string };
    }
  | { type: 'selectionChanged'; ids: Iterable<string> }
  | { type: 'selectionSaved' }
  | { type: 'selectionNotSaved'; error: string }
  | { type: 'scanStarted' }
  | { type: 'scanned'; preview: CleanScanResult | null }
  | { type: 'actionFailed'; error: string }
  | { type: 'modeChanged'; mode: CleanupMode }
  | { type: 'itemsChosen'; chosen: ReadonlySet<string> }
  | { type: 'filterChanged'; filter: string }
  | { type: 'pageChanged'; page: number }
  | { type: 'cleaned'; result: CleanExecutionResult | null }
  | { type: 'previewDropped' }
  | { type: 'binEmptied'; info: RecycleBinInfo }
  | { type: 'binNotEmptied'; error: string };

// A preview handed over from Home opens for review with nothing ticked: the user chooses every file.
export function initialCleanupState(handedOver?: CleanScanResult | null): CleanupState {
  return {
    mode: 'permanent',
    rules: [],
    selection: [],
    categories: 'loading',
    loadError: '',
    saveError: '',
    preview: cleanPreview(handedOver),
    chosen: new Set(),
    filter: '',
    page: 0,
    result: null,
    actionError: '',
    bin: null,
    binState: 'loading',
    binError: '',
    recoveryKey: 0,
  };
}

const NoReview = { preview: null, chosen: new Set<string>(), filter: '', page: 0 };

export function cleanupReducer(state: CleanupState, event: CleanupEvent): CleanupState {
  switch (event.type) {
    case 'loadStarted':
      return {
        ...state,
        categories: 'loading',
        loadError: '',
        binState: state.bin ? state.binState : 'loading',
      };
    case 'loaded': {
      let next: CleanupState = state;
      if ('error' in event.categories) {
        next = {
          ...next,
          categories: 'failed',
          loadError: 'Could not load cleanup categories: ' + event.categories.error,
        };
      } else {
        const rules = offeredRules(Array.isArray(event.categories.rules) ? event.categories.rules : []);
        next = {
          ...next,
          categories: 'ready',
          rules,
          selection: initialSelection(rules, event.categories.preferences),
        };
      }
      if ('error' in event.bin)
        next = {
          ...next,
          binState: 'failed',
          binError: 'Could not read the Recycle Bin: ' + event.bin.error,
        };
      else next = { ...next, binState: 'ready', bin: cleanBin(event.bin.info), binError: '' };
      return next;
    }
    case 'selectionChanged': {
      const chosen = new Set(event.ids);
      return {
        ...state,
        selection: state.rules.filter((rule) => chosen.has(rule.id)).map((rule) => rule.id),
      };
    }
    case 'selectionSaved':
      return state.saveError === '' ? state : { ...state, saveError: '' };
    case 'selectionNotSaved':
      return { ...state, saveError: 'Selections could not be saved: ' + event.error };
    case 'scanStarted':
      return { ...state, result: null, actionError: '' };
    case 'scanned': {
      const preview = cleanPreview(event.preview) ?? { scannedAt: '', items: [], blockedProcesses: [] };
      // Files of categories without recovery support start unticked: deleting them is the user's choice.
      const chosen = new Set(preview.items.filter((item) => item.isQuarantinable).map((item) => item.path));
      return { ...state, preview, chosen, filter: '', page: 0 };
    }
    case 'actionFailed':
      return { ...state, actionError: event.error };
    case 'modeChanged':
      return { ...state, mode: event.mode };
    case 'itemsChosen':
      return { ...state, chosen: event.chosen };
    case 'filterChanged':
      return { ...state, filter: event.filter, page: 0 };
    case 'pageChanged':
      return { ...state, page: event.page };
    case 'cleaned':
      return {
        ...state,
        ...NoReview,
        actionError: '',
        result: cleanResult(event.result),
        recoveryKey: state.recoveryKey + 1,
      };
    case 'previewDropped':
      return { ...state, ...NoReview };
    case 'binEmptied':
      return { ...state, bin: cleanBin(event.info), binState: 'ready', binError: '' };
    case 'binNotEmptied':
      return { ...state, binError: 'Could not empty the Recycle Bin: ' + event.error };
  }
}

// Only items with a path can be chosen and sent back; everything else in the record is optional.
export function cleanPreview(value: CleanScanResult | null | undefined): Preview | null {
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
