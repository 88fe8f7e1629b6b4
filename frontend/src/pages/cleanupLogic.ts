// What the Clean up space page computes: the categories it offers and which start ticked, the presets,
// the totals and texts of a cleanup, and the filtered, paged review list.
import { formatSize, plural } from '../format';
import type { CleanupMode } from '../operations';
import { pageOf as pageRows, type RowPage } from '../shared/paging';
import type { CleanRule, CleanScanItem, CleanupPreferences } from '../records';

export type { CleanupMode } from '../operations';

export const PageSize = 50;

// Troubleshooting-only rules (the shader caches) are run from their own tools, and the recycle bin has
// its own strip with its own, more serious confirmation.
export function offeredRules(rules: readonly CleanRule[] | null | undefined): CleanRule[] {
  return (rules ?? []).filter((rule) => rule && !rule.isTroubleshootingOnly && rule.id !== 'recycle_bin');
}

const DefaultIds = new Set(['user_temp', 'chrome_cache', 'edge_cache', 'discord_cache']);

function isBrowserCache(id: string): boolean {
  return id.startsWith('browser_cache_') || id === 'chrome_cache' || id === 'edge_cache';
}

// A first start ticks only caches that rebuild themselves and can go to quarantine; crash dumps and
// Windows' own temp folder wait for the user to choose them.
export function defaultSelection(rules: readonly CleanRule[]): string[] {
  const chosen = (id: string) => DefaultIds.has(id) || id.startsWith('browser_cache_');
  return rules.filter((rule) => rule.supportsQuarantine && chosen(rule.id)).map((rule) => rule.id);
}

// The saved choice wins once the user has made one, even an empty one; ids of rules that are gone (a
// removed browser profile) are dropped so they are neither scanned nor counted. The selection is kept in
// the list's order, as every later change keeps it.
export function initialSelection(
  rules: readonly CleanRule[],
  preferences: CleanupPreferences | null | undefined,
): string[] {
  if (!preferences?.saved) return defaultSelection(rules);
  const saved = new Set(Array.isArray(preferences.ruleIDs) ? preferences.ruleIDs : []);
  return rules.filter((rule) => saved.has(rule.id)).map((rule) => rule.id);
}

export interface Preset {
  label: string;
  text: string;
  matches(id: string): boolean;
}

const TempOnly = (id: string) => id === 'user_temp';
const AppCaches = (id: string) => id === 'discord_cache' || id === 'spotify_cache';

export const Presets: readonly Preset[] = [
  { label: 'Temporary files', text: 'Your temporary folder only.', matches: TempOnly },
  {
    label: 'Browser caches',
    text: 'Cached content; keep logins, passwords and history.',
    matches: isBrowserCache,
  },
  { label: 'App caches', text: 'Re-downloadable media and cache files.', matches: AppCaches },
  {
    label: 'Routine care',
    text: 'User temp, browser and app caches; no shader caches or crash evidence.',
    matches: (id) => TempOnly(id) || isBrowserCache(id) || AppCaches(id),
  },
];

// A preset never picks a rule that cannot keep a recovery copy.
export function presetIds(preset: Preset, rules: readonly CleanRule[]): string[] {
  return rules.filter((rule) => rule.supportsQuarantine && preset.matches(rule.id)).map((rule) => rule.id);
}

export function presetPressed(ids: readonly string[], selection: readonly string[]): boolean {
  if (ids.length === 0) return false;
  const chosen = new Set(selection);
  return chosen.size === ids.length && ids.every((id) => chosen.has(id));
}

export function presetCountText(count: number): string {
  return `${count} ${plural(count, 'category', 'categories')}`;
}

export interface CleanupTotals {
  count: number;
  selectedBytes: number;
  // What stays recoverable: nothing in permanent mode.
  quarantineBytes: number;
  // What is gone for good: the items that cannot be quarantined, or everything in permanent mode.
  deletionBytes: number;
}

export function selectedItems(
  items: readonly CleanScanItem[],
  selected: ReadonlySet<string>,
): CleanScanItem[] {
  return items.filter((item) => selected.has(item.path));
}

export function cleanupTotals(
  items: readonly CleanScanItem[],
  selected: ReadonlySet<string>,
  mode: CleanupMode,
): CleanupTotals {
  const totals: CleanupTotals = { count: 0, selectedBytes: 0, quarantineBytes: 0, deletionBytes: 0 };
  for (const item of selectedItems(items, selected)) {
    const size = bytes(item.sizeBytes);
    totals.count += 1;
    totals.selectedBytes += size;
    if (mode === 'quarantine' && item.isQuarantinable) totals.quarantineBytes += size;
    else totals.deletionBytes += size;
  }
  return totals;
}

// What happens to one item in the chosen mode.
export function itemAction(item: CleanScanItem, mode: CleanupMode): string {
  return mode === 'quarantine' && item.isQuarantinable ? 'Quarantine' : 'Delete permanently';
}

export function selectedItemsText(count: number): string {
  return `${count} ${plural(count, 'selected item', 'selected items')}`;
}

export function executeLabel(mode: CleanupMode, count: number): string {
  return `${mode === 'permanent' ? 'Delete' : 'Clean'} ${selectedItemsText(count)}`;
}

export interface Confirmation {
  text: string;
  confirmLabel: string;
  destructive: boolean;
}

// The question names what cannot be undone; the confirm button only looks dangerous when something
// will in fact be deleted for good.
export function cleanupConfirmation(mode: CleanupMode, totals: CleanupTotals, locale?: string): Confirmation {
  const destructive = totals.deletionBytes > 0;
  const deletion = formatSize(totals.deletionBytes, locale);
  if (mode === 'permanent') {
    return {
      text:
        `Permanently delete ${selectedItemsText(totals.count)} (${deletion})?\n\n` +
        'These files will be fully removed, without going to quarantine or the Recycle Bin. Kelmira cannot ' +
        'restore them.\n\n' +
        'Protected and locked files are skipped. Actual space freed may be smaller than the preview.',
      confirmLabel: 'Delete permanently',
      destructive,
    };
  }
  return {
    text:
      `Clean ${selectedItemsText(totals.count)}?\n\n` +
      `${formatSize(totals.quarantineBytes, locale)} will move to quarantine and remain recoverable.\n` +
      `${deletion} will be deleted permanently.\n\n` +
      'Quarantined files still use disk space. Protected and locked files are skipped.',
    confirmLabel: 'Clean selected items',
    destructive,
  };
}

export function recycleBinQuestion(sizeBytes: unknown, locale?: string): string {
  return (
    'Permanently empty the Windows Recycle Bin on all drives?\n\n' +
    `${formatSize(sizeBytes, locale)} will be removed. This bypasses Kelmira quarantine and cannot be undone.`
  );
}

// The filter reads the path and the category together, so "discord" finds every Discord file. A field the
// back end left out reads as empty, never as the word "undefined" a search could match.
export function filterItems(items: readonly CleanScanItem[], filter: string): CleanScanItem[] {
  const needle = filter.toLowerCase();
  if (needle === '') return [...items];
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  return items.filter((item) => `${text(item.path)} ${text(item.ruleName)}`.toLowerCase().includes(needle));
}

// The review table's pages: 50 items each.
export function pageOf(
  items: readonly CleanScanItem[],
  page: number,
  size = PageSize,
): RowPage<CleanScanItem> {
  return pageRows(items, page, size);
}

export interface ResultSummary {
  heading: string;
  sentence: string;
}

export function resultSummary(result: {
  filesQuarantined?: number;
  filesDeleted?: number;
  errors?: readonly string[] | null;
}): ResultSummary {
  const issues = Array.isArray(result.errors) && result.errors.length > 0;
  let sentence = 'No files were deleted or moved. Review skipped items and any issues below.';
  if (bytes(result.filesQuarantined) > 0)
    sentence = 'Files held for recovery still use disk space. Review their batches below.';
  else if (bytes(result.filesDeleted) > 0)
    sentence = 'Deleted files were fully removed. No recovery copy was kept for those files.';
  return { heading: issues ? 'Cleanup finished with issues' : 'Cleanup finished', sentence };
}

// Sizes and counts from the back end are read defensively: anything that is not a number counts as 0.
export function bytes(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0;
}
