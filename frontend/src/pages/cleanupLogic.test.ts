import { describe, expect, it } from 'vitest';
import type { CleanScanItem } from '../records';
import {
  cleanupConfirmation,
  cleanupTotals,
  defaultSelection,
  executeLabel,
  filterItems,
  initialSelection,
  itemAction,
  offeredRules,
  pageOf,
  presetCountText,
  presetIds,
  presetPressed,
  Presets,
  recycleBinQuestion,
  resultSummary,
} from './cleanupLogic';
import { rule } from '../test/records';

const ChromeDefault = 'browser_cache_' + 'a'.repeat(64);
const FirefoxProfile = 'browser_cache_' + 'b'.repeat(64);

// What the back end offers: the built-in rules (with the recycle bin and the shader caches) and two
// browser profiles.
const Catalogue = [
  rule('user_temp'),
  rule('crash_dumps'),
  rule('discord_cache'),
  rule('spotify_cache'),
  rule('windows_temp', { supportsQuarantine: false, requiresElevation: true }),
  rule('explorer_thumbnails'),
  rule('directx_cache'),
  rule('delivery_optimization', { supportsQuarantine: false, requiresElevation: true }),
  rule('recycle_bin', { supportsQuarantine: false }),
  rule('shader_cache_nvidia', { isTroubleshootingOnly: true }),
  rule('shader_cache_amd', { isTroubleshootingOnly: true }),
  rule(ChromeDefault),
  rule(FirefoxProfile),
];
const Listed = offeredRules(Catalogue);

describe('categories', () => {
  it('offers neither troubleshooting rules nor the recycle bin', () => {
    const ids = Listed.map((r) => r.id);
    expect(ids).not.toContain('recycle_bin');
    expect(ids).not.toContain('shader_cache_nvidia');
    expect(ids).not.toContain('shader_cache_amd');
    expect(ids).toHaveLength(10);
    expect(offeredRules(null)).toEqual([]);
  });

  it('starts a first run with temp, Discord and every browser profile cache', () => {
    const chosen = defaultSelection(Listed);
    expect(chosen).toEqual(['user_temp', 'discord_cache', ChromeDefault, FirefoxProfile]);
    for (const id of ['spotify_cache', 'windows_temp', 'crash_dumps']) expect(chosen).not.toContain(id);
    // A browser rule that cannot keep a recovery copy is never ticked for the user.
    expect(defaultSelection([rule('browser_cache_x', { supportsQuarantine: false })])).toEqual([]);
  });

  const Defaults = ['user_temp', 'discord_cache', ChromeDefault, FirefoxProfile];

  it.each([
    ['no preferences', null, Defaults],
    ['nothing saved yet', { ruleIDs: ['crash_dumps'], saved: false }, Defaults],
    // Kept in the list's order, whatever order it was saved in.
    [
      'a saved choice',
      { ruleIDs: ['spotify_cache', 'crash_dumps'], saved: true },
      ['crash_dumps', 'spotify_cache'],
    ],
    ['a saved empty choice', { ruleIDs: [], saved: true }, []],
    ['a saved null list', { ruleIDs: null, saved: true }, []],
    // A removed browser profile, a rule no longer offered and a duplicate are all dropped.
    [
      'a saved choice naming rules that are gone',
      { ruleIDs: ['browser_cache_gone', 'recycle_bin', 'user_temp', 'user_temp'], saved: true },
      ['user_temp'],
    ],
  ])('selection from %s', (_name, preferences, expected) => {
    expect(initialSelection(Listed, preferences as never)).toEqual(expected);
  });
});

describe('presets', () => {
  const byLabel = (label: string) => Presets.find((p) => p.label === label)!;

  it.each([
    ['Temporary files', ['user_temp']],
    ['Browser caches', [ChromeDefault, FirefoxProfile]],
    ['App caches', ['discord_cache', 'spotify_cache']],
    ['Routine care', ['user_temp', 'discord_cache', 'spotify_cache', ChromeDefault, FirefoxProfile]],
  ])('%s selects its listed rules', (label, expected) => {
    expect(presetIds(byLabel(label), Listed)).toEqual(expected);
  });

  it('only picks rules that can keep a recovery copy, and counts nothing on a bare system', () => {
    const rules = [rule('chrome_cache', { supportsQuarantine: false }), rule('edge_cache')];
    expect(presetIds(byLabel('Browser caches'), rules)).toEqual(['edge_cache']);
    expect(presetIds(byLabel('App caches'), rules)).toEqual([]);
  });

  it.each([
    ['the same set in another order', ['b', 'a'], ['a', 'b'], true],
    ['a larger selection', ['a', 'b'], ['a', 'b', 'c'], false],
    ['a smaller selection', ['a', 'b'], ['a'], false],
    ['an empty preset and an empty selection', [], [], false],
  ])('pressed with %s: %s', (_name, ids, selection, expected) => {
    expect(presetPressed(ids, selection)).toBe(expected);
  });

  it('counts categories', () => {
    expect(presetCountText(1)).toBe('1 category');
    expect(presetCountText(0)).toBe('0 categories');
  });
});

function item(path: string, sizeBytes: number, isQuarantinable: boolean, ruleName = 'User Temporary Files') {
  const record: CleanScanItem = { ruleId: 'r', ruleName, path, sizeBytes, isQuarantinable };
  return record;
}

describe('totals and actions', () => {
  const items = [
    item('C:\\t\\a', 1000, true),
    item('C:\\t\\b', 200, true),
    item('C:\\w\\c', 30, false, 'Windows System Temporary Files'),
    item('C:\\t\\unselected', 5000, true),
    item('C:\\t\\odd', Number.NaN, true),
  ];
  const selected = new Set(['C:\\t\\a', 'C:\\t\\b', 'C:\\w\\c', 'C:\\t\\odd']);

  it.each([
    ['permanent', { count: 4, selectedBytes: 1230, quarantineBytes: 0, deletionBytes: 1230 }],
    ['quarantine', { count: 4, selectedBytes: 1230, quarantineBytes: 1200, deletionBytes: 30 }],
  ] as const)('in %s mode', (mode, expected) => {
    expect(cleanupTotals(items, selected, mode)).toEqual(expected);
  });

  it('deletes everything in permanent mode and quarantines only what can be', () => {
    expect(items.map((i) => itemAction(i, 'permanent'))).toEqual(Array(5).fill('Delete permanently'));
    expect(itemAction(items[0], 'quarantine')).toBe('Quarantine');
    expect(itemAction(items[2], 'quarantine')).toBe('Delete permanently');
  });

  it('labels the action with the mode and the count', () => {
    expect(executeLabel('permanent', 1)).toBe('Delete 1 selected item');
    expect(executeLabel('quarantine', 12)).toBe('Clean 12 selected items');
  });
});

describe('confirmation', () => {
  it('spells out a permanent deletion', () => {
    const asked = cleanupConfirmation(
      'permanent',
      { count: 1, selectedBytes: 1536, quarantineBytes: 0, deletionBytes: 1536 },
      'en-US',
    );
    expect(asked).toEqual({
      text:
        'Permanently delete 1 selected item (1.5 KB)?\n\n' +
        'These files will be fully removed, without going to quarantine or the Recycle Bin. ' +
        'Kelmira cannot restore them.\n\n' +
        'Protected and locked files are skipped. Actual space freed may be smaller than the preview.',
      confirmLabel: 'Delete permanently',
      destructive: true,
    });
  });

  it('splits a cleanup with recovery into what is kept and what is gone', () => {
    const asked = cleanupConfirmation(
      'quarantine',
      { count: 3, selectedBytes: 3072, quarantineBytes: 2048, deletionBytes: 1024 },
      'en-US',
    );
    expect(asked.text).toBe(
      'Clean 3 selected items?\n\n' +
        '2 KB will move to quarantine and remain recoverable.\n' +
        '1 KB will be deleted permanently.\n\n' +
        'Quarantined files still use disk space. Protected and locked files are skipped.',
    );
    expect(asked.confirmLabel).toBe('Clean selected items');
    expect(asked.destructive).toBe(true);
  });

  it('does not look dangerous when everything stays recoverable', () => {
    const totals = { count: 2, selectedBytes: 2048, quarantineBytes: 2048, deletionBytes: 0 };
    expect(cleanupConfirmation('quarantine', totals).destructive).toBe(false);
  });

  it('asks before emptying the recycle bin', () => {
    expect(recycleBinQuestion(3 * 1024 * 1024, 'en-US')).toBe(
      'Permanently empty the Windows Recycle Bin on all drives?\n\n' +
        '3 MB will be removed. This bypasses Kelmira quarantine and cannot be undone.',
    );
  });
});

describe('filter and pages', () => {
  const many = Array.from({ length: 120 }, (_, i) =>
    item(`C:\\Temp\\file${i}.tmp`, i, true, i % 2 === 0 ? 'User Temporary Files' : 'Discord Media Cache'),
  );

  it.each([
    [0, '1–50 of 120', 50],
    [1, '51–100 of 120', 50],
    [2, '101–120 of 120', 20],
    // A page past the end (after filtering or cleaning) shows the last one.
    [9, '101–120 of 120', 20],
    [-1, '1–50 of 120', 50],
  ])('page %d reads %s', (page, range, rows) => {
    const shown = pageOf(many, page);
    expect(shown.rangeText).toBe(range);
    expect(shown.rows).toHaveLength(rows);
    expect(shown.pageCount).toBe(3);
  });

  it('filters by path and category together, ignoring case', () => {
    expect(filterItems(many, 'DISCORD')).toHaveLength(60);
    expect(filterItems(many, 'file11')).toHaveLength(11);
    expect(filterItems(many, 'file7.tmp discord')).toHaveLength(1);
    expect(filterItems(many, '')).toHaveLength(120);
  });

  it('does not match the missing category of an item the back end sent without one', () => {
    const bare = { ruleId: 'r', path: 'C:\\Temp\\a.tmp', sizeBytes: 1, isQuarantinable: true };
    const items = [bare as CleanScanItem];
    expect(filterItems(items, 'undefined')).toEqual([]);
    expect(filterItems(items, 'a.tmp ')).toEqual(items);
  });

  it('shows "0 items" when the filter matches nothing', () => {
    const shown = pageOf(filterItems(many, 'no such file'), 0);
    expect(shown).toEqual({ rows: [], page: 0, pageCount: 1, rangeText: '0 items' });
  });
});

describe('result', () => {
  it.each([
    [
      'only quarantined',
      { filesQuarantined: 3, filesDeleted: 0, errors: null },
      'Cleanup finished',
      'Files held for recovery still use disk space. Review their batches below.',
    ],
    [
      'quarantined and deleted',
      { filesQuarantined: 1, filesDeleted: 5, errors: [] },
      'Cleanup finished',
      'Files held for recovery still use disk space. Review their batches below.',
    ],
    [
      'only deleted, with an issue',
      { filesQuarantined: 0, filesDeleted: 2, errors: ['Delete failed for C:\\t\\x: in use'] },
      'Cleanup finished with issues',
      'Deleted files were fully removed. No recovery copy was kept for those files.',
    ],
    [
      'nothing removed',
      { errors: null },
      'Cleanup finished',
      'No files were deleted or moved. Review skipped items and any issues below.',
    ],
  ])('%s', (_name, result, heading, sentence) => {
    expect(resultSummary(result)).toEqual({ heading, sentence });
  });
});
