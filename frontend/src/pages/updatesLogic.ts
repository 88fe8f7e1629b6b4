// What the software-updates half of Apps & updates computes and says: which updates are ready, the view's
// search and filter, the questions asked before an update run and a pin change, the live output it keeps,
// and the lines a run's results read as.
import type { SoftwareUpdate, SoftwareUpdateResult } from '../records';

export type UpdateFilter = 'all' | 'ready' | 'attention';

// The live output keeps the newest lines only.
export const KeptOutputLines = 300;

// Per package of a run: its result, the error its call failed with, or that it never started.
export type RunOutcome =
  | { id: string; name: string; result: SoftwareUpdateResult }
  | { id: string; name: string; error: string }
  | { id: string; name: string; notStarted: true };

export const CoverageNote =
  'Checks apps matched by the WinGet community source. Microsoft Store apps, Windows updates, drivers and apps ' +
  'with unknown versions are not covered. Running-app detection is limited to recognized processes.';
export const CheckErrorNote =
  'The previous list may be out of date. Refresh successfully before selecting updates.';
export const HelpAddress = 'https://learn.microsoft.com/windows/package-manager/winget/troubleshooting';

export function isReady(update: SoftwareUpdate): boolean {
  return !update.isPinned && !update.isRunning && !update.isBlocked;
}

export function statusMark(update: SoftwareUpdate): string {
  if (update.isPinned) return 'Pinned';
  if (update.isBlocked) return 'Update separately';
  if (update.isRunning) return 'Close app first';
  return 'Ready';
}

// Why an update cannot be selected; empty for a ready one.
export function notReadyReason(update: SoftwareUpdate): string {
  if (update.isPinned) return 'Pinned apps are skipped. Unpin when you are ready.';
  if (update.isBlocked) return update.blockReason;
  if (update.isRunning) return `Close ${update.runningProcess || update.name} normally, then check for updates again.`;
  return '';
}

export function visibleUpdates(updates: readonly SoftwareUpdate[], search: string, filter: UpdateFilter): SoftwareUpdate[] {
  const needle = search.trim().toLowerCase();
  return updates.filter((update) => {
    if (filter === 'ready' && !isReady(update)) return false;
    if (filter === 'attention' && isReady(update)) return false;
    return (
      needle === '' ||
      String(update.name ?? '').toLowerCase().includes(needle) ||
      String(update.id ?? '').toLowerCase().includes(needle)
    );
  });
}

// The ready updates of a request, taken from the current list (a package pinned since it was selected
// drops out).
export function readyRequest(updates: readonly SoftwareUpdate[], ids: readonly string[]): SoftwareUpdate[] {
  const wanted = new Set(ids);
  return updates.filter((update) => wanted.has(update.id) && isReady(update));
}

export function updateQuestion(updates: readonly SoftwareUpdate[]): string {
  const lines = updates.map((update) => `${update.name}: ${update.currentVersion} → ${update.latestVersion}`);
  return (
    `Update ${updates.length} application${updates.length === 1 ? '' : 's'}?\n\n${lines.join('\n')}\n\n` +
    'Updates run one at a time using the WinGet community source. Save your work and keep Kelmira open. Some ' +
    'installers may show a Windows permission prompt. New license agreements are not accepted automatically.'
  );
}

export function pinQuestion(update: SoftwareUpdate): { text: string; confirmLabel: string } {
  if (update.isPinned)
    return { text: `Allow ${update.name} to appear as an eligible update again?`, confirmLabel: 'Unpin app' };
  return {
    text: `Pin ${update.name}?\n\nKelmira will skip it while pinned. This does not stop the application's own updater.`,
    confirmLabel: 'Pin app',
  };
}

export function stageLine(stage: string): string {
  switch (stage) {
    case 'done':
      return 'Installer reported completion; checking the result…';
    case 'error':
      return 'Installer reported an issue; waiting for its final result…';
    case 'verifying':
      return 'Verifying installed version…';
    case 'downloading':
      return 'Downloading…';
    case 'installing':
      return 'Installing…';
    default:
      return 'Working…';
  }
}

export function appendOutput(lines: readonly string[], line: string): string[] {
  const next = [...lines, line];
  return next.slice(Math.max(0, next.length - KeptOutputLines));
}

export function outcomeStatus(outcome: RunOutcome): string {
  if ('notStarted' in outcome) return 'Not started';
  if ('error' in outcome) return 'Needs attention';
  if (outcome.result.verified && outcome.result.success) return 'Version verified';
  if (outcome.result.success) return 'Completed · unverified';
  return 'Needs attention';
}

export function outcomeText(outcome: RunOutcome): string {
  if ('notStarted' in outcome) return 'Stopped before this application started.';
  if ('error' in outcome) return outcome.error;
  return outcome.result.message;
}

export function runSummary(queueLength: number, outcomes: readonly RunOutcome[]): string {
  const verified = outcomes.filter((o) => 'result' in o && o.result.verified && o.result.success).length;
  const review = outcomes.filter((o) => 'error' in o || ('result' in o && !o.result.verified)).length;
  return (
    `${outcomes.length} of ${queueLength} processed · ${verified} version changes verified · ${review} to review`
  );
}

export function emptyText(checkError: string, searching: boolean, checked: boolean): string {
  if (checkError !== '') return 'Update information unavailable';
  if (searching) return 'No updates match this view';
  if (checked) return 'No updates returned by this source';
  return 'No update check completed';
}
