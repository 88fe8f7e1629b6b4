// The table every list page uses: optional sorting by column heading, pages of a fixed size with Previous
// and Next, an optional checkbox per row with one for the whole page, and the page's own empty text.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useServices } from '../shell/services';
import { nextSort, pageOf, sortRows, type SortDirection, type SortOrder } from './paging';

export interface Column<T> {
  id: string;
  header: string;
  cell(row: T): ReactNode;
  // Present on sortable columns.
  compare?(a: T, b: T): number;
  // The order a first click on the heading gives; sizes read best largest first.
  firstDirection?: SortDirection;
  numeric?: boolean;
  className?: string;
}

export interface RowSelection<T> {
  selected: ReadonlySet<string>;
  onChange(next: ReadonlySet<string>): void;
  pageLabel: string;
  rowLabel(row: T): string;
}

export interface DataTableProps<T> {
  label: string;
  columns: readonly Column<T>[];
  // Every row, already filtered; the table sorts and pages them.
  rows: readonly T[];
  rowKey(row: T, index: number): string;
  pageSize: number;
  page: number;
  onPage(page: number): void;
  emptyText: string;
  selection?: RowSelection<T>;
  disabled?: boolean;
  rowClassName?(row: T): string | undefined;
  // Beside the pager, such as the action that works on the selection.
  footer?: ReactNode;
  className?: string;
}

export function DataTable<T>(props: DataTableProps<T>) {
  const { columns, rows, selection, disabled = false } = props;
  const { announce } = useServices();
  const [order, setOrder] = useState<SortOrder | null>(null);
  const sorted = useMemo(() => {
    const column = columns.find((candidate) => candidate.id === order?.column);
    return sortRows(rows, column?.compare, order?.direction ?? 'ascending');
  }, [rows, columns, order]);
  const shown = pageOf(sorted, props.page, props.pageSize);

  const previous = useRef<HTMLButtonElement>(null);
  const next = useRef<HTMLButtonElement>(null);
  const moved = useRef(false);
  // A pager button that became disabled under the focus would drop it to the document: the other one
  // takes it.
  useEffect(() => {
    if (!moved.current) return;
    moved.current = false;
    if (document.activeElement === previous.current && previous.current?.disabled) next.current?.focus();
    if (document.activeElement === next.current && next.current?.disabled) previous.current?.focus();
    if (document.activeElement === document.body) (shown.page === 0 ? next : previous).current?.focus();
  });

  function turn(to: number) {
    moved.current = true;
    props.onPage(to);
    announce(pageOf(sorted, to, props.pageSize).rangeText);
  }

  const keys = shown.rows.map((row, index) => props.rowKey(row, shown.page * props.pageSize + index));
  const chosenOnPage = selection ? keys.filter((key) => selection.selected.has(key)).length : 0;
  const allChosen = shown.rows.length > 0 && chosenOnPage === shown.rows.length;
  const pageBox = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (pageBox.current) pageBox.current.indeterminate = chosenOnPage > 0 && !allChosen;
  }, [chosenOnPage, allChosen]);

  function choose(paths: string[], checked: boolean) {
    if (!selection) return;
    const next = new Set(selection.selected);
    for (const path of paths) {
      if (checked) next.add(path);
      else next.delete(path);
    }
    selection.onChange(next);
  }

  const span = columns.length + (selection ? 1 : 0);
  return (
    <div className={props.className ? `data-table ${props.className}` : 'data-table'}>
      <div className="data-table-wrap">
        <table className="table" aria-label={props.label}>
          <thead>
            <tr>
              {selection && (
                <th className="data-table-check">
                  <input
                    ref={pageBox}
                    type="checkbox"
                    aria-label={selection.pageLabel}
                    checked={allChosen}
                    disabled={disabled || shown.rows.length === 0}
                    onChange={(event) => choose(keys, event.target.checked)}
                  />
                </th>
              )}
              {columns.map((column) => {
                const sortedHere = order?.column === column.id ? order.direction : undefined;
                const className = [column.numeric ? 'num' : '', column.className ?? ''].join(' ').trim();
                return (
                  <th key={column.id} className={className || undefined} aria-sort={sortedHere ?? undefined}>
                    {column.compare ? (
                      <button
                        type="button"
                        className="data-table-sort"
                        onClick={() =>
                          setOrder(nextSort(order, column.id, column.firstDirection ?? 'ascending'))
                        }
                      >
                        {column.header}
                        <span className={`data-table-arrow ${sortedHere ?? 'unsorted'}`} aria-hidden="true" />
                      </button>
                    ) : (
                      column.header
                    )}
                  </th>
                );
              })}
            </tr>
          </thead>
          <tbody>
            {shown.rows.length === 0 ? (
              <tr>
                <td colSpan={span} className="empty data-table-empty">
                  {props.emptyText}
                </td>
              </tr>
            ) : (
              shown.rows.map((row, index) => {
                const key = keys[index];
                const chosen = selection?.selected.has(key) ?? false;
                return (
                  <tr key={`${key}|${index}`} className={props.rowClassName?.(row)}>
                    {selection && (
                      <td className="data-table-check">
                        <input
                          type="checkbox"
                          aria-label={selection.rowLabel(row)}
                          checked={chosen}
                          disabled={disabled}
                          onChange={(event) => choose([key], event.target.checked)}
                        />
                      </td>
                    )}
                    {columns.map((column) => (
                      <td
                        key={column.id}
                        className={
                          [column.numeric ? 'num' : '', column.className ?? ''].join(' ').trim() || undefined
                        }
                      >
                        {column.cell(row)}
                      </td>
                    ))}
                  </tr>
                );
              })
            )}
          </tbody>
        </table>
      </div>
      <div className="data-table-pager">
        <button
          ref={previous}
          type="button"
          className="btn small"
          disabled={shown.page === 0}
          onClick={() => turn(shown.page - 1)}
        >
          Previous
        </button>
        <span className="data-table-range">{shown.rangeText}</span>
        <button
          ref={next}
          type="button"
          className="btn small"
          disabled={shown.page >= shown.pageCount - 1}
          onClick={() => turn(shown.page + 1)}
        >
          Next
        </button>
        <span className="spacer" />
        {props.footer}
      </div>
    </div>
  );
}
