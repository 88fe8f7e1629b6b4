// What the Explore storage page computes from the explorer's records: item types, the table's rows, the
// composition of a folder, the treemap's tiles and layout, and the tools block's texts.
import type { GrowthDelta, StorageItem, StorageSnapshot, StorageSnapshotSummary } from '../records';

export const FolderType = 'Folders';
export const NoExtension = 'No extension';

// "Folders" for a folder; for a file ".ext" in lower case, or "No extension".
export function itemType(item: Pick<StorageItem, 'isDir' | 'name'>): string {
  if (item.isDir) return FolderType;
  const dot = item.name.lastIndexOf('.');
  return dot >= 0 ? item.name.slice(dot).toLowerCase() : NoExtension;
}

export interface Filters {
  name: string;
  type: string; // '' for all
}

// Filters apply to files only; folders always stay.
export function passes(item: StorageItem, filters: Filters): boolean {
  if (item.isDir) return true;
  if (filters.name !== '' && !item.name.toLowerCase().includes(filters.name.toLowerCase())) return false;
  return filters.type === '' || itemType(item) === filters.type;
}

export type SortColumn = 'name' | 'size' | 'files' | 'modified';
export interface Sorting {
  column: SortColumn;
  descending: boolean;
}

export function compareItems(a: StorageItem, b: StorageItem, sorting: Sorting): number {
  let order = 0;
  switch (sorting.column) {
    case 'name':
      order = a.name.localeCompare(b.name);
      break;
    case 'size':
      order = a.sizeBytes - b.sizeBytes;
      break;
    case 'files':
      order = (a.isDir ? a.fileCount : 1) - (b.isDir ? b.fileCount : 1);
      break;
    case 'modified':
      order = a.lastModified < b.lastModified ? -1 : a.lastModified > b.lastModified ? 1 : 0;
      break;
  }
  if (sorting.descending) order = -order;
  if (order !== 0) return order;
  return a.path < b.path ? -1 : a.path > b.path ? 1 : 0;
}

// The next sorting after a click on a heading: the same column flips, another starts ascending for names
// and descending otherwise.
export function nextSorting(held: Sorting, column: SortColumn): Sorting {
  if (held.column === column) return { column, descending: !held.descending };
  return { column, descending: column !== 'name' };
}

export interface TreeRow {
  item: StorageItem;
  depth: number;
}

export type Loaded = ReadonlyMap<string, StorageItem>;

export function pathKey(path: string): string {
  return path.replace(/\//g, '\\').replace(/\\+$/, '').toLowerCase();
}

// The loaded copy of a folder when there is one (it carries children).
export function loadedOf(loaded: Loaded, item: StorageItem): StorageItem {
  return loaded.get(pathKey(item.path)) ?? item;
}

// The root at depth 0, then depth first the children of every expanded folder, sorted, one level deeper.
export function treeRows(
  root: StorageItem,
  loaded: Loaded,
  expanded: ReadonlySet<string>,
  filters: Filters,
  sorting: Sorting,
): TreeRow[] {
  const rows: TreeRow[] = [];
  const stack: TreeRow[] = [{ item: root, depth: 0 }];
  while (stack.length > 0) {
    const row = stack.pop()!;
    rows.push(row);
    if (!row.item.isDir || !expanded.has(pathKey(row.item.path))) continue;
    const children = (loadedOf(loaded, row.item).children ?? []).filter((child) => passes(child, filters));
    children.sort((a, b) => compareItems(a, b, sorting));
    for (let i = children.length - 1; i >= 0; i--) stack.push({ item: children[i], depth: row.depth + 1 });
  }
  return rows;
}

export function fileRows(folder: StorageItem | undefined, filters: Filters, sorting: Sorting): TreeRow[] {
  const files = (folder?.children ?? []).filter((child) => !child.isDir && passes(child, filters));
  files.sort((a, b) => compareItems(a, b, sorting));
  return files.map((item) => ({ item, depth: 0 }));
}

// The loaded folder that lists `path` among its children.
export function parentOf(loaded: Loaded, path: string): StorageItem | undefined {
  const key = pathKey(path);
  for (const folder of loaded.values()) {
    if ((folder.children ?? []).some((child) => pathKey(child.path) === key)) return folder;
  }
  return undefined;
}

// The chain of loaded folders from the root down to `current`.
export function breadcrumbs(loaded: Loaded, root: StorageItem, current: StorageItem): StorageItem[] {
  const chain: StorageItem[] = [current];
  let at = current;
  while (pathKey(at.path) !== pathKey(root.path)) {
    const parent = parentOf(loaded, at.path);
    if (!parent) break;
    chain.unshift(parent);
    at = parent;
  }
  return chain;
}

export interface TypeGroup {
  type: string;
  bytes: number;
  count: number;
  sample: StorageItem;
}

// The folder's immediate children grouped by type, largest sum first.
export function composition(folder: StorageItem | undefined): TypeGroup[] {
  const groups = new Map<string, TypeGroup>();
  for (const child of folder?.children ?? []) {
    const type = itemType(child);
    const group = groups.get(type);
    if (group) {
      group.bytes += child.sizeBytes;
      group.count += 1;
    } else {
      groups.set(type, { type, bytes: child.sizeBytes, count: 1, sample: child });
    }
  }
  return [...groups.values()].sort((a, b) => b.bytes - a.bytes || a.type.localeCompare(b.type));
}

export const Palette = ['#4f8cff', '#2bb673', '#f5a524', '#e5484d', '#8e6cf0', '#12a5b8', '#d6409f', '#7c8a99'];

// hash = hash × 31 + code, kept to 32 bits.
export function stringHash(text: string): number {
  let hash = 0;
  for (let i = 0; i < text.length; i++) hash = (Math.imul(hash, 31) + text.charCodeAt(i)) | 0;
  return hash >>> 0;
}

export function colourOf(item: StorageItem): string {
  return Palette[stringHash(item.isDir ? item.path : itemType(item)) % Palette.length];
}

export interface Tile {
  name: string;
  bytes: number;
  item: StorageItem | null; // null for the tile of the smaller items, which cannot be clicked
}

export const MaxTiles = 160;

export function treemapTiles(folder: StorageItem | undefined, filters: Filters): Tile[] {
  const items = (folder?.children ?? [])
    .filter((child) => child.sizeBytes > 0 && passes(child, filters))
    .sort((a, b) => b.sizeBytes - a.sizeBytes);
  const tiles: Tile[] = items.map((item) => ({ name: item.name, bytes: item.sizeBytes, item }));
  if (tiles.length <= MaxTiles) return tiles;
  const rest = tiles.slice(MaxTiles - 1);
  const kept = tiles.slice(0, MaxTiles - 1);
  kept.push({ name: `${rest.length} smaller items`, bytes: rest.reduce((sum, tile) => sum + tile.bytes, 0), item: null });
  return kept;
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}
export interface PlacedTile extends Rect {
  tile: Tile;
}

export const FieldWidth = 1000;
export const FieldHeight = 280;

// Recursive halving: a run of tiles up to half the total takes its share of the rectangle, cut across the
// longer side, and both runs are laid out the same way. Iterative, so any number of tiles is safe.
export function layoutTiles(tiles: readonly Tile[], field: Rect = { x: 0, y: 0, w: FieldWidth, h: FieldHeight }): PlacedTile[] {
  const placed: PlacedTile[] = [];
  const work: { from: number; to: number; rect: Rect }[] = [];
  if (tiles.length > 0) work.push({ from: 0, to: tiles.length, rect: field });
  while (work.length > 0) {
    const { from, to, rect } = work.pop()!;
    if (to - from === 1) {
      placed.push({ ...rect, tile: tiles[from] });
      continue;
    }
    let total = 0;
    for (let i = from; i < to; i++) total += tiles[i].bytes;
    let split = from;
    let sum = 0;
    while (split < to - 1 && (split === from || sum < total / 2)) {
      sum += tiles[split].bytes;
      split++;
    }
    const share = total > 0 ? sum / total : (split - from) / (to - from);
    let first: Rect;
    let second: Rect;
    if (rect.w >= rect.h) {
      const w = rect.w * share;
      first = { x: rect.x, y: rect.y, w, h: rect.h };
      second = { x: rect.x + w, y: rect.y, w: rect.w - w, h: rect.h };
    } else {
      const h = rect.h * share;
      first = { x: rect.x, y: rect.y, w: rect.w, h };
      second = { x: rect.x, y: rect.y + h, w: rect.w, h: rect.h - h };
    }
    work.push({ from: split, to, rect: second });
    work.push({ from, to: split, rect: first });
  }
  return placed;
}

export function tileAt(placed: readonly PlacedTile[], x: number, y: number): PlacedTile | undefined {
  return placed.find((p) => x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h);
}

export function showsLabel(rect: Rect): boolean {
  return rect.w > 85 && rect.h > 32;
}

// "0 B" for nothing; otherwise at most two decimals, trailing zeros dropped: 1536 gives "1.5 KB".
export function compactSize(bytes: number | null | undefined): string {
  if (!bytes || !Number.isFinite(bytes) || bytes <= 0) return '0 B';
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let power = Math.min(Math.floor(Math.log(bytes) / Math.log(1024)), units.length - 1);
  power = Math.max(power, 0);
  const value = Math.round((bytes / 1024 ** power) * 100) / 100;
  return `${value} ${units[power]}`;
}

export function sameRoot(a: string, b: string): boolean {
  return pathKey(a) === pathKey(b) || pathKey(a) + '\\' === pathKey(b) || pathKey(a) === pathKey(b) + '\\';
}

export function driveLabel(drive: StorageSnapshot, size: (bytes: number) => string): string {
  if (drive.totalBytes > 0) return `${drive.rootPath} · ${size(drive.freeBytes)} free of ${size(drive.totalBytes)}`;
  return drive.rootPath;
}

// After the list changes: a selection no longer listed falls back to the earliest (older) or latest (newer).
export function pickSnapshots(
  list: readonly StorageSnapshotSummary[],
  older: string,
  newer: string,
): { older: string; newer: string } {
  if (list.length < 2) return { older, newer };
  const ids = new Set(list.map((row) => row.id));
  return {
    older: ids.has(older) ? older : list[0].id,
    newer: ids.has(newer) ? newer : list[list.length - 1].id,
  };
}

const Marks: readonly [string, readonly string[]][] = [
  ['🎮', ['game', 'steam', 'riot', 'xbox', 'epic', 'battle.net', 'gog', 'ubisoft', 'origin', 'ea app']],
  ['📦', ['application', 'discord', 'spotify', 'chrome', 'edge', 'browser', 'slack', 'zoom', 'adobe', '7-zip']],
  ['🪟', ['operating system', 'windows', 'recycle', 'restore', 'recovery', 'system', 'user accounts']],
  ['🧹', ['cache', 'temp', 'dump', 'staging']],
  ['⚡', ['runtime', 'python', 'node', 'php', 'git', 'rust', 'docker', 'developer', 'workspace']],
  ['📁', ['download', 'desktop', 'document', 'picture', 'video', 'music']],
];

export function attributionMark(attribution: string): string {
  if (attribution === '') return 'Unclassified';
  const lower = attribution.toLowerCase();
  for (const [mark, words] of Marks) {
    if (words.some((word) => lower.includes(word))) return `${mark} ${attribution}`;
  }
  return attribution;
}

export function growthRowText(row: GrowthDelta): { delta: string; percent: string } {
  return { delta: `+${compactSize(row.deltaBytes)}`, percent: `+${row.percentageGrowth.toFixed(1)}%` };
}

export const LargestCategories = [
  'All Formats',
  'Game Asset',
  'Video / Media',
  'Disk Image / VM',
  'Archive',
  'Installer / Binary',
  'Database / Backup',
  'Other',
] as const;

export const CategoryMarks: Record<string, string> = {
  'Game Asset': '🎮 Game Asset',
  'Video / Media': '🎬 Media',
  'Disk Image / VM': '💿 Disk / VM',
  Archive: '📦 Archive',
  'Installer / Binary': '💾 Installer',
  'Database / Backup': '📝 Database',
};

export const MinimumChoices: readonly { mib: number; label: string }[] = [
  { mib: 20, label: '> 20 MB' },
  { mib: 50, label: '> 50 MB' },
  { mib: 100, label: '> 100 MB' },
  { mib: 500, label: '> 500 MB' },
  { mib: 1024, label: '> 1 GB' },
];

export function progressLine(
  progress: { files: number; folders: number; bytes: number; elapsedMs: number } | null,
  size: (bytes: number) => string,
  locale?: string,
): string {
  if (!progress) return 'Starting scan…';
  const count = new Intl.NumberFormat(locale);
  return `${count.format(progress.files)} files · ${count.format(progress.folders)} folders · ${size(progress.bytes)} measured · ${(progress.elapsedMs / 1000).toFixed(1)}s`;
}
