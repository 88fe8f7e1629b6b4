// Paging and sorting of a list shown as a table, without the table: what the pages and their tests share.

export interface RowPage<T> {
  rows: T[];
  // The page actually shown: a filter or a removal can leave the requested one past the end.
  page: number;
  pageCount: number;
  // "51–100 of 230", or "0 items".
  rangeText: string;
}

export function pageOf<T>(items: readonly T[], page: number, size: number): RowPage<T> {
  const total = items.length;
  const pageCount = Math.max(1, Math.ceil(total / size));
  const current = Math.min(Math.max(0, Math.floor(page) || 0), pageCount - 1);
  const start = current * size;
  const rows = items.slice(start, start + size);
  const rangeText = total === 0 ? '0 items' : `${start + 1}–${start + rows.length} of ${total}`;
  return { rows, page: current, pageCount, rangeText };
}

export type SortDirection = 'ascending' | 'descending';

export interface SortOrder {
  column: string;
  direction: SortDirection;
}

// A stable sort: rows that compare equal keep the order the back end gave them.
export function sortRows<T>(
  rows: readonly T[],
  compare: ((a: T, b: T) => number) | undefined,
  direction: SortDirection,
): T[] {
  if (!compare) return [...rows];
  const sign = direction === 'ascending' ? 1 : -1;
  return rows
    .map((row, index) => ({ row, index }))
    .sort((a, b) => sign * compare(a.row, b.row) || a.index - b.index)
    .map((entry) => entry.row);
}

// A heading clicked again turns its order round; a new heading starts with the order it suits best
// (largest first for sizes and counts).
export function nextSort(order: SortOrder | null, column: string, first: SortDirection): SortOrder {
  if (order?.column === column)
    return { column, direction: order.direction === 'ascending' ? 'descending' : 'ascending' };
  return { column, direction: first };
}
