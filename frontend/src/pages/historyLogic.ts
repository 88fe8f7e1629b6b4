// What the History & recovery page computes from the records: the tool behind each action type, the
// filtered activity list, the clipboard export, the retention badge and the texts of the batch actions.
import { formatDate, formatSize, readTime } from '../format';
import type { ActionHistoryEntry, QuarantineBatchSummary, RestoreResult } from '../records';
import type { PageId } from '../shell/navigation';

const DayMs = 24 * 60 * 60 * 1000;

// Checked in this order because several types name more than one area: a registry clean of startup
// entries ("REGISTRY_STARTUP_CLEAN") belongs to Registry cleanup, not to Startup & background.
const RelatedPages: readonly (readonly [readonly string[], PageId])[] = [
  [['REGISTRY'], 'registry'],
  [['STARTUP', 'SERVICE', 'TASK'], 'startup'],
  [['SOFTWARE', 'UNINSTALL'], 'updates'],
  [['PRIVACY'], 'privacy'],
  [['RAM', 'GAMING', 'TIMER', 'GAME_DVR', 'MOUSE', 'MMCSS'], 'gaming'],
  [['POWER', 'NETWORK', 'TCP'], 'optimize'],
  [['BASELINE'], 'baseline'],
  [['STORAGE', 'EMPTY_DIR'], 'storage'],
  [['BELLMARK'], 'bellmark'],
];

// The tool where an action can be reviewed or undone, or null for actions that belong to no other page
// (cleanups, restores, leftover removal).
export function relatedPage(actionType: unknown): PageId | null {
  const type = text(actionType).toUpperCase();
  for (const [words, page] of RelatedPages) {
    if (words.some((word) => type.includes(word))) return page;
  }
  return null;
}

// "GAME_DVR_TOGGLE" reads "game dvr toggle".
export function typeWords(actionType: unknown): string {
  return text(actionType).toLowerCase().replaceAll('_', ' ');
}

export interface TypeOption {
  value: string;
  label: string;
}

export const AllTypes = 'all';

// "All activity types", then each action type the list holds, once, sorted.
export function typeOptions(entries: readonly ActionHistoryEntry[]): TypeOption[] {
  const types = [...new Set(entries.map((entry) => text(entry.actionType)))].filter((type) => type !== '');
  types.sort();
  return [
    { value: AllTypes, label: 'All activity types' },
    ...types.map((type) => ({ value: type, label: typeWords(type) })),
  ];
}

export interface HistoryFilter {
  type: string;
  // 0 lists every date; otherwise only entries from the last that many days.
  days: number;
  search: string;
}

export function filterHistory(
  entries: readonly ActionHistoryEntry[],
  filter: HistoryFilter,
  now: number,
): ActionHistoryEntry[] {
  const needle = filter.search.toLowerCase();
  const since = filter.days > 0 ? now - filter.days * DayMs : null;
  return entries.filter((entry) => {
    if (filter.type !== AllTypes && text(entry.actionType) !== filter.type) return false;
    if (since !== null) {
      // An entry without a readable time cannot be shown to fall inside the period.
      const time = readTime(text(entry.timestamp));
      if (time === null || time < since) return false;
    }
    if (needle === '') return true;
    const haystack = `${text(entry.summary)} ${text(entry.details)} ${text(entry.actionType)}`.toLowerCase();
    return haystack.includes(needle);
  });
}

export interface ExportedEntry {
  timestamp: string;
  actionType: string;
  summary: string;
  details?: string;
  batchId?: string;
}

export interface HistoryExport {
  exportedAt: string;
  scope: string;
  entries: ExportedEntry[];
}

// Paths and recovery ids can be private, so without the user's consent they are left out entirely
// rather than blanked.
export function buildExport(
  entries: readonly ActionHistoryEntry[],
  includeDetails: boolean,
  now: Date,
): HistoryExport {
  return {
    exportedAt: now.toISOString(),
    scope: 'Filtered local activity history',
    entries: entries.map((entry) => {
      const record: ExportedEntry = {
        timestamp: text(entry.timestamp),
        actionType: text(entry.actionType),
        summary: text(entry.summary),
      };
      if (includeDetails) {
        record.details = text(entry.details);
        record.batchId = text(entry.batchId);
      }
      return record;
    }),
  };
}

export function exportText(
  entries: readonly ActionHistoryEntry[],
  includeDetails: boolean,
  now: Date,
): string {
  return JSON.stringify(buildExport(entries, includeDetails, now), null, 2);
}

export function exportNotice(count: number, includeDetails: boolean): string {
  const tail = includeDetails ? ' Detailed paths may be included.' : ' Details and recovery IDs omitted.';
  return `Copied ${count} activity records.${tail}`;
}

// Retention is advisory: a batch past it is only flagged for the user, never removed. 0 turns it off.
export function pastRetention(createdAt: unknown, retentionDays: number, now: number): boolean {
  if (!(retentionDays > 0)) return false;
  const created = readTime(text(createdAt));
  if (created === null) return false;
  return now - created > retentionDays * DayMs;
}

export function purgeQuestion(batch: QuarantineBatchSummary, locale?: string): string {
  return (
    'Permanently delete this recovery batch?\n\n' +
    `${count(batch.fileCount)} files · ${formatSize(batch.totalBytes, locale)}\n` +
    `Created ${formatDate(batch.createdAt, locale)}\n\n` +
    'This cannot be undone. Files in this batch will no longer be recoverable through Kelmira.'
  );
}

export function restoreQuestion(batch: QuarantineBatchSummary, locale?: string): string {
  return (
    `Restore ${count(batch.fileCount)} files from ${formatDate(batch.createdAt, locale)}?\n\n` +
    'Files return to their original folders. Existing files will not be overwritten; any conflicts will be ' +
    'reported.'
  );
}

export function purgeNotice(bytes: unknown, locale?: string): string {
  return `Deleted recovery batch. ${formatSize(bytes, locale)} released from quarantine.`;
}

// Files that could not go back (a file of the same name was re-created, say) are named one per line
// with the back end's own sentence, so the user knows which copies are still held.
export function restoreNotice(result: Partial<RestoreResult> | null | undefined, locale?: string): string {
  const restored = `Restored ${count(result?.count)} files (${formatSize(result?.bytesRestored, locale)}).`;
  const errors = Array.isArray(result?.errors) ? result.errors.map(text) : [];
  return errors.length === 0 ? restored : `${restored}\nCould not restore:\n${errors.join('\n')}`;
}

export function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}
