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

// A medium date with a short time, or "Date unavailable" for anything that is not a valid date.
export function formatDate(value: unknown, locale?: string, timeZone?: string): string {
  if (typeof value !== 'string' && typeof value !== 'number' && !(value instanceof Date))
    return 'Date unavailable';
  if (typeof value === 'string' && value.trim() === '') return 'Date unavailable';
  const date = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(date.getTime())) return 'Date unavailable';
  return new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short', timeZone }).format(date);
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
