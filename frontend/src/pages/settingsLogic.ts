// What the Settings page computes without the back end: the choices it offers, the unsaved-changes test,
// the check of a new protected folder, and the preference export that moves seven preferences between
// installations (building it, validating a pasted one and describing it for review).
import { errorText } from '../format';
import type { AppSettings } from '../records';

export interface AccentChoice {
  id: string;
  swatch: string;
  label: string;
}

// Five of the ten accents the back end accepts; the other five are aliases of these colours, so offering
// them would only show the same swatch twice.
export const AccentChoices: readonly AccentChoice[] = [
  { id: 'cyan', swatch: '#6dd6c8', label: 'Mint' },
  { id: 'violet', swatch: '#b5a4ff', label: 'Violet' },
  { id: 'emerald', swatch: '#7ccf9d', label: 'Green' },
  { id: 'amber', swatch: '#e9be70', label: 'Amber' },
  { id: 'rose', swatch: '#f59aa9', label: 'Rose' },
];

export interface Choice<T> {
  value: T;
  label: string;
}

export const ThemeChoices: readonly Choice<string>[] = [
  { value: 'oled', label: 'Midnight' },
  { value: 'charcoal', label: 'Charcoal' },
];

export const ThresholdChoices: readonly number[] = [70, 75, 80, 85, 90, 95];
// 0 means "no target": trimming goes through every selected app, so it is offered last.
export const TargetChoices: readonly number[] = [256, 512, 1024, 2048, 4096, 8192, 0];
export const RetentionChoices: readonly number[] = [0, 7, 14, 30, 60];

const DefaultThreshold = 85;
const DefaultTarget = 512;

// The back end stores a threshold of 0 as 85, so the page shows what will be kept.
export function shownThreshold(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value !== 0 ? value : DefaultThreshold;
}

export function shownTarget(value: unknown): number {
  return finiteOr(value, DefaultTarget);
}

function finiteOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

export function thresholdLabel(value: number): string {
  return `${value}% RAM in use`;
}

export function targetLabel(value: number): string {
  return value === 0 ? 'All selected apps' : `${value} MB`;
}

export function retentionLabel(value: number): string {
  return value === 0 ? 'No threshold' : `${value} days`;
}

// The back end accepts values the page does not offer (a threshold of 72, a review age of 90 days). Such a
// value is added to the choices in its place so the control shows what is saved instead of a wrong choice.
export function choicesWith(choices: readonly number[], current: unknown): number[] {
  if (typeof current !== 'number' || !Number.isFinite(current) || choices.includes(current)) {
    return [...choices];
  }
  const at = choices.findIndex((choice) => choice !== 0 && choice > current);
  const list = [...choices];
  list.splice(at < 0 ? list.length : at, 0, current);
  return list;
}

// The shell asks before leaving only when the draft differs from what is saved. Both come from the same
// record, so their keys are in the same order and their JSON texts compare equal when nothing changed.
export function isDirty(working: AppSettings | null, saved: AppSettings | null): boolean {
  if (working === null || saved === null) return false;
  return JSON.stringify(working) !== JSON.stringify(saved);
}

// A fresh record from the back end (the re-read on entering the page) replaces the draft, except for the
// preferences the user changed meanwhile: those keep the user's values on top of the fresh record.
export function rebaseDraft(
  draft: AppSettings | null,
  previous: AppSettings | null,
  fresh: AppSettings | null,
): AppSettings | null {
  if (fresh === null) return null;
  if (draft === null || previous === null) return draftOf(fresh);
  const next: AppSettings = { ...fresh };
  for (const key of Object.keys(draft)) {
    if (JSON.stringify(draft[key]) !== JSON.stringify(previous[key])) next[key] = draft[key];
  }
  return next;
}

// A copy the page can edit; lists are replaced, never changed in place, so a shallow copy is enough.
export function draftOf(settings: AppSettings | null): AppSettings | null {
  return settings === null ? null : { ...settings };
}

// What GetSettings answers is used only when it is a record.
export function settingsFrom(value: unknown): AppSettings {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new Error('no settings were returned');
  }
  return value as AppSettings;
}

export function folderList(settings: AppSettings | null): string[] {
  const list: unknown = settings?.protectedFolders;
  return Array.isArray(list) ? list.map((entry) => String(entry)) : [];
}

// The personal folders are always the first entries: the back end puts them there on every save.
export const PersonalFolderCount = 4;

export type FolderCheck =
  | { kind: 'empty' }
  | { kind: 'refused'; message: string }
  | { kind: 'add'; path: string };

const DrivePath = /^[A-Za-z]:\\/;
const SharePath = /^\\\\[^\\/]+\\[^\\/]+\\/;

// Compared without case and without trailing backslashes, as Windows resolves them to the same folder.
function folderKey(path: string): string {
  return path.trim().replace(/\\+$/, '').toLowerCase();
}

export function checkNewFolder(text: string, folders: readonly string[]): FolderCheck {
  const path = text.trim();
  if (path === '') return { kind: 'empty' };
  if (!DrivePath.test(path) && !SharePath.test(path)) {
    return { kind: 'refused', message: 'Enter a full folder path, such as D:\\Projects or a network share.' };
  }
  const key = folderKey(path);
  if (folders.some((folder) => folderKey(folder) === key)) {
    return { kind: 'refused', message: 'That folder is already in your protected list.' };
  }
  return { kind: 'add', path };
}

// The preference export.

export interface TransferPreferences {
  theme: string;
  accentColor: string;
  gameMemoryThreshold: number;
  memoryTargetMB: number;
  showHiddenFolders: boolean;
  showSystemFolders: boolean;
  quarantineRetentionDays: number;
}

export const TransferKind = 'KelmiraPreferences';
export const TransferFormat = 1;
export const MaxImportLength = 16384;

const RecordKeys = ['kind', 'format', 'preferences'];
const PreferenceKeys: readonly (keyof TransferPreferences)[] = [
  'theme',
  'accentColor',
  'gameMemoryThreshold',
  'memoryTargetMB',
  'showHiddenFolders',
  'showSystemFolders',
  'quarantineRetentionDays',
];

const ImportThemes = ['oled', 'charcoal'];
const ImportAccents = [
  'cyan',
  'violet',
  'purple',
  'emerald',
  'green',
  'amber',
  'orange',
  'rose',
  'red',
  'blue',
];
const ImportThresholds = [70, 75, 80, 85, 90, 95];
const ImportTargets = [0, 256, 512, 1024, 2048, 4096, 8192];
const ImportRetentions = [0, 7, 14, 30, 60];

// The offered value nearest to a saved one the page does not offer (a threshold of 72, a review age of 90
// days). 0 means "none" (no target, no review age), not a small number, so only 0 itself maps to it.
function nearestOffered(value: number, offered: readonly number[]): number {
  if (offered.includes(value)) return value;
  const candidates = offered.filter((choice) => choice !== 0);
  return candidates.reduce((best, choice) =>
    Math.abs(choice - value) < Math.abs(best - value) ? choice : best,
  );
}

// The seven preferences of saved settings, each as the import on another installation accepts it. A value
// missing from an old or hand-edited settings file takes its default, and one the back end accepts but
// the import does not (a threshold of 72) the nearest value the import knows, so the export always holds
// all seven keys and its own import never refuses it.
export function transferPreferences(settings: AppSettings): TransferPreferences {
  return {
    theme: ImportThemes.includes(settings.theme) ? settings.theme : 'oled',
    accentColor: ImportAccents.includes(settings.accentColor) ? settings.accentColor : 'cyan',
    gameMemoryThreshold: nearestOffered(shownThreshold(settings.gameMemoryThreshold), ImportThresholds),
    memoryTargetMB: nearestOffered(shownTarget(settings.memoryTargetMB), ImportTargets),
    showHiddenFolders: typeof settings.showHiddenFolders === 'boolean' ? settings.showHiddenFolders : true,
    showSystemFolders: typeof settings.showSystemFolders === 'boolean' ? settings.showSystemFolders : false,
    quarantineRetentionDays: nearestOffered(finiteOr(settings.quarantineRetentionDays, 14), ImportRetentions),
  };
}

// Paths, selections and automation stay out: they describe this PC, not the user's taste.
export function transferRecord(settings: AppSettings): string {
  return JSON.stringify(
    { kind: TransferKind, format: TransferFormat, preferences: transferPreferences(settings) },
    null,
    2,
  );
}

export type ImportResult = { ok: true; preferences: TransferPreferences } | { ok: false; error: string };

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function oneOf(value: unknown, allowed: readonly unknown[]): boolean {
  return allowed.includes(value);
}

// Pasted text is untrusted: only an exact export of this format is accepted, and every value must be one
// the page itself could have produced (or one of the accent aliases the back end accepts).
export function parseImport(text: string): ImportResult {
  const fail = (error: string): ImportResult => ({ ok: false, error });
  if (text.length > MaxImportLength) return fail('Preference text exceeds 16 KB.');
  let record: unknown;
  try {
    record = JSON.parse(text);
  } catch (error) {
    return fail(errorText(error));
  }
  if (
    !isObject(record) ||
    Object.keys(record).some((key) => !RecordKeys.includes(key)) ||
    record.kind !== TransferKind ||
    record.format !== TransferFormat
  ) {
    return fail('Use a Kelmira preference export in format 1.');
  }
  const values = record.preferences;
  if (
    !isObject(values) ||
    Object.keys(values).length !== PreferenceKeys.length ||
    !PreferenceKeys.every((key) => Object.hasOwn(values, key))
  ) {
    return fail('Only the seven supported preference fields can be imported.');
  }
  if (!oneOf(values.theme, ImportThemes) || !oneOf(values.accentColor, ImportAccents)) {
    return fail('Unsupported appearance preference.');
  }
  if (!oneOf(values.gameMemoryThreshold, ImportThresholds) || !oneOf(values.memoryTargetMB, ImportTargets)) {
    return fail('Unsupported RAM default.');
  }
  if (
    typeof values.showHiddenFolders !== 'boolean' ||
    typeof values.showSystemFolders !== 'boolean' ||
    !oneOf(values.quarantineRetentionDays, ImportRetentions)
  ) {
    return fail('Unsupported storage or recovery preference.');
  }
  return { ok: true, preferences: pickPreferences(values as unknown as TransferPreferences) };
}

// The accents the back end accepts beyond the five offered name the same colours.
const AccentAliases: Record<string, string> = {
  purple: 'violet',
  green: 'emerald',
  orange: 'amber',
  red: 'rose',
};

// Theme and accent as the page names them ("Midnight", "Mint"), not as the file stores them. An accepted
// accent the page does not offer ("blue") is named by its id.
export function themeName(theme: string): string {
  return ThemeChoices.find((choice) => choice.value === theme)?.label ?? theme;
}

export function accentName(accent: string): string {
  const id = AccentAliases[accent] ?? accent;
  const offered = AccentChoices.find((choice) => choice.id === id);
  return offered ? offered.label : accent.charAt(0).toUpperCase() + accent.slice(1);
}

// Two lines: appearance and RAM defaults, then storage visibility and the recovery review age.
export function importReview(preferences: TransferPreferences): [string, string] {
  const shown = (flag: boolean) => (flag ? 'shown' : 'hidden');
  const target = targetLabel(preferences.memoryTargetMB);
  const days = preferences.quarantineRetentionDays;
  const review = days === 0 ? 'no threshold' : `${days} days`;
  return [
    `${themeName(preferences.theme)} · ${accentName(preferences.accentColor)} · ` +
      `RAM threshold ${preferences.gameMemoryThreshold}% · target ${target}`,
    `Hidden folders: ${shown(preferences.showHiddenFolders)} · System folders: ` +
      `${shown(preferences.showSystemFolders)} · Recovery review: ${review}`,
  ];
}

// Only the seven values change; everything else in the draft (folders, launch switches) is kept.
export function applyImport(working: AppSettings, preferences: TransferPreferences): AppSettings {
  return { ...working, ...pickPreferences(preferences) };
}

function pickPreferences(values: TransferPreferences): TransferPreferences {
  return {
    theme: values.theme,
    accentColor: values.accentColor,
    gameMemoryThreshold: values.gameMemoryThreshold,
    memoryTargetMB: values.memoryTargetMB,
    showHiddenFolders: values.showHiddenFolders,
    showSystemFolders: values.showSystemFolders,
    quarantineRetentionDays: values.quarantineRetentionDays,
  };
}
