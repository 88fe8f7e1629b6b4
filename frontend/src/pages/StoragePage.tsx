// Explore storage: the disk usage explorer (drives, scan with live progress, folder tree, composition and
// treemap) and below it the further storage tools (checkpoints and growth, largest files, duplicates, empty
// folders). The scan and the tools' state live in the shell's storage session, so they outlive the page.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { call } from '../bridge';
import { errorText, formatDate, formatSize, readTime } from '../format';
import type { StorageItem, StorageSnapshot } from '../records';
import { ActionButton } from '../shared/ActionButton';
import { ProgressBar } from '../shared/ProgressBar';
import { useBusyAction } from '../shared/useBusyAction';
import { useStore } from '../shell/store';
import { useServices, type PageProps } from '../shell/services';
import {
  CategoryMarks,
  FieldHeight,
  FieldWidth,
  LargestCategories,
  MinimumChoices,
  attributionMark,
  breadcrumbs,
  colourOf,
  compactSize,
  composition,
  driveLabel,
  fileRows,
  growthRowText,
  layoutTiles,
  loadedOf,
  nextSorting,
  parentOf,
  pathKey,
  progressLine,
  sameRoot,
  showsLabel,
  tileAt,
  treemapTiles,
  treeRows,
  type Filters,
  type PlacedTile,
  type SortColumn,
  type Sorting,
} from './storageLogic';
import './storage.css';

const PageRows = 150;

function Treemap(props: { tiles: PlacedTile[]; onPick(item: StorageItem): void; disabled: boolean }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [hover, setHover] = useState('');
  useEffect(() => {
    const element = canvas.current;
    const context = element?.getContext?.('2d');
    if (!element || !context) return;
    const ratio = window.devicePixelRatio || 1;
    element.width = FieldWidth * ratio;
    element.height = FieldHeight * ratio;
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.clearRect(0, 0, FieldWidth, FieldHeight);
    context.font = '12px system-ui, sans-serif';
    context.textBaseline = 'top';
    for (const placed of props.tiles) {
      context.fillStyle = placed.tile.item ? colourOf(placed.tile.item) : '#9aa4b2';
      context.fillRect(placed.x, placed.y, placed.w, placed.h);
      context.strokeStyle = 'rgba(0,0,0,0.35)';
      context.strokeRect(placed.x + 0.5, placed.y + 0.5, Math.max(0, placed.w - 1), Math.max(0, placed.h - 1));
      if (showsLabel(placed)) {
        context.fillStyle = '#fff';
        context.fillText(placed.tile.name, placed.x + 6, placed.y + 6, placed.w - 12);
        context.fillText(formatSize(placed.tile.bytes), placed.x + 6, placed.y + 20, placed.w - 12);
      }
    }
  }, [props.tiles]);
  const locate = (event: React.MouseEvent<HTMLCanvasElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    const x = ((event.clientX - rect.left) / rect.width) * FieldWidth;
    const y = ((event.clientY - rect.top) / rect.height) * FieldHeight;
    return tileAt(props.tiles, x, y);
  };
  return (
    <canvas
      ref={canvas}
      className="storage-treemap-canvas"
      role="img"
      aria-label="Treemap of the current folder"
      title={hover}
      onMouseMove={(event) => {
        const placed = locate(event);
        setHover(placed ? `${placed.tile.name} · ${formatSize(placed.tile.bytes)}` : '');
      }}
      onClick={(event) => {
        const placed = locate(event);
        if (placed?.tile.item && !props.disabled) props.onPick(placed.tile.item);
      }}
    />
  );
}

function Explorer() {
  const { session, notify, openPath, copyPath } = useServices();
  const controller = session.storage;
  const state = useStore(controller.store);
  const root = state.root;
  const [drives, setDrives] = useState<StorageSnapshot[] | null>(null);
  const [driveError, setDriveError] = useState('');
  const [path, setPath] = useState(root?.path ?? 'C:\\');
  const [loaded, setLoaded] = useState<Map<string, StorageItem>>(new Map());
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [current, setCurrent] = useState<StorageItem | null>(null);
  const [selected, setSelected] = useState<StorageItem | null>(null);
  const [reading, setReading] = useState('');
  const [readError, setReadError] = useState('');
  const [filters, setFilters] = useState<Filters>({ name: '', type: '' });
  const [view, setView] = useState<'tree' | 'files'>('tree');
  const [sorting, setSorting] = useState<Sorting>({ column: 'size', descending: true });
  const [showMap, setShowMap] = useState(true);
  const [page, setPage] = useState(0);
  const rootToken = useRef(0);

  const loadDrives = useCallback(async () => {
    setDrives(null);
    try {
      setDrives((await call('GetStorageDrives')) ?? []);
      setDriveError('');
    } catch (error) {
      setDrives([]);
      setDriveError(errorText(error));
    }
  }, []);
  useEffect(() => {
    void loadDrives();
  }, [loadDrives]);

  // A new root resets the explorer to it.
  useEffect(() => {
    rootToken.current++;
    if (!root) return;
    setLoaded(new Map([[pathKey(root.path), root]]));
    setExpanded(new Set([pathKey(root.path)]));
    setCurrent(root);
    setSelected(root);
    setPath(root.path);
    setReadError('');
    setReading('');
    setFilters({ name: '', type: '' });
    setPage(0);
  }, [root]);

  const busy = state.scanning || reading !== '';
  const currentLoaded = current ? loadedOf(loaded, current) : undefined;

  const expand = useCallback(
    async (item: StorageItem, toggle: boolean) => {
      if (busy || !item.isDir || item.isReparse) return;
      const key = pathKey(item.path);
      setSelected(item);
      setFilters({ name: '', type: '' });
      setPage(0);
      if (toggle && expanded.has(key)) {
        setExpanded((held) => {
          const next = new Set(held);
          next.delete(key);
          return next;
        });
        return;
      }
      const have = loaded.get(key);
      if (have) {
        setExpanded((held) => new Set(held).add(key));
        setCurrent(have);
        return;
      }
      const token = rootToken.current;
      setReading(item.path);
      try {
        const folder = await call('ExpandStorageFolder', item.path);
        if (token !== rootToken.current) return;
        setLoaded((held) => new Map(held).set(key, folder));
        setExpanded((held) => new Set(held).add(key));
        setCurrent(folder);
        setSelected(folder);
        setReadError('');
      } catch (error) {
        if (token === rootToken.current) setReadError(`Could not read ${item.path}: ${errorText(error)}`);
      } finally {
        if (token === rootToken.current) setReading('');
      }
    },
    [busy, expanded, loaded],
  );

  const select = (item: StorageItem) => {
    if (busy) return;
    if (item.isDir) {
      void expand(item, false);
      return;
    }
    setSelected(item);
    const parent = parentOf(loaded, item.path);
    if (parent) setCurrent(parent);
  };

  const rows = useMemo(() => {
    if (!root) return [];
    return view === 'tree'
      ? treeRows(root, loaded, expanded, filters, sorting)
      : fileRows(currentLoaded, filters, sorting);
  }, [root, loaded, expanded, filters, sorting, view, currentLoaded]);
  const pageCount = Math.max(1, Math.ceil(rows.length / PageRows));
  const shownPage = Math.min(page, pageCount - 1);
  const shown = rows.slice(shownPage * PageRows, (shownPage + 1) * PageRows);
  const groups = useMemo(() => composition(currentLoaded), [currentLoaded]);
  const tiles = useMemo(() => layoutTiles(treemapTiles(currentLoaded, filters)), [currentLoaded, filters]);
  const tileBytes = tiles.reduce((sum, tile) => sum + tile.tile.bytes, 0);
  const chain = root && current ? breadcrumbs(loaded, root, current) : [];
  const parentOfCurrent = current ? parentOf(loaded, current.path) : undefined;
  const driveListed = (drives ?? []).some((drive) => sameRoot(drive.rootPath, path.replace(/\//g, '\\')));
  const scanLabel = state.scanning ? 'Scanning…' : root && sameRoot(root.path, path) ? 'Rescan' : 'Scan';
  const sortBy = (column: SortColumn) => {
    setSorting((held) => nextSorting(held, column));
    setPage(0);
  };
  const heading = (column: SortColumn, text: string) => (
    <th aria-sort={sorting.column === column ? (sorting.descending ? 'descending' : 'ascending') : undefined}>
      <button type="button" className="link-button" onClick={() => sortBy(column)}>
        {text}
      </button>
    </th>
  );

  return (
    <section className="card storage-explorer" aria-label="Disk usage explorer">
      <div className="storage-toolbar">
        <select
          aria-label="Choose drive"
          value={driveListed ? (drives ?? []).find((d) => sameRoot(d.rootPath, path))?.rootPath : ''}
          onChange={(event) => event.target.value && setPath(event.target.value)}
        >
          {(!driveListed || drives === null) && (
            <option value="">{drives === null ? 'Loading drives…' : 'Custom folder / choose drive'}</option>
          )}
          {(drives ?? []).map((drive) => (
            <option key={drive.id} value={drive.rootPath}>
              {driveLabel(drive, (bytes) => formatSize(bytes))}
            </option>
          ))}
        </select>
        <button type="button" className="btn small" onClick={() => void loadDrives()}>
          Refresh drive list
        </button>
        <input
          aria-label="Folder or drive to scan"
          placeholder="Drive or folder path"
          value={path}
          onChange={(event) => setPath(event.target.value)}
        />
        <ActionButton
          className="btn primary"
          busy={busy}
          disabled={path.trim() === ''}
          onClick={() => void controller.scan(path.trim())}
        >
          {scanLabel}
        </ActionButton>
        <button
          type="button"
          className="btn"
          disabled={busy || !parentOfCurrent}
          onClick={() => parentOfCurrent && select(parentOfCurrent)}
        >
          Up
        </button>
      </div>

      {state.scanning && (
        <div className="storage-progress" role="status">
          <strong>{state.stopping ? 'Stopping scan…' : 'Scanning folders in parallel'}</strong>
          <ProgressBar label="Scan progress" />
          <div>{progressLine(state.progress, (bytes) => formatSize(bytes))}</div>
          <div className="path">{state.progress?.currentPath || 'Discovering folders'}</div>
          <button
            type="button"
            className="btn small"
            disabled={state.stopping}
            onClick={() => void controller.stop(notify)}
          >
            {state.stopping ? 'Stopping…' : 'Stop scan'}
          </button>
        </div>
      )}

      <div className="storage-summary">
        <span>{root ? formatSize(root.sizeBytes) : '—'} scanned file sizes</span>
        <span>{root ? root.fileCount.toLocaleString() : '—'} files</span>
        <span>{root ? root.dirCount.toLocaleString() : '—'} folders</span>
        <span className="muted">Cached folder sizes · Scan to refresh</span>
      </div>

      <nav className="storage-crumbs" aria-label="Viewing">
        <span className="muted">Viewing</span>
        {chain.map((folder) => (
          <button key={folder.path} type="button" className="link-button" disabled={busy} onClick={() => select(folder)}>
            {folder.name || folder.path}
          </button>
        ))}
        <button
          type="button"
          className="btn small"
          disabled={!root}
          onClick={() => root && setExpanded(new Set([pathKey(root.path)]))}
        >
          Collapse folders
        </button>
      </nav>

      <div className="storage-viewbar">
        <button type="button" className="btn small" aria-pressed={view === 'tree'} onClick={() => setView('tree')}>
          Tree view
        </button>
        <button type="button" className="btn small" aria-pressed={view === 'files'} onClick={() => setView('files')}>
          Files in selected folder
        </button>
        <input
          aria-label="Filter storage names"
          placeholder="Filter names in loaded folders…"
          value={filters.name}
          onChange={(event) => {
            setFilters((held) => ({ ...held, name: event.target.value }));
            setPage(0);
          }}
        />
        {(filters.name !== '' || filters.type !== '') && (
          <button type="button" className="btn small" onClick={() => setFilters({ name: '', type: '' })}>
            Clear filters
          </button>
        )}
        <label className="storage-switch">
          <input type="checkbox" checked={showMap} onChange={(event) => setShowMap(event.target.checked)} /> Treemap
        </label>
      </div>

      {driveError !== '' && (
        <p className="notice-error">Could not refresh drives: {driveError}. You can still enter a folder path.</p>
      )}
      {root?.scanWarning && <p className="notice-warning">{root.scanWarning}</p>}
      {readError !== '' && <p className="notice-error">{readError}</p>}
      {state.scanError !== '' && <p className="notice-error">{state.scanError}</p>}

      <div className="storage-body">
        <div className="storage-table-wrap">
          {!root ? (
            <p className="muted">{state.scanning ? 'Reading folders and file sizes…' : 'Choose a drive or folder, then Scan.'}</p>
          ) : rows.length === 0 ? (
            <p className="muted">No files match in this folder.</p>
          ) : (
            <table className="data-table storage-table">
              <thead>
                <tr>
                  {heading('name', 'Name')}
                  <th>% of scan</th>
                  {heading('size', 'Size')}
                  {heading('files', 'Files')}
                  {heading('modified', 'Modified')}
                </tr>
              </thead>
              <tbody>
                {shown.map(({ item, depth }) => {
                  const key = pathKey(item.path);
                  const share = root.sizeBytes > 0 ? (item.sizeBytes / root.sizeBytes) * 100 : 0;
                  const time = readTime(item.lastModified);
                  return (
                    <tr
                      key={`${key}:${depth}`}
                      aria-selected={selected ? pathKey(selected.path) === key : false}
                      onClick={() => select(item)}
                    >
                      <td style={{ paddingLeft: `${depth * 16 + 6}px` }}>
                        {item.isDir && !item.isReparse && (
                          <button
                            type="button"
                            className="storage-twisty"
                            aria-label={`${expanded.has(key) ? 'Collapse' : 'Expand'} ${item.name}`}
                            disabled={busy}
                            onClick={(event) => {
                              event.stopPropagation();
                              void expand(item, true);
                            }}
                          >
                            {expanded.has(key) ? '▾' : '▸'}
                          </button>
                        )}
                        <span className="storage-icon" style={{ background: colourOf(item) }} aria-hidden="true" />
                        <span title={item.path}>{item.name || item.path}</span>
                        {item.isReparse && <span className="badge">Link · skipped</span>}
                        {item.isSystem && <span className="badge">System</span>}
                        {item.scanWarning && (
                          <span className="badge warning" title={item.scanWarning}>
                            Partial
                          </span>
                        )}
                      </td>
                      <td>
                        <span className="storage-share" aria-hidden="true">
                          <span style={{ width: `${Math.min(100, share)}%` }} />
                        </span>
                        {share.toFixed(1)}%
                      </td>
                      <td>{formatSize(item.sizeBytes)}</td>
                      <td>{item.isDir ? item.fileCount.toLocaleString() : '1'}</td>
                      <td>{time === null ? '—' : formatDate(item.lastModified)}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
          {root && rows.length > 0 && (
            <div className="pager">
              <span>
                {rows.length} loaded rows · {shownPage * PageRows + 1}–{shownPage * PageRows + shown.length} shown
              </span>
              <button type="button" className="btn small" disabled={shownPage === 0} onClick={() => setPage(shownPage - 1)}>
                Previous
              </button>
              <span>
                {shownPage + 1} / {pageCount}
              </span>
              <button
                type="button"
                className="btn small"
                disabled={shownPage >= pageCount - 1}
                onClick={() => setPage(shownPage + 1)}
              >
                Next
              </button>
            </div>
          )}
        </div>
        <aside className="storage-composition" aria-label="Composition">
          <h3>Composition</h3>
          <button type="button" className="btn small" disabled={filters.type === ''} onClick={() => setFilters((f) => ({ ...f, type: '' }))}>
            Clear filter
          </button>
          <p className="muted">Immediate items in the selected folder. Folder totals are grouped separately.</p>
          <table className="data-table">
            <thead>
              <tr>
                <th>Type</th>
                <th>Size</th>
                <th>Items</th>
              </tr>
            </thead>
            <tbody>
              {groups.map((group) => (
                <tr key={group.type} aria-selected={filters.type === group.type}>
                  <td>
                    <button
                      type="button"
                      className="link-button"
                      onClick={() => setFilters((held) => ({ ...held, type: held.type === group.type ? '' : group.type }))}
                    >
                      <span className="storage-icon" style={{ background: colourOf(group.sample) }} aria-hidden="true" />
                      {group.type}
                    </button>
                  </td>
                  <td>{formatSize(group.bytes)}</td>
                  <td>{group.count}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </aside>
      </div>

      <div className="storage-selection">
        <span className="path">{selected?.path ?? 'No selection'}</span>
        <button type="button" className="btn small" disabled={busy || !selected} onClick={() => selected && void openPath(selected.path)}>
          Explorer
        </button>
        <button type="button" className="btn small" disabled={!selected} onClick={() => selected && void copyPath(selected.path)}>
          Copy path
        </button>
      </div>

      {showMap && (
        <div className="storage-treemap">
          <h3>
            Treemap · {current?.path ?? 'No folder selected'} <span className="muted">{formatSize(tileBytes)} shown</span>
          </h3>
          {tiles.length === 0 ? (
            <p className="muted">No measured bytes to map in this view.</p>
          ) : (
            <Treemap tiles={tiles} disabled={busy} onPick={select} />
          )}
        </div>
      )}

      <p className="muted" role="status">
        {reading !== ''
          ? `Reading ${reading}…`
          : state.scanning
            ? 'Scan in progress; previous results remain visible.'
            : `${currentLoaded?.children?.length ?? 0} immediate items in ${current?.path ?? '—'}. Select a folder to inspect it.`}
      </p>
      <p className="muted small">
        Sizes are logical file bytes, not allocated disk space. Folder sizes come from the last completed scan;
        immediate file listings may be newer. Scan again after changing files. Scans follow your hidden/system folder
        settings. Inaccessible items and junction targets may be skipped; totals can differ from Windows drive usage.
        Expand a folder to load its contents. Name filters search loaded rows, not the entire drive.
      </p>
    </section>
  );
}

function Tools({ onBusy }: { onBusy(flag: boolean): void }) {
  const { session, notify, ask, openPath, copyPath } = useServices();
  const controller = session.storage;
  const state = useStore(controller.store);
  const action = useBusyAction(onBusy);
  const scope = state.scope;
  const largestRows = state.largest.rows.filter(
    (row) => state.largest.category === 'All Formats' || row.category === state.largest.category,
  );
  const groups = state.duplicates.result?.groups ?? [];
  const online = state.duplicates.result?.onlineOnlySkipped ?? 0;

  return (
    <details className="card storage-tools">
      <summary>More storage tools · checkpoints, duplicates and empty folders</summary>
      <p>
        Utilities use the last scan root: {scope}. Selecting a folder in the tree does not change this scope.
      </p>
      <div className="storage-tool-row">
        <button type="button" className="btn" disabled={state.scanning} onClick={() => void controller.scan(scope)}>
          {state.scanning ? 'Scanning Directory Tree...' : 'Scan Storage'}
        </button>
        {scope !== 'C:\\' && (
          <button type="button" className="btn" disabled={state.scanning} onClick={() => void controller.scan('C:\\')}>
            Root (C:\)
          </button>
        )}
        <input
          aria-label="Snapshot label"
          placeholder="Snapshot label (e.g. Before Modding Game)"
          value={state.label}
          onChange={(event) => controller.setLabel(event.target.value)}
        />
        <ActionButton
          className="btn"
          busy={action.busy}
          disabled={state.scanning || !state.root}
          onClick={() => void action.run('Save storage checkpoint', () => controller.saveCheckpoint(notify))}
        >
          📸 Save Checkpoint
        </ActionButton>
        <button type="button" className="btn" disabled={state.largest.running} onClick={() => void controller.findLargest(notify)}>
          {state.largest.running ? 'Scanning Large Files...' : 'Largest Files Finder'}
        </button>
        <button type="button" className="btn" disabled={state.duplicates.running} onClick={() => void controller.findDuplicates(notify)}>
          {state.duplicates.running ? 'Scanning Duplicates...' : 'Find Duplicates'}
        </button>
        <button type="button" className="btn" disabled={state.empty.running} onClick={() => void controller.findEmpty(notify)}>
          {state.empty.running ? 'Scanning Empty Folders...' : 'Empty Folders'}
        </button>
        <button type="button" className="btn" onClick={() => void openPath(scope)}>
          Open in Explorer
        </button>
      </div>

      {state.largest.open && (
        <section className="storage-panel" aria-label="Largest files">
          <h3>Largest Files Finder ({state.largest.rows.length} Largest Discovered)</h3>
          <label>
            Min Size:{' '}
            <select
              value={state.largest.minimum}
              onChange={(event) => void controller.findLargest(notify, Number(event.target.value))}
            >
              {MinimumChoices.map((choice) => (
                <option key={choice.mib} value={choice.mib}>
                  {choice.label}
                </option>
              ))}
            </select>
          </label>
          <button type="button" className="btn small" onClick={() => controller.close('largest')}>
            Close
          </button>
          <div className="storage-tool-row">
            {LargestCategories.map((category) => (
              <button
                key={category}
                type="button"
                className="btn small"
                aria-pressed={state.largest.category === category}
                onClick={() => controller.setCategory(category)}
              >
                {category}
              </button>
            ))}
          </div>
          <p>Combined Footprint: {compactSize(largestRows.reduce((sum, row) => sum + row.sizeBytes, 0))}</p>
          {state.largest.running ? (
            <p className="muted">Scanning {scope} for the largest files (skipping reparse junctions)...</p>
          ) : state.largest.rows.length === 0 ? (
            <p className="muted">
              No files larger than {state.largest.minimum} MB detected in {scope}.
            </p>
          ) : (
            <table className="data-table">
              <thead>
                <tr>
                  <th>File Name</th>
                  <th>Category</th>
                  <th>Size</th>
                  <th>Directory Location</th>
                  <th>Actions</th>
                </tr>
              </thead>
              <tbody>
                {largestRows.map((row) => (
                  <tr key={row.path}>
                    <td>
                      {row.name}
                      <div className="muted small">
                        {row.extension || 'No Extension'} • {formatDate(row.modifiedAt)}
                      </div>
                    </td>
                    <td>{CategoryMarks[row.category] ?? 'Other'}</td>
                    <td className={row.sizeBytes > 5 * 1024 ** 3 ? 'storage-huge' : row.sizeBytes > 1024 ** 3 ? 'storage-big' : ''}>
                      {row.formattedSize}
                    </td>
                    <td className="path">{row.path}</td>
                    <td>
                      <button type="button" className="btn small" onClick={() => void openPath(row.path)}>
                        Explorer
                      </button>
                      <button type="button" className="btn small" onClick={() => void copyPath(row.path)}>
                        Copy path
                      </button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </section>
      )}

      {state.duplicates.open && (
        <section className="storage-panel" aria-label="Duplicate candidates">
          <h3>Duplicate Candidates ({groups.length} Groups Found)</h3>
          <button type="button" className="btn small" onClick={() => controller.close('duplicates')}>
            Close
          </button>
          <div className="notice-warning">
            <strong>Kelmira Safety Principle</strong>
            <p>
              Kelmira <strong>never automatically deletes duplicate files</strong>. Multiple applications or games may
              legitimately require private copies of libraries or assets. Review candidate paths manually.
            </p>
          </div>
          {online > 0 && <p className="muted">{online} online-only files not read</p>}
          {state.duplicates.running ? (
            <p className="muted">Scanning {scope} for files with identical byte sizes and full-file hashes...</p>
          ) : groups.length === 0 ? (
            <p className="muted">No large duplicate candidate files (&gt;10MB) detected in {scope}.</p>
          ) : (
            groups.map((group) => (
              <div key={group.groupId} className="storage-dup-card">
                <div>
                  Size: {compactSize(group.sizeBytes)} each ({(group.candidates ?? []).length} copies){' '}
                  <span className="badge">{group.attribution}</span>
                </div>
                {(group.candidates ?? []).map((candidate) => (
                  <div key={candidate.path} className="storage-dup-row">
                    <span className="path">{candidate.path}</span>
                    <span className="muted">Modified: {formatDate(candidate.lastModified)}</span>
                    <button type="button" className="btn small" onClick={() => void openPath(candidate.path)}>
                      Explorer
                    </button>
                    <button type="button" className="btn small" onClick={() => void copyPath(candidate.path)}>
                      Copy path
                    </button>
                  </div>
                ))}
              </div>
            ))
          )}
        </section>
      )}

      {state.empty.open && (
        <section className="storage-panel" aria-label="Empty folders">
          <h3>Empty Folders Auditor ({state.empty.rows.length} Abandoned Empty Folders)</h3>
          <button type="button" className="btn small" disabled={state.empty.running} onClick={() => void controller.findEmpty(notify)}>
            Rescan
          </button>
          <button type="button" className="btn small" onClick={() => controller.close('empty')}>
            Close
          </button>
          <p className="muted">
            Scans bottom-up for genuine empty directories with 0 contents. Junction points, symlinks, and Windows system
            roots are automatically protected.
          </p>
          {state.empty.running ? (
            <p className="muted">Traversing folder hierarchy and discovering empty leaf directories...</p>
          ) : state.empty.rows.length === 0 ? (
            <p className="muted">No abandoned empty folders found in {scope}.</p>
          ) : (
            <table className="data-table">
              <thead>
                <tr>
                  <th>Folder Name</th>
                  <th>Full Directory Path</th>
                  <th>Actions</th>
                </tr>
              </thead>
              <tbody>
                {state.empty.rows.map((row) => (
                  <tr key={row.path}>
                    <td>{row.folderName}</td>
                    <td className="path">{row.path}</td>
                    <td>
                      <button type="button" className="btn small" onClick={() => void openPath(row.parentPath)}>
                        Explorer
                      </button>
                      <button
                        type="button"
                        className="btn small danger"
                        aria-label={`Remove ${row.folderName}`}
                        disabled={state.empty.removing === row.path}
                        onClick={async () => {
                          if (await ask(`Safely remove empty folder?\n\n${row.path}`, { destructive: true, confirmLabel: 'Remove' }))
                            await controller.removeEmpty(row.path, notify);
                        }}
                      >
                        Remove
                      </button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </section>
      )}

      {state.snapshots.length >= 2 && (
        <section className="storage-panel" aria-label="Growth">
          <h3>“What filled my drive since last week?” (Growth Delta)</h3>
          <select aria-label="Older storage checkpoint" value={state.older} onChange={(event) => controller.choose('older', event.target.value)}>
            {state.snapshots.map((row) => (
              <option key={row.id} value={row.id}>
                Older: {row.label} · {formatDate(row.timestamp)} ({compactSize(row.sizeBytes)})
              </option>
            ))}
          </select>
          <select aria-label="Newer storage checkpoint" value={state.newer} onChange={(event) => controller.choose('newer', event.target.value)}>
            {state.snapshots.map((row) => (
              <option key={row.id} value={row.id}>
                Newer: {row.label} · {formatDate(row.timestamp)} ({compactSize(row.sizeBytes)})
              </option>
            ))}
          </select>
          <ActionButton
            className="btn"
            busy={action.busy}
            disabled={!state.older || !state.newer || state.older === state.newer}
            onClick={() => void action.run('Compare storage checkpoints', () => controller.compare(notify))}
          >
            Calculate Growth
          </ActionButton>
          {state.growth && (
            <table className="data-table">
              <thead>
                <tr>
                  <th>Path</th>
                  <th>Growth Delta</th>
                  <th>% Increase</th>
                  <th>Attribution</th>
                  <th>Investigation Lead</th>
                </tr>
              </thead>
              <tbody>
                {state.growth.map((row) => {
                  const text = growthRowText(row);
                  return (
                    <tr key={row.path}>
                      <td className="path">{row.path}</td>
                      <td>{text.delta}</td>
                      <td>{text.percent}</td>
                      <td>{attributionMark(row.attribution)}</td>
                      <td>{row.isInvestigation ? 'High Growth Lead' : 'Normal'}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
        </section>
      )}
    </details>
  );
}

export default function StoragePage({ onBusy }: PageProps) {
  return (
    <div className="storage-page">
      <Explorer />
      <Tools onBusy={onBusy} />
    </div>
  );
}
