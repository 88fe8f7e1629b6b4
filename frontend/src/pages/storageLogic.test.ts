import { describe, expect, it } from 'vitest';
import type { StorageItem } from '../records';
import {
  attributionMark,
  compactSize,
  composition,
  itemType,
  layoutTiles,
  nextSorting,
  pathKey,
  pickSnapshots,
  treeRows,
  treemapTiles,
} from './storageLogic';

function item(path: string, sizeBytes: number, isDir = false, children?: StorageItem[]): StorageItem {
  const name = path.slice(path.lastIndexOf('\\') + 1);
  return {
    skippedItems: 0,
    path,
    name,
    sizeBytes,
    isDir,
    isHidden: false,
    isSystem: false,
    isReparse: false,
    fileCount: isDir ? 0 : 1,
    dirCount: 0,
    lastModified: '2026-01-01T00:00:00Z',
    children,
  };
}

describe('item types', () => {
  it.each([
    [item('C:\\a\\Movie.MKV', 1), '.mkv'],
    [item('C:\\a\\README', 1), 'No extension'],
    [item('C:\\a\\folder.d', 0, true), 'Folders'],
  ])('%#', (entry, type) => expect(itemType(entry)).toBe(type));
});

describe('treemap', () => {
  it('keeps 159 tiles and one of the smaller items when there are 400', () => {
    const children = Array.from({ length: 400 }, (_, i) => item(`C:\\f\\file${i}.bin`, 1000 - i));
    const tiles = treemapTiles(item('C:\\f', 0, true, children), { name: '', type: '' });
    expect(tiles).toHaveLength(160);
    expect(tiles[159].name).toBe('241 smaller items');
    expect(tiles[159].item).toBeNull();
  });

  it('fills the field exactly, each tile in proportion to its bytes', () => {
    const tiles = [30, 20, 10, 5, 5].map((bytes, i) => ({ name: `t${i}`, bytes, item: null }));
    const placed = layoutTiles(tiles);
    const area = placed.reduce((sum, p) => sum + p.w * p.h, 0);
    expect(area).toBeCloseTo(1000 * 280, 3);
    for (const p of placed) expect((p.w * p.h) / (1000 * 280)).toBeCloseTo(p.tile.bytes / 70, 5);
  });
});

describe('rows and groups', () => {
  const root = item('C:\\r', 60, true, [
    item('C:\\r\\b.txt', 10),
    item('C:\\r\\Sub', 40, true),
    item('C:\\r\\a.txt', 10),
  ]);
  const sub = item('C:\\r\\Sub', 40, true, [item('C:\\r\\Sub\\x.iso', 40)]);
  const loaded = new Map([
    [pathKey(root.path), root],
    [pathKey(sub.path), sub],
  ]);

  it('lists expanded folders depth first, filters touching files only', () => {
    const rows = treeRows(root, loaded, new Set([pathKey('C:\\r'), pathKey('C:\\R\\sub')]), { name: 'iso', type: '' }, {
      column: 'size',
      descending: true,
    });
    expect(rows.map((row) => [row.item.name, row.depth])).toEqual([
      ['r', 0],
      ['Sub', 1],
      ['x.iso', 2],
    ]);
  });

  it('groups the immediate children by type, largest first', () => {
    expect(composition(root).map((group) => [group.type, group.bytes, group.count])).toEqual([
      ['Folders', 40, 1],
      ['.txt', 20, 2],
    ]);
  });

  it('sorts names ascending first and other columns descending first', () => {
    expect(nextSorting({ column: 'size', descending: true }, 'name')).toEqual({ column: 'name', descending: false });
    expect(nextSorting({ column: 'name', descending: false }, 'files')).toEqual({ column: 'files', descending: true });
    expect(nextSorting({ column: 'files', descending: true }, 'files')).toEqual({ column: 'files', descending: false });
  });
});

describe('texts', () => {
  it.each([
    [0, '0 B'],
    [1536, '1.5 KB'],
    [10485760, '10 MB'],
    [1234567890, '1.15 GB'],
  ])('compact size of %d', (bytes, text) => expect(compactSize(bytes)).toBe(text));

  it.each([
    ['', 'Unclassified'],
    ['Steam Games & Client', '🎮 Steam Games & Client'],
    ['Windows Update / Installer Cache', '🪟 Windows Update / Installer Cache'],
    ['User Downloads Folder', '📁 User Downloads Folder'],
    ['Unclassified', 'Unclassified'],
  ])('attribution mark of %s', (text, mark) => expect(attributionMark(text)).toBe(mark));

  it('falls back to the earliest and latest snapshot when a choice is gone', () => {
    const rows = ['a', 'b', 'c'].map((id) => ({ id, label: id, timestamp: '', rootPath: 'C:\\', sizeBytes: 0, fileCount: 0 }));
    expect(pickSnapshots(rows, 'gone', 'b')).toEqual({ older: 'a', newer: 'b' });
    expect(pickSnapshots(rows, '', '')).toEqual({ older: 'a', newer: 'c' });
  });
});
