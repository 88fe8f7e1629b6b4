import { describe, expect, it } from 'vitest';
import type { AppSettings } from '../records';
import {
  AccentChoices,
  MaxImportLength,
  RetentionChoices,
  TargetChoices,
  ThresholdChoices,
  applyImport,
  checkNewFolder,
  choicesWith,
  draftOf,
  importReview,
  isDirty,
  parseImport,
  rebaseDraft,
  transferRecord,
  type TransferPreferences,
} from './settingsLogic';

const Personal = [
  'C:\\Users\\ana\\Documents',
  'C:\\Users\\ana\\Desktop',
  'C:\\Users\\ana\\Downloads',
  'C:\\Users\\ana\\Saved Games',
];

function settings(change: Partial<AppSettings> = {}): AppSettings {
  return {
    favoriteTools: ['cleanup'],
    favoriteToolsSaved: true,
    cleanupRuleIDs: [],
    cleanupSelectionSaved: false,
    memoryTargetMB: 512,
    gameMemoryThreshold: 85,
    theme: 'oled',
    accentColor: 'cyan',
    quarantineRetentionDays: 14,
    autoPruneQuarantine: false,
    showHiddenFolders: true,
    showSystemFolders: false,
    storageMinFileSizeMb: 10,
    autoPauseDuringGaming: true,
    protectedFolders: [...Personal, 'D:\\Projects'],
    telemetryEnabled: false,
    autoCleanSchedule: 'disabled',
    autoTrimRAMOnIdle: false,
    quickCleanCategories: ['user_temp', 'windows_temp'],
    startAsAdminByDefault: false,
    checkForUpdatesOnStartup: false,
    ...change,
  };
}

const Valid: TransferPreferences = {
  theme: 'charcoal',
  accentColor: 'violet',
  gameMemoryThreshold: 80,
  memoryTargetMB: 1024,
  showHiddenFolders: false,
  showSystemFolders: true,
  quarantineRetentionDays: 30,
};

function exported(preferences: unknown = Valid, top: Record<string, unknown> = {}): string {
  return JSON.stringify({ kind: 'KelmiraPreferences', format: 1, preferences, ...top });
}

describe('unsaved changes', () => {
  it('follows the draft away from the saved record and back', () => {
    const saved = settings();
    const draft = draftOf(saved)!;
    expect(isDirty(draft, saved)).toBe(false);

    const changed = { ...draft, accentColor: 'rose' };
    expect(isDirty(changed, saved)).toBe(true);
    // Choosing the saved accent again is no change, even though the record was rebuilt.
    expect(isDirty({ ...changed, accentColor: 'cyan' }, saved)).toBe(false);
    // Discarding starts over from the saved record.
    expect(isDirty(draftOf(saved), saved)).toBe(false);
  });

  it('sees a change inside a list and keeps fields this build does not know', () => {
    const saved = settings({ futureOption: { level: 2 } });
    const draft = draftOf(saved)!;
    expect(isDirty(draft, saved)).toBe(false);
    expect(isDirty({ ...draft, protectedFolders: [...Personal] }, saved)).toBe(true);
    expect(JSON.parse(JSON.stringify(draft)).futureOption).toEqual({ level: 2 });
  });

  it('keeps edits made before a fresh record arrived, and takes everything else from it', () => {
    const previous = settings();
    const edited = { ...previous, accentColor: 'rose', protectedFolders: [...Personal] };
    const fresh = settings({ theme: 'charcoal', accentColor: 'amber' });
    const rebased = rebaseDraft(edited, previous, fresh);
    expect(rebased).toEqual({ ...fresh, accentColor: 'rose', protectedFolders: [...Personal] });
    // Nothing edited: the fresh record as it is, and not unsaved.
    expect(isDirty(rebaseDraft(draftOf(previous), previous, fresh), fresh)).toBe(false);
    expect(rebaseDraft(edited, previous, null)).toBeNull();
  });

  it('is never reported without settings', () => {
    expect(isDirty(null, settings())).toBe(false);
    expect(isDirty(settings(), null)).toBe(false);
  });
});

describe('adding a protected folder', () => {
  const list = [...Personal, 'D:\\Projects', '\\\\nas\\backup\\photos'];
  const FullPath = 'Enter a full folder path, such as D:\\Projects or a network share.';
  const Duplicate = 'That folder is already in your protected list.';

  it.each([
    ['Projects', FullPath],
    ['D:Projects', FullPath],
    ['D:/Projects', FullPath],
    ['1:\\Projects', FullPath],
    ['\\\\nas', FullPath],
    ['\\\\nas\\share', FullPath],
    ['\\\\\\share\\x', FullPath],
    ['d:\\projects', Duplicate],
    ['  D:\\PROJECTS\\  ', Duplicate],
    ['\\\\NAS\\Backup\\Photos', Duplicate],
    ['c:\\users\\ana\\documents', Duplicate],
  ])('refuses %j', (text, message) => {
    expect(checkNewFolder(text, list)).toEqual({ kind: 'refused', message });
  });

  it.each([
    ['  E:\\Games\\Saves  ', 'E:\\Games\\Saves'],
    ['z:\\', 'z:\\'],
    ['\\\\nas\\share\\', '\\\\nas\\share\\'],
    ['D:\\Projects2', 'D:\\Projects2'],
  ])('adds %j as %j', (text, path) => {
    expect(checkNewFolder(text, list)).toEqual({ kind: 'add', path });
  });

  it('ignores an empty field', () => {
    expect(checkNewFolder('   ', list)).toEqual({ kind: 'empty' });
  });
});

describe('preference export', () => {
  it('holds exactly the seven preferences of the saved settings, indented by two spaces', () => {
    const saved = settings({ theme: 'charcoal', memoryTargetMB: 0, quarantineRetentionDays: 0 });
    const text = transferRecord(saved);
    expect(text).toBe(
      [
        '{',
        '  "kind": "KelmiraPreferences",',
        '  "format": 1,',
        '  "preferences": {',
        '    "theme": "charcoal",',
        '    "accentColor": "cyan",',
        '    "gameMemoryThreshold": 85,',
        '    "memoryTargetMB": 0,',
        '    "showHiddenFolders": true,',
        '    "showSystemFolders": false,',
        '    "quarantineRetentionDays": 0',
        '  }',
        '}',
      ].join('\n'),
    );
    expect(text).not.toContain('Projects');
  });

  it('carries an accent the page does not offer through export and import unchanged', () => {
    const result = parseImport(transferRecord(settings({ accentColor: 'blue' })));
    expect(result).toEqual({ ok: true, preferences: expect.objectContaining({ accentColor: 'blue' }) });
    expect(AccentChoices.some((choice) => choice.id === 'blue')).toBe(false);
  });

  // The back end accepts values the import does not; the export takes the nearest one the import knows,
  // never turning a small value into "none".
  it.each([
    [{ gameMemoryThreshold: 72 }, { gameMemoryThreshold: 70 }],
    [{ gameMemoryThreshold: 99 }, { gameMemoryThreshold: 95 }],
    [{ memoryTargetMB: 300 }, { memoryTargetMB: 256 }],
    [{ memoryTargetMB: 100 }, { memoryTargetMB: 256 }],
    [{ memoryTargetMB: 20000 }, { memoryTargetMB: 8192 }],
    [{ quarantineRetentionDays: 90 }, { quarantineRetentionDays: 60 }],
    [{ quarantineRetentionDays: 3 }, { quarantineRetentionDays: 7 }],
    [{ theme: 'light' }, { theme: 'oled' }],
    [{ accentColor: 'teal' }, { accentColor: 'cyan' }],
  ])('exports saved %j as %j, which its own import accepts', (saved, expected) => {
    const result = parseImport(transferRecord(settings(saved as Partial<AppSettings>)));
    expect(result).toEqual({ ok: true, preferences: expect.objectContaining(expected) });
  });

  it('fills values missing from an old settings file so its own import accepts the export', () => {
    const old = settings();
    delete (old as Partial<AppSettings>).showHiddenFolders;
    delete (old as Partial<AppSettings>).quarantineRetentionDays;
    const result = parseImport(transferRecord({ ...old, gameMemoryThreshold: 0 }));
    expect(result.ok).toBe(true);
    if (result.ok) {
      expect(result.preferences).toMatchObject({
        gameMemoryThreshold: 85,
        showHiddenFolders: true,
        quarantineRetentionDays: 14,
      });
    }
  });
});

describe('preference import', () => {
  const Format = 'Use a Kelmira preference export in format 1.';
  const Fields = 'Only the seven supported preference fields can be imported.';
  const Appearance = 'Unsupported appearance preference.';
  const Ram = 'Unsupported RAM default.';
  const Storage = 'Unsupported storage or recovery preference.';

  it.each([
    ['an array', '[]', Format],
    ['null', 'null', Format],
    ['a number', '1', Format],
    ['an extra top-level key', exported(Valid, { note: 'hi' }), Format],
    ['another kind', exported(Valid, { kind: 'KelmiraSettings' }), Format],
    ['format 2', exported(Valid, { format: 2 }), Format],
    ['format as text', exported(Valid, { format: '1' }), Format],
    // The record's own shape is checked before anything inside it.
    ['a bad record around bad values', exported({ theme: 'light' }, { format: 2 }), Format],
    ['no preferences', JSON.stringify({ kind: 'KelmiraPreferences', format: 1 }), Fields],
    ['preferences as a list', exported([]), Fields],
    ['an eighth key', exported({ ...Valid, protectedFolders: [] }), Fields],
    ['a missing key', exported({ ...Valid, showSystemFolders: undefined }), Fields],
    ['a capitalised theme', exported({ ...Valid, theme: 'OLED' }), Appearance],
    ['a capitalised accent', exported({ ...Valid, accentColor: 'Cyan' }), Appearance],
    // Appearance is checked before the RAM values.
    [
      'a bad accent and a bad target',
      exported({ ...Valid, accentColor: 'teal', memoryTargetMB: 300 }),
      Appearance,
    ],
    ['a target of 300 MB', exported({ ...Valid, memoryTargetMB: 300 }), Ram],
    ['a target as text', exported({ ...Valid, memoryTargetMB: '1024' }), Ram],
    ['a threshold of 0', exported({ ...Valid, gameMemoryThreshold: 0 }), Ram],
    ['a threshold of 72', exported({ ...Valid, gameMemoryThreshold: 72 }), Ram],
    ['a flag written as 1', exported({ ...Valid, showHiddenFolders: 1 }), Storage],
    ['a flag set to null', exported({ ...Valid, showSystemFolders: null }), Storage],
    ['a review age of 90 days', exported({ ...Valid, quarantineRetentionDays: 90 }), Storage],
  ])('refuses %s', (_, text, error) => {
    expect(parseImport(text)).toEqual({ ok: false, error });
  });

  it('reports the parser’s own message for text that is not JSON', () => {
    let message = '';
    try {
      JSON.parse('{"kind": ');
    } catch (error) {
      message = (error as Error).message;
    }
    expect(message).not.toBe('');
    expect(parseImport('{"kind": ')).toEqual({ ok: false, error: message });
  });

  it('refuses text over 16 KB before reading it, and accepts padding up to the limit', () => {
    const body = exported();
    const atLimit = body + ' '.repeat(MaxImportLength - body.length);
    expect(parseImport(atLimit)).toEqual({ ok: true, preferences: Valid });
    expect(parseImport(atLimit + ' ')).toEqual({ ok: false, error: 'Preference text exceeds 16 KB.' });
    expect(parseImport('x'.repeat(MaxImportLength + 1))).toEqual({
      ok: false,
      error: 'Preference text exceeds 16 KB.',
    });
  });

  it('accepts every value the back end knows, aliases included', () => {
    for (const accentColor of ['purple', 'green', 'orange', 'red', 'blue', 'emerald']) {
      expect(parseImport(exported({ ...Valid, accentColor })).ok).toBe(true);
    }
    for (const memoryTargetMB of TargetChoices) {
      expect(parseImport(exported({ ...Valid, memoryTargetMB })).ok).toBe(true);
    }
    for (const gameMemoryThreshold of ThresholdChoices) {
      expect(parseImport(exported({ ...Valid, gameMemoryThreshold })).ok).toBe(true);
    }
    for (const quarantineRetentionDays of RetentionChoices) {
      expect(parseImport(exported({ ...Valid, quarantineRetentionDays })).ok).toBe(true);
    }
  });

  it('describes an import for review, naming theme and accent as the page does', () => {
    expect(importReview(Valid)).toEqual([
      'Charcoal · Violet · RAM threshold 80% · target 1024 MB',
      'Hidden folders: hidden · System folders: shown · Recovery review: 30 days',
    ]);
    expect(
      importReview({ ...Valid, memoryTargetMB: 0, quarantineRetentionDays: 0, showHiddenFolders: true }),
    ).toEqual([
      'Charcoal · Violet · RAM threshold 80% · target All selected apps',
      'Hidden folders: shown · System folders: shown · Recovery review: no threshold',
    ]);
    // An alias reads as the colour it shows; an accepted accent the page does not offer, by its id.
    expect(importReview({ ...Valid, theme: 'oled', accentColor: 'purple' })[0]).toMatch(
      /^Midnight · Violet · /,
    );
    expect(importReview({ ...Valid, accentColor: 'cyan' })[0]).toMatch(/^Charcoal · Mint · /);
    expect(importReview({ ...Valid, accentColor: 'blue' })[0]).toMatch(/^Charcoal · Blue · /);
  });

  it('changes only the seven preferences of the draft', () => {
    const draft = settings({ startAsAdminByDefault: true });
    const merged = applyImport(draft, Valid);
    expect(merged).toEqual({ ...draft, ...Valid });
    expect(merged.protectedFolders).toEqual(draft.protectedFolders);
    expect(merged.favoriteTools).toEqual(['cleanup']);
    expect(isDirty(merged, draft)).toBe(true);
  });
});

describe('choices for a saved value the page does not offer', () => {
  it.each([
    [85, ThresholdChoices, [70, 75, 80, 85, 90, 95]],
    [72, ThresholdChoices, [70, 72, 75, 80, 85, 90, 95]],
    [300, TargetChoices, [256, 300, 512, 1024, 2048, 4096, 8192, 0]],
    [0, TargetChoices, [256, 512, 1024, 2048, 4096, 8192, 0]],
    [90, RetentionChoices, [0, 7, 14, 30, 60, 90]],
    [3, RetentionChoices, [0, 3, 7, 14, 30, 60]],
    ['soon', RetentionChoices, [0, 7, 14, 30, 60]],
  ])('places %j among %j', (current, choices, expected) => {
    expect(choicesWith(choices, current)).toEqual(expected);
  });
});
