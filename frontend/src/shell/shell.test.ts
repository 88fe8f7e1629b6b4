import { describe, expect, test } from 'vitest';
import { formatDate, formatSize } from '../format';
import { accentColours, applyAppearance } from './appearance';
import { Briefs, Pages, searchPages } from './navigation';
import { addNotice, MaxNotices, noticeKind } from './notices';
import { addProgress, KeptLines, NoProgress } from './progress';
import { readCachedSpecs, readCachedStartup, writeCached } from './storage';

describe('tool search', () => {
  test.each([
    ['tasks', ['startup']],
    ['  TASKS ', ['startup']],
    ['recycle', ['cleanup']],
    // Keywords count as much as titles; descriptions do not.
    ['winget', ['updates']],
    ['next steps', []],
    ['zzz', []],
  ])('%j lists %j', (text, ids) => {
    expect(searchPages(text).map((page) => page.id)).toEqual(ids);
  });

  test('an empty or blank search lists all fourteen pages in display order', () => {
    expect(searchPages('')).toEqual(Pages);
    expect(searchPages('   ').map((page) => page.id)).toEqual(Pages.map((page) => page.id));
    expect(Pages).toHaveLength(14);
  });

  test('timer appears under both gaming and advanced tools', () => {
    expect(searchPages('timer').map((page) => page.id)).toEqual(['gaming', 'optimize']);
  });

  test('every page but Home has a brief', () => {
    expect(Object.keys(Briefs).sort()).toEqual(
      Pages.map((page) => page.id)
        .filter((id) => id !== 'overview')
        .sort(),
    );
  });
});

describe('notices', () => {
  test.each([
    ['Cleanup failed: access denied', 'error'],
    ['Could not open Explorer: gone', 'error'],
    ['UNABLE to read', 'error'],
    ['Disk error reported', 'error'],
    ['This cannot be undone', 'error'],
    ['Path copied.', 'info'],
    ['Preferences saved.', 'info'],
  ] as const)('%j is shown as %s', (text, kind) => {
    expect(noticeKind(text)).toBe(kind);
  });

  test('a sixth notice pushes out the oldest', () => {
    let list = addNotice([], 1, 'one');
    for (let id = 2; id <= 6; id++) list = addNotice(list, id, `notice ${id}`);
    expect(list).toHaveLength(MaxNotices);
    expect(list.map((notice) => notice.id)).toEqual([2, 3, 4, 5, 6]);
  });
});

describe('accent colours', () => {
  test.each([
    ['violet', 'purple', '#b5a4ff'],
    ['emerald', 'green', '#7ccf9d'],
    ['amber', 'orange', '#e9be70'],
    ['rose', 'red', '#f59aa9'],
    ['cyan', 'blue', '#6dd6c8'],
  ])('%s and %s share %s', (first, second, main) => {
    expect(accentColours(first)).toEqual(accentColours(second));
    expect(accentColours(first).main).toBe(main);
  });

  test('case is ignored and an unknown accent gets the cyan colours', () => {
    expect(accentColours('PURPLE').main).toBe('#b5a4ff');
    expect(accentColours('teal')).toEqual(accentColours('cyan'));
    expect(accentColours('rose').dim).toBe('rgba(244, 63, 94, 0.15)');
  });

  test('the theme falls back to oled and no accent leaves the colours alone', () => {
    const attributes = new Map<string, string>();
    const properties = new Map<string, string>();
    const root = {
      setAttribute: (name: string, value: string) => attributes.set(name, value),
      style: { setProperty: (name: string, value: string) => properties.set(name, value) },
    } as unknown as HTMLElement;
    applyAppearance(root, null);
    expect(attributes.get('data-theme')).toBe('oled');
    expect(properties.size).toBe(0);
    applyAppearance(root, { theme: 'charcoal', accentColor: 'Green' });
    expect(attributes.get('data-theme')).toBe('charcoal');
    expect(properties.get('--accent')).toBe('#7ccf9d');
    expect(properties.get('--accent-glow')).toBe('rgba(16, 185, 129, 0.30)');
  });
});

describe('size text', () => {
  test.each([
    [1536, 'en-US', '1.5 KB'],
    [1536, 'de-DE', '1,5 KB'],
    [1023, 'en-US', '1,023 B'],
    [1024, 'en-US', '1 KB'],
    [1, 'en-US', '1 B'],
    [1.6, 'en-US', '2 B'],
    [5 * 1024 ** 3 + 1024 ** 3 / 4, 'en-US', '5.3 GB'],
    // Capped at PB: no unit beyond it.
    [3 * 1024 ** 6, 'en-US', '3,072 PB'],
    [0, 'en-US', '0 B'],
    [-5, 'en-US', '0 B'],
    [Number.NaN, 'en-US', '0 B'],
    [Number.POSITIVE_INFINITY, 'en-US', '0 B'],
    ['12', 'en-US', '0 B'],
    [null, 'en-US', '0 B'],
  ])('%j in %s reads %j', (value, locale, text) => {
    expect(formatSize(value, locale)).toBe(text);
  });
});

describe('date text', () => {
  test('a valid time is a medium date with a short time', () => {
    expect(formatDate('2026-03-04T05:06:00Z', 'en-US', 'UTC')).toBe('Mar 4, 2026, 5:06 AM');
  });

  // The back end's "never set" is a valid instant of year 1, not a date to show.
  test.each([
    ['not a date'],
    [''],
    [null],
    [undefined],
    [{}],
    ['2026-13-45T99:00:00Z'],
    ['0001-01-01T00:00:00Z'],
  ])('%j gives Date unavailable', (value) => {
    expect(formatDate(value, 'en-US', 'UTC')).toBe('Date unavailable');
  });
});

describe('update progress', () => {
  test('keeps the last lines, the current line and the last stage named', () => {
    let progress = NoProgress;
    for (let i = 0; i < KeptLines + 4; i++)
      progress = addProgress(progress, { packageId: 'A.B', line: `line ${i}`, stage: i === 3 ? 'downloading' : '' });
    expect(progress.lines).toHaveLength(KeptLines);
    expect(progress.lines[0]).toBe('line 4');
    expect(progress.current).toBe(`line ${KeptLines + 3}`);
    expect(progress.stage).toBe('downloading');
  });

  test('anything that is not an event leaves the progress unchanged', () => {
    for (const event of [null, 'text', 42, { stage: 'done' }, { line: 7 }])
      expect(addProgress(NoProgress, event)).toBe(NoProgress);
  });
});

describe('cached snapshots', () => {
  function store(values: Record<string, string>) {
    return {
      getItem: (key: string) => values[key] ?? null,
      setItem: (key: string, value: string) => {
        values[key] = value;
      },
    };
  }

  test('missing, unreadable or wrongly shaped keys give no snapshot', () => {
    expect(readCachedSpecs(store({}))).toBeNull();
    expect(readCachedSpecs(store({ kelmira_cached_specs: '{broken' }))).toBeNull();
    expect(readCachedSpecs(store({ kelmira_cached_specs: '[1,2]' }))).toBeNull();
    expect(readCachedStartup(store({ kelmira_cached_startup: '{"a":1}' }))).toEqual([]);
    expect(readCachedSpecs(undefined)).toBeNull();
  });

  test('a written snapshot reads back, and a refusing store is ignored', () => {
    const values: Record<string, string> = {};
    writeCached('kelmira_cached_specs', { cpu: 'x' }, store(values));
    expect(readCachedSpecs(store(values))).toEqual({ cpu: 'x' });
    const refusing = {
      getItem: () => null,
      setItem: () => {
        throw new Error('quota');
      },
    };
    expect(() => writeCached('kelmira_cached_specs', {}, refusing)).not.toThrow();
  });
});
