import { describe, expect, it } from 'vitest';
import { formatDate } from '../format';
import type { ActionHistoryEntry } from '../records';
import {
  AllTypes,
  buildExport,
  exportNotice,
  exportText,
  filterHistory,
  pastRetention,
  purgeQuestion,
  relatedPage,
  restoreNotice,
  restoreQuestion,
  typeOptions,
} from './historyLogic';

const Now = Date.parse('2026-03-20T12:00:00Z');
const DayMs = 24 * 60 * 60 * 1000;

function daysAgo(days: number): string {
  return new Date(Now - days * DayMs).toISOString();
}

function entry(fields: Partial<ActionHistoryEntry>): ActionHistoryEntry {
  return {
    id: 'action_1',
    timestamp: daysAgo(1),
    actionType: 'CLEANUP',
    summary: '',
    details: '',
    canRollback: false,
    rolledBack: false,
    ...fields,
  };
}

describe('relatedPage', () => {
  it.each([
    // A type naming two areas goes to the first one in the table's order.
    ['REGISTRY_STARTUP_CLEAN', 'registry'],
    ['REGISTRY_RESTORE', 'registry'],
    ['STARTUP_TOGGLE', 'startup'],
    ['SERVICE_RESTORE', 'startup'],
    ['TASK_CONFIG', 'startup'],
    ['SOFTWARE_UPDATE', 'updates'],
    ['PRIVACY_SETTING', 'privacy'],
    ['RAM_TRIM', 'gaming'],
    ['GAME_DVR_TOGGLE', 'gaming'],
    ['MOUSE_ACCEL_TOGGLE', 'gaming'],
    ['MMCSS_GAMES_TOGGLE', 'gaming'],
    ['TIMER_RESOLUTION_TOGGLE', 'gaming'],
    ['POWER_UNLOCK', 'optimize'],
    ['NETWORK_DNS_CONFIG', 'optimize'],
    ['TCP_STACK_TUNE', 'optimize'],
    ['BASELINE_CREATE', 'baseline'],
    ['STORAGE_SNAPSHOT', 'storage'],
    ['EMPTY_DIR_REMOVE', 'storage'],
    ['BELLMARK_CAPTURE', 'bellmark'],
  ])('%s opens %s', (type, page) => {
    expect(relatedPage(type)).toBe(page);
  });

  const Unrelated = ['CLEANUP', 'QUARANTINE_RESTORE', 'QUARANTINE_PURGE', 'LEFTOVER_CLEAN', 'SHADER_RESET'];
  it.each([...Unrelated, '', undefined])('%s has no related tool', (type) => {
    expect(relatedPage(type)).toBeNull();
  });
});

describe('filterHistory', () => {
  const list = [
    entry({
      id: 'a',
      actionType: 'CLEANUP',
      summary: 'Cleaned 4 files',
      details: 'Recovery batch: batch_9',
      timestamp: daysAgo(2),
    }),
    entry({ id: 'b', actionType: 'STARTUP_TOGGLE', summary: 'Disabled Spotify', timestamp: daysAgo(8) }),
    entry({ id: 'c', actionType: 'RAM_TRIM', summary: 'Trimmed memory', timestamp: daysAgo(40) }),
    entry({ id: 'd', actionType: 'CLEANUP', summary: 'Emptied Recycle Bin', timestamp: 'not a date' }),
    // Fields the back end left out must not break the search.
    { id: 'e', actionType: 'POWER_SCHEME', timestamp: daysAgo(0) } as unknown as ActionHistoryEntry,
  ];
  const ids = (filter: Partial<Parameters<typeof filterHistory>[1]>) =>
    filterHistory(list, { type: AllTypes, days: 0, search: '', ...filter }, Now).map((e) => e.id);

  it.each([
    ['everything', {}, ['a', 'b', 'c', 'd', 'e']],
    ['one type', { type: 'CLEANUP' }, ['a', 'd']],
    ['last 7 days, leaving out undated entries', { days: 7 }, ['a', 'e']],
    ['last 30 days', { days: 30 }, ['a', 'b', 'e']],
    ['search in the summary, ignoring case', { search: 'SPOTIFY' }, ['b']],
    ['search in the details', { search: 'batch_9' }, ['a']],
    ['search in the action type', { search: 'ram_trim' }, ['c']],
    ['search across summary and details', { search: 'files recovery' }, ['a']],
    ['all filters together', { type: 'CLEANUP', days: 7, search: 'cleaned' }, ['a']],
    ['no match', { search: 'nothing like this' }, []],
  ] as const)('%s', (_name, filter, expected) => {
    expect(ids(filter)).toEqual(expected);
  });
});

it('offers each action type once, sorted, in words', () => {
  const options = typeOptions([
    entry({ actionType: 'STARTUP_TOGGLE' }),
    entry({ actionType: 'CLEANUP' }),
    entry({ actionType: 'GAME_DVR_TOGGLE' }),
    entry({ actionType: 'CLEANUP' }),
  ]);
  expect(options).toEqual([
    { value: 'all', label: 'All activity types' },
    { value: 'CLEANUP', label: 'cleanup' },
    { value: 'GAME_DVR_TOGGLE', label: 'game dvr toggle' },
    { value: 'STARTUP_TOGGLE', label: 'startup toggle' },
  ]);
});

describe('export', () => {
  const entries = [
    entry({ actionType: 'CLEANUP', summary: 'Cleaned', details: 'C:\\Users\\Temp', batchId: 'batch_7' }),
    entry({ actionType: 'RAM_TRIM', summary: 'Trimmed', details: 'chrome.exe' }),
  ];
  const at = new Date(Now);

  it('leaves details and recovery ids out entirely unless asked for', () => {
    const record = buildExport(entries, false, at);
    for (const item of record.entries) {
      expect(Object.keys(item)).toEqual(['timestamp', 'actionType', 'summary']);
    }
    expect(exportText(entries, false, at)).not.toContain('batch_7');
    expect(exportText(entries, false, at)).not.toContain('Temp');
  });

  it('includes them when asked, as two-space indented JSON with the time in UTC', () => {
    const text = exportText(entries, true, at);
    expect(text).toContain('\n  "scope": "Filtered local activity history"');
    const parsed = JSON.parse(text);
    expect(parsed.exportedAt).toBe('2026-03-20T12:00:00.000Z');
    expect(Object.keys(parsed)).toEqual(['exportedAt', 'scope', 'entries']);
    expect(parsed.entries[0]).toMatchObject({ details: 'C:\\Users\\Temp', batchId: 'batch_7' });
    expect(parsed.entries[1]).toMatchObject({ details: 'chrome.exe', batchId: '' });
  });

  it('says what the copy holds', () => {
    expect(exportNotice(2, false)).toBe('Copied 2 activity records. Details and recovery IDs omitted.');
    expect(exportNotice(1, true)).toBe('Copied 1 activity records. Detailed paths may be included.');
  });
});

describe('pastRetention', () => {
  it.each([
    [14, 15, true],
    [14, 13, false],
    [7, 7.5, true],
    // 0 turns the review hint off, however old the batch.
    [0, 400, false],
  ])('retention %d days, batch %d days old: %s', (retention, age, expected) => {
    expect(pastRetention(daysAgo(age), retention, Now)).toBe(expected);
  });

  it('never flags a batch whose date cannot be read', () => {
    expect(pastRetention('', 14, Now)).toBe(false);
    expect(pastRetention(undefined, 14, Now)).toBe(false);
    // Never set: not the oldest batch there is.
    expect(pastRetention('0001-01-01T00:00:00Z', 14, Now)).toBe(false);
  });
});

describe('batch action texts', () => {
  const batch = { batchId: 'batch_1', createdAt: daysAgo(3), totalBytes: 1536, fileCount: 4 };

  it('asks before deleting and before restoring', () => {
    const date = formatDate(batch.createdAt, 'en-US');
    expect(purgeQuestion(batch, 'en-US')).toBe(
      'Permanently delete this recovery batch?\n\n4 files · 1.5 KB\nCreated ' +
        date +
        '\n\nThis cannot be undone. Files in this batch will no longer be recoverable through Kelmira.',
    );
    expect(restoreQuestion(batch, 'en-US')).toBe(
      `Restore 4 files from ${date}?\n\n` +
        'Files return to their original folders. Existing files will not be overwritten; ' +
        'any conflicts will be reported.',
    );
  });

  it('names every file that could not be restored', () => {
    const conflict = 'original path already exists or cannot be checked: C:\\Users\\u\\Temp\\a.log';
    expect(restoreNotice({ count: 2, bytesRestored: 2048, errors: [conflict] }, 'en-US')).toBe(
      `Restored 2 files (2 KB).\nCould not restore:\n${conflict}`,
    );
    expect(restoreNotice({ count: 3, bytesRestored: 1536, errors: null }, 'en-US')).toBe(
      'Restored 3 files (1.5 KB).',
    );
    expect(restoreNotice(null)).toBe('Restored 0 files (0 B).');
  });
});
