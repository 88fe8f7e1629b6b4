// What changed?: the texts and choices the page builds from saved baselines and a comparison, as pure
// functions.
import { formatDate, formatSize } from '../format';
import type { BaselineDelta, BaselineSnapshot } from '../records';

export const DefaultSnapshotName = 'My PC setup';
export const NoChangesText = 'No changes detected in this category.';
// A category whose list the snapshot could not read when it was saved: not compared, so not "no changes".
export const NotCapturedText = 'Not captured in this snapshot, so not compared.';
export const CopiedNotice = 'Comparison copied. Executable commands and paths are omitted.';

export interface Category {
  title: string;
  rows: string[];
  // The snapshot did not capture this category's list.
  notCaptured: boolean;
}

// The selection after the list was read: kept while still listed, otherwise the first, otherwise none.
export function keepSelection(list: readonly BaselineSnapshot[], selected: string): string {
  if (list.some((baseline) => baseline.id === selected)) return selected;
  return list[0]?.id ?? '';
}

// The name a save uses: the typed one trimmed, or the default when nothing is left.
export function snapshotName(typed: string): string {
  const trimmed = typed.trim();
  return trimmed === '' ? DefaultSnapshotName : trimmed;
}

export function countLine(count: number): string {
  return `${count} saved comparison ${count === 1 ? 'point' : 'points'}`;
}

export function optionText(baseline: BaselineSnapshot, locale?: string, timeZone?: string): string {
  return `${baseline.label} · ${formatDate(baseline.timestamp, locale, timeZone)}`;
}

// The five categories in the order the page shows them; null lists count as empty.
export function categories(delta: BaselineDelta): Category[] {
  const missing = new Set(delta.notCaptured ?? []);
  const apps = missing.has('installedApps');
  const startup = missing.has('startupEntries');
  return [
    {
      title: 'Apps installed',
      rows: (delta.appsInstalled ?? []).map((app) => `${app.name} · ${app.version}`),
      notCaptured: apps,
    },
    {
      title: 'Apps removed',
      rows: (delta.appsRemoved ?? []).map((app) => `${app.name} · ${app.version}`),
      notCaptured: apps,
    },
    {
      title: 'Apps updated',
      rows: (delta.appsUpdated ?? []).map((app) => `${app.name} · ${app.oldVersion} → ${app.newVersion}`),
      notCaptured: apps,
    },
    {
      title: 'Startup entries added',
      rows: (delta.newStartupItems ?? []).map((entry) => entry.name),
      notCaptured: startup,
    },
    {
      title: 'Startup entries removed',
      rows: (delta.removedStartup ?? []).map((entry) => entry.name),
      notCaptured: startup,
    },
  ];
}

// "C:\Games: +1.5 GB", with a true minus sign for a folder that shrank.
export function storageRows(delta: BaselineDelta, locale?: string): string[] {
  return (delta.storageGrowth ?? []).map((row) => {
    const sign = row.deltaBytes < 0 ? '−' : '+';
    return `${row.path}: ${sign}${formatSize(Math.abs(row.deltaBytes), locale)}`;
  });
}

// The comparison as plain text for the clipboard: names and versions only, never a command or a path.
export function comparisonText(delta: BaselineDelta, locale?: string, timeZone?: string): string {
  const parts = [
    'Kelmira configuration comparison',
    `Snapshot: ${delta.baselineLabel} · ${formatDate(delta.baselineDate, locale, timeZone)}`,
    `Compared: ${formatDate(delta.currentDate, locale, timeZone)}`,
    ...categories(delta).map((category) => {
      const rows = category.notCaptured
        ? NotCapturedText
        : category.rows.length > 0
          ? category.rows.join('\n')
          : 'None detected';
      return `${category.title}:\n${rows}`;
    }),
    'Changes are clues, not confirmed causes. This snapshot is not a system backup.',
  ];
  return parts.join('\n\n');
}
