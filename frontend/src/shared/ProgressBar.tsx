// A progress bar: a share of the work when it is known, otherwise a moving stripe that says only "working".
export function ProgressBar({ label, value, max = 100 }: { label: string; value?: number; max?: number }) {
  const known = typeof value === 'number' && Number.isFinite(value) && max > 0;
  const share = known ? Math.min(Math.max(value / max, 0), 1) : 0;
  return (
    <div
      className={known ? 'progress' : 'progress progress-indeterminate'}
      role="progressbar"
      aria-label={label}
      aria-valuemin={known ? 0 : undefined}
      aria-valuemax={known ? max : undefined}
      aria-valuenow={known ? Math.round(share * max) : undefined}
    >
      <span className="progress-fill" style={known ? { width: `${share * 100}%` } : undefined} />
    </div>
  );
}
