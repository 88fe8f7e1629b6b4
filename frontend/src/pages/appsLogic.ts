// What the installed-apps half of Apps & updates computes and says: the list's search and sort, the
// questions asked before an uninstaller opens and before leftovers go, and the lines a removal's result
// reads as.
import { formatSize } from '../format';
import type { AppLeftoverFolder, InstalledApp, SoftwareCleanupResult, SoftwareLeftoverReview } from '../records';

export type AppSort = 'name' | 'size';
export type RemovalMethod = 'recovery' | 'permanent';

export const UninstallLaunchedStatus =
  'Uninstaller launched. Complete its prompts, then verify removal below. Launching it does not confirm removal.';
export const VerifiedStatus =
  'The app no longer appears in the desktop-app registry. Review any matching data folders below.';

// Apps whose name or publisher holds the search text (ignoring case), by name in locale order or by the
// registered size, largest first.
export function visibleApps(apps: readonly InstalledApp[], search: string, sort: AppSort): InstalledApp[] {
  const needle = search.trim().toLowerCase();
  const matching = apps.filter(
    (app) =>
      needle === '' ||
      String(app.name ?? '').toLowerCase().includes(needle) ||
      String(app.publisher ?? '').toLowerCase().includes(needle),
  );
  return matching.sort((a, b) =>
    sort === 'size'
      ? (b.estimatedSizeKb ?? 0) - (a.estimatedSizeKb ?? 0)
      : String(a.name ?? '').localeCompare(String(b.name ?? '')),
  );
}

// The same application: the page keeps its selection by name and publisher across a refresh.
export function sameApp(a: InstalledApp | null, b: InstalledApp | null): boolean {
  return a !== null && b !== null && a.name === b.name && a.publisher === b.publisher;
}

export function appSummary(app: InstalledApp): string {
  return `${app.publisher || 'Publisher not provided'} · ${app.version || 'Version not provided'}`;
}

export function uninstallQuestion(app: InstalledApp): string {
  return (
    `Open the registered uninstaller for ${app.name}?\n\n` +
    'Save your work and close this app first. Follow the vendor\'s prompts. When it finishes, return here to ' +
    'verify removal and review leftover data. Kelmira does not silently accept licence agreements or remove ' +
    'leftovers automatically.'
  );
}

export function selectedBytes(review: SoftwareLeftoverReview | null, selected: ReadonlySet<string>): number {
  return (review?.folders ?? [])
    .filter((folder) => selected.has(folder.path))
    .reduce((sum, folder) => sum + (folder.sizeBytes ?? 0), 0);
}

export function removalQuestion(
  method: RemovalMethod,
  paths: readonly string[],
): { text: string; confirmLabel: string; destructive: boolean } {
  const permanent = method === 'permanent';
  const words = permanent ? 'Permanently delete' : 'Move to recovery';
  return {
    text:
      `${words} ${paths.length} selected leftover folders?\n\n${paths.join('\n')}\n\n` +
      'These may contain settings, accounts or saved data. Folder-name matching does not prove exclusive ' +
      'ownership. ' +
      (permanent
        ? 'This cannot be undone in Kelmira.'
        : 'Files can be restored in History & recovery; this does not immediately free space on the same drive.'),
    confirmLabel: words,
    destructive: permanent,
  };
}

export function removalSummary(result: SoftwareCleanupResult): string {
  const how = result.batchId ? 'moved to recovery' : 'permanently removed';
  return `${result.removedFiles} files ${how} · ${formatSize(result.bytes)}`;
}

export function removalFootnote(result: SoftwareCleanupResult): string {
  return (
    (result.batchId ? 'Recovery is available in History & recovery.' : 'Permanent deletion has no Kelmira undo.') +
    ' Other shared or unmatched data may remain.'
  );
}

export function folderDetail(folder: AppLeftoverFolder): string {
  return `${formatSize(folder.sizeBytes)} · ${folder.locationType}`;
}
