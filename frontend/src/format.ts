// Size and date texts shared by every page, in the user's locale.

const Units = ['B', 'KB', 'MB', 'GB', 'TB', 'PB'];

// Whole powers of 1024, at most one decimal (none for bytes), capped at PB. Anything that is not a
// positive finite number reads "0 B".
export function formatSize(value: unknown, locale?: string): string {
  if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) return '0 B';
  let power = Math.floor(Math.log(value) / Math.log(1024));
  power = Math.min(Math.max(power, 0), Units.length - 1);
  const scaled = value / 1024 ** power;
  const digits = power === 0 ? 0 : 1;
  const text = new Intl.NumberFormat(locale, { maximumFractionDigits: digits, minimumFractionDigits: 0 }).format(
    scaled,
  );
  return `${text} ${Units[power]}`;
}

// The back end writes a time that was never set as the first instant of year 1.
const NeverSet = Date.parse('0001-01-01T00:00:00Z');

// The time a value names, in milliseconds, or null when it names none: not a date, or never set.
export function readTime(value: unknown): number | null {
  if (typeof value !== 'string' && typeof value !== 'number' && !(value instanceof Date)) return null;
  if (typeof value === 'string' && value.trim() === '') return null;
  const time = (value instanceof Date ? value : new Date(value)).getTime();
  return Number.isNaN(time) || time === NeverSet ? null : time;
}

// A medium date with a short time, or "Date unavailable" for anything that is not a valid date or was
// never set.
export function formatDate(value: unknown, locale?: string, timeZone?: string): string {
  const time = readTime(value);
  if (time === null) return 'Date unavailable';
  return new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short', timeZone }).format(time);
}

// "1 item" / "3 items".
export function plural(count: number, one: string, many: string): string {
  return count === 1 ? one : many;
}

// The message of anything a rejected call or a thrown value carries.
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message || String(error);
  return String(error);
}
