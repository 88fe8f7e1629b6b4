import { describe, expect, it } from 'vitest';
import { nextSort, pageOf, sortRows } from './paging';

describe('pages of rows', () => {
  const rows = Array.from({ length: 120 }, (_, i) => i);

  it.each([
    [0, 0, '1–50 of 120', 50],
    [2, 2, '101–120 of 120', 20],
    // A filter or a removal can leave the requested page past the end: the last one is shown.
    [9, 2, '101–120 of 120', 20],
    [-1, 0, '1–50 of 120', 50],
  ])('page %d shows page %d, %s', (asked, shown, range, count) => {
    const page = pageOf(rows, asked, 50);
    expect([page.page, page.rangeText, page.rows.length, page.pageCount]).toEqual([shown, range, count, 3]);
  });

  it('has one empty page and "0 items" when nothing is left', () => {
    expect(pageOf([], 3, 50)).toEqual({ rows: [], page: 0, pageCount: 1, rangeText: '0 items' });
  });
});

describe('sorting', () => {
  const files = [
    { path: 'b', size: 5 },
    { path: 'a', size: 9 },
    { path: 'c', size: 5 },
  ];
  const bySize = (x: { size: number }, y: { size: number }) => x.size - y.size;

  it('keeps the back end’s order among equal rows, in both directions', () => {
    expect(sortRows(files, bySize, 'ascending').map((f) => f.path)).toEqual(['b', 'c', 'a']);
    expect(sortRows(files, bySize, 'descending').map((f) => f.path)).toEqual(['a', 'b', 'c']);
    expect(sortRows(files, undefined, 'descending')).toEqual(files);
  });

  it('turns the order round on a second click and starts a new column with its own first order', () => {
    const first = nextSort(null, 'size', 'descending');
    expect(first).toEqual({ column: 'size', direction: 'descending' });
    expect(nextSort(first, 'size', 'descending')).toEqual({ column: 'size', direction: 'ascending' });
    expect(nextSort(first, 'file', 'ascending')).toEqual({ column: 'file', direction: 'ascending' });
  });
});
