// The two snapshots the page keeps in the web view's local storage across starts. A missing or unreadable
// key gives no snapshot (or an empty list); a write that fails is ignored, since the snapshot is only a
// head start for the next launch.

export const CachedSpecsKey = 'kelmira_cached_specs';
export const CachedStartupKey = 'kelmira_cached_startup';

type Store = Pick<Storage, 'getItem' | 'setItem'>;

function defaultStore(): Store | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

function readJson(key: string, store: Store | undefined): unknown {
  try {
    const text = store?.getItem(key);
    return text == null ? undefined : JSON.parse(text);
  } catch {
    return undefined;
  }
}

export function readCachedSpecs(store: Store | undefined = defaultStore()): Record<string, unknown> | null {
  const value = readJson(CachedSpecsKey, store);
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : null;
}

export function readCachedStartup(store: Store | undefined = defaultStore()): unknown[] {
  const value = readJson(CachedStartupKey, store);
  return Array.isArray(value) ? value : [];
}

export function writeCached(key: string, value: unknown, store: Store | undefined = defaultStore()): void {
  try {
    store?.setItem(key, JSON.stringify(value));
  } catch {
    // Full or refused storage only costs the next launch its head start.
  }
}
