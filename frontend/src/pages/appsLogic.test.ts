import { describe, expect, it } from 'vitest';
import type { InstalledApp } from '../records';
import {
  removalFootnote,
  removalQuestion,
  removalSummary,
  sameApp,
  selectedBytes,
  visibleApps,
} from './appsLogic';

function app(name: string, publisher: string, estimatedSizeKb: number): InstalledApp {
  return {
    name,
    publisher,
    version: '1',
    installDate: '',
    installLocation: '',
    uninstallString: '',
    estimatedSizeKb,
    formattedSize: '',
    source: 'Registry',
  };
}

const Apps = [app('Steam', 'Valve Corporation', 0), app('7-Zip 24.08 (x64)', 'Igor Pavlov', 5944), app('Medal', 'Medal B.V.', 287000)];

describe('the app list', () => {
  it.each([
    ['', 'name', ['7-Zip 24.08 (x64)', 'Medal', 'Steam']],
    ['', 'size', ['Medal', '7-Zip 24.08 (x64)', 'Steam']],
    ['VALVE', 'name', ['Steam']],
    [' zip ', 'size', ['7-Zip 24.08 (x64)']],
    ['nothing', 'name', []],
  ] as const)('search %j sorted by %s', (search, sort, names) => {
    expect(visibleApps(Apps, search, sort).map((a) => a.name)).toEqual(names);
  });

  it('keeps the selection by name and publisher', () => {
    expect(sameApp(Apps[0], { ...Apps[0], version: '2' })).toBe(true);
    expect(sameApp(Apps[0], { ...Apps[0], publisher: 'Other' })).toBe(false);
    expect(sameApp(null, Apps[0])).toBe(false);
  });
});

describe('leftover removal', () => {
  const review = {
    token: 't',
    appName: 'Medal',
    folders: [
      { path: 'C:\\L\\Medal', sizeBytes: 2048, formattedSize: '2.0 KB', locationType: 'LOCALAPPDATA' },
      { path: 'C:\\R\\Medal', sizeBytes: 1024, formattedSize: '1.0 KB', locationType: 'APPDATA' },
    ],
    notes: [],
  };

  it('sums the selected folders only', () => {
    expect(selectedBytes(review, new Set(['C:\\R\\Medal']))).toBe(1024);
    expect(selectedBytes(null, new Set(['C:\\R\\Medal']))).toBe(0);
  });

  it('asks with the method, the paths and what can be undone', () => {
    const recovery = removalQuestion('recovery', ['C:\\L\\Medal', 'C:\\R\\Medal']);
    expect(recovery.confirmLabel).toBe('Move to recovery');
    expect(recovery.destructive).toBe(false);
    expect(recovery.text).toBe(
      'Move to recovery 2 selected leftover folders?\n\nC:\\L\\Medal\nC:\\R\\Medal\n\nThese may contain settings, ' +
        'accounts or saved data. Folder-name matching does not prove exclusive ownership. Files can be restored in ' +
        'History & recovery; this does not immediately free space on the same drive.',
    );
    const permanent = removalQuestion('permanent', ['C:\\L\\Medal']);
    expect(permanent.confirmLabel).toBe('Permanently delete');
    expect(permanent.destructive).toBe(true);
    expect(permanent.text.endsWith('This cannot be undone in Kelmira.')).toBe(true);
  });

  it('reads a result with or without a recovery batch', () => {
    const moved = { removedFiles: 4, bytes: 3 * 1024 * 1024, batchId: 'uninstall_1', errors: [] };
    expect(removalSummary(moved)).toBe('4 files moved to recovery · 3 MB');
    expect(removalFootnote(moved)).toBe(
      'Recovery is available in History & recovery. Other shared or unmatched data may remain.',
    );
    const gone = { ...moved, batchId: '' };
    expect(removalSummary(gone)).toBe('4 files permanently removed · 3 MB');
    expect(removalFootnote(gone)).toBe('Permanent deletion has no Kelmira undo. Other shared or unmatched data may remain.');
  });
});
