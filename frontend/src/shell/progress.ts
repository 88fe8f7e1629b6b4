// The live output of a software update, as the shell keeps it for the whole session.

export const KeptLines = 121;

export interface UpdateProgress {
  lines: string[];
  current: string;
  stage: string;
}

export const NoProgress: UpdateProgress = { lines: [], current: '', stage: '' };

// Appends one "update:progress" event's line (keeping the last 121) and keeps its stage when it names one.
// Anything that is not an event record leaves the progress as it was.
export function addProgress(progress: UpdateProgress, event: unknown): UpdateProgress {
  if (typeof event !== 'object' || event === null) return progress;
  const { line, stage } = event as { line?: unknown; stage?: unknown };
  if (typeof line !== 'string') return progress;
  const lines = [...progress.lines, line];
  return {
    lines: lines.slice(Math.max(0, lines.length - KeptLines)),
    current: line,
    stage: typeof stage === 'string' && stage !== '' ? stage : progress.stage,
  };
}
