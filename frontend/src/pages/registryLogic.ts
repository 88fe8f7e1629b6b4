// The Registry cleanup page's pure parts: which findings show, which may be selected, and the texts of its
// confirmations and read-outs.
import type { RegistryCareBackup, RegistryReviewEntry } from '../records';

export const Categories = [
  'Startup',
  'Application paths',
  'Uninstall icons',
  'Shared DLLs',
  'COM components',
  'Fonts',
] as const;

export type Finding = 'missing' | 'cleanable' | 'review' | 'present' | 'all' | 'selected';

export const Findings: readonly { id: Finding; label: string }[] = [
  { id: 'missing', label: 'Missing targets' },
  { id: 'cleanable', label: 'Eligible for cleanup' },
  { id: 'review', label: 'Needs investigation' },
  { id: 'present', label: 'Existing targets' },
  { id: 'all', label: 'All findings' },
  { id: 'selected', label: 'Selected references' },
];

export const AllCategories = 'All categories';
export const FindingsPageSize = 200;

export function eligible(entry: RegistryReviewEntry, elevated: boolean): boolean {
  return entry.cleanable && entry.status === 'missing' && (!entry.requiresElevation || elevated);
}

export function filterEntries(
  entries: readonly RegistryReviewEntry[],
  category: string,
  finding: Finding,
  search: string,
  selected: ReadonlySet<string>,
): RegistryReviewEntry[] {
  const needle = search.trim().toLowerCase();
  return entries.filter((entry) => {
    if (category !== AllCategories && entry.category !== category) return false;
    if (finding === 'selected' && !selected.has(entry.id)) return false;
    if (finding === 'cleanable' && !entry.cleanable) return false;
    if (finding !== 'all' && finding !== 'selected' && finding !== 'cleanable' && entry.status !== finding)
      return false;
    if (!needle) return true;
    return `${entry.name} ${entry.command} ${entry.target} ${entry.key}`.toLowerCase().includes(needle);
  });
}

export function categoryCounts(entries: readonly RegistryReviewEntry[], category: string) {
  const inCategory = entries.filter((entry) => entry.category === category);
  return { total: inCategory.length, missing: inCategory.filter((entry) => entry.status === 'missing').length };
}

export function valueNameText(name: string): string {
  return name === '' ? '(Default)' : name;
}

export function typeText(entry: RegistryReviewEntry): string {
  if (entry.valueType === 2) return 'Expandable string';
  if (entry.valueType === 1) return 'String';
  if (entry.valueType === 4) return `DWORD · original count ${entry.valueData}`;
  return 'Other / reference name';
}

function referenceLines(entry: RegistryReviewEntry): string {
  let text = `${entry.key}\nValue: ${valueNameText(entry.valueName)}\n${entry.command}`;
  if (entry.valueType === 4) text += `\nOriginal DWORD count: ${entry.valueData}`;
  return text;
}

export function cleanupConfirmText(selected: readonly RegistryReviewEntry[]): string {
  const count = selected.length;
  const parts: string[] = [`Clean ${count} selected missing-file references?`];
  parts.push(selected.slice(0, 20).map((entry) => `${entry.category} · ${entry.name}\n${referenceLines(entry)}`).join('\n\n'));
  if (count > 20)
    parts.push(
      `First 20 of ${count} selected values shown above. Review every selected value using the Selected references filter before confirming.`,
    );
  parts.push(
    'Selected categories: ' +
      Categories.map((category) => `${category}: ${selected.filter((entry) => entry.category === category).length}`).join(', '),
  );
  parts.push(
    'Only these individual values are removed. Kelmira saves their exact original type and data in local recovery records before removal. Application-path cleanup affects short-name launches; icon cleanup affects the app-list icon. Startup cleanup removes the sign-in command.',
  );
  parts.push(
    'COM cleanup removes only a missing InprocServer32 DLL path; the registration key stays. Shared DLL cleanup removes only the missing-file reference count. Font cleanup removes only an absolute missing-file registration. Machine-wide changes need administrator access. No files, whole keys or installer records are deleted. Targets and drives are checked again.',
  );
  return parts.join('\n\n');
}

export function restoreConfirmText(record: RegistryCareBackup): string {
  return (
    `Restore ${record.entry.name}?\n\n${referenceLines(record.entry)}\n\n` +
    'The original registry type and data will be restored. Existing replacement values are never overwritten. A restored startup command may run at sign-in.'
  );
}

export function recordStateText(state: string): string {
  if (state === 'prepared') return 'Backup saved · completion unconfirmed';
  if (state === 'restored') return 'Restored';
  return 'Cleaned · original retained';
}

export function findingText(status: string): string {
  if (status === 'missing') return 'File not found';
  if (status === 'present') return 'File exists';
  return 'Investigate';
}

export function actionText(entry: RegistryReviewEntry, elevated: boolean): string {
  if (entry.cleanable && entry.requiresElevation && !elevated) return 'Administrator needed';
  if (entry.cleanable) return 'Reviewable cleanup';
  return 'Investigation only';
}

export function progressTitle(running: boolean, stopped: boolean): string {
  if (running) return 'Cleaning selected references';
  return stopped ? 'Cleanup stopped' : 'Cleanup finished';
}

export function progressCounts(done: number, total: number, failed: number): string {
  return `${done - failed} cleaned · ${failed} failed · ${total - done} not processed. Original values remain available in recovery.`;
}
