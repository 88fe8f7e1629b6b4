import { describe, expect, it } from 'vitest';
import type { BaselineDelta, BaselineSnapshot, InstalledApp, StartupEntry } from '../records';
import {
  categories,
  comparisonText,
  countLine,
  keepSelection,
  NotCapturedText,
  optionText,
  snapshotName,
  storageRows,
} from './baselineLogic';

function snapshot(id: string, label = id): BaselineSnapshot {
  return {
    id,
    timestamp: '2025-03-01T13:00:00+01:00',
    label,
    osVersion: 'Windows',
    installedApps: [],
    startupEntries: [],
    storageUsage: {},
  };
}

function app(name: string, version: string): InstalledApp {
  return {
    name,
    version,
    publisher: 'Vendor',
    installDate: '',
    installLocation: 'C:\\Program Files\\' + name,
    uninstallString: 'C:\\uninstall.exe',
    estimatedSizeKb: 0,
    formattedSize: '',
    source: 'HKLM',
  };
}

function startup(name: string): StartupEntry {
  return {
    id: 'HKCU Run:' + name,
    name,
    command: `"C:\\${name}\\${name}.exe" --background`,
    location: 'HKCU Run',
    enabled: true,
    publisher: '',
    description: '',
    impact: 'Unknown',
    isCrucial: false,
  };
}

function delta(over: Partial<BaselineDelta> = {}): BaselineDelta {
  return {
    baselineId: 'baseline_1',
    baselineLabel: 'Before the game',
    baselineDate: '2025-03-01T12:00:00Z',
    currentDate: '2025-03-02T12:00:00Z',
    newStartupItems: null,
    removedStartup: null,
    appsInstalled: null,
    appsRemoved: null,
    appsUpdated: null,
    storageGrowth: null,
    investigationLeads: null,
    ...over,
  };
}

describe('the saved list', () => {
  it('keeps a listed selection, else takes the first, else none', () => {
    const list = [snapshot('baseline_1'), snapshot('baseline_2')];
    expect(keepSelection(list, 'baseline_2')).toBe('baseline_2');
    expect(keepSelection(list, 'baseline_9')).toBe('baseline_1');
    expect(keepSelection([], 'baseline_1')).toBe('');
  });

  it('counts points and names a blank save', () => {
    expect([0, 1, 2].map(countLine)).toEqual([
      '0 saved comparison points',
      '1 saved comparison point',
      '2 saved comparison points',
    ]);
    expect(snapshotName('   ')).toBe('My PC setup');
    expect(snapshotName('  Before the driver  ')).toBe('Before the driver');
    expect(optionText(snapshot('baseline_1', 'Clean'), 'en-GB', 'UTC')).toBe('Clean · 1 Mar 2025, 12:00');
    expect(optionText({ ...snapshot('baseline_1', 'Odd'), timestamp: 'yesterday' }, 'en-GB')).toBe(
      'Odd · Date unavailable',
    );
  });
});

describe('a comparison', () => {
  it('lists every category in order with its row texts, null lists counting as empty', () => {
    const shown = categories(
      delta({
        appsInstalled: [app('Hollow Knight', '1.5')],
        appsRemoved: [app('Notepad++', '8.6.9')],
        appsUpdated: [{ name: 'Steam', oldVersion: '2.10.91.91', newVersion: '2.10.91.92', publisher: 'Valve' }],
        newStartupItems: [startup('Discord')],
      }),
    );
    expect(shown).toEqual([
      { title: 'Apps installed', rows: ['Hollow Knight · 1.5'], notCaptured: false },
      { title: 'Apps removed', rows: ['Notepad++ · 8.6.9'], notCaptured: false },
      { title: 'Apps updated', rows: ['Steam · 2.10.91.91 → 2.10.91.92'], notCaptured: false },
      { title: 'Startup entries added', rows: ['Discord'], notCaptured: false },
      { title: 'Startup entries removed', rows: [], notCaptured: false },
    ]);
  });

  it('marks the categories of a list the snapshot did not capture', () => {
    const shown = categories(delta({ notCaptured: ['installedApps'] }));
    expect(shown.map((category) => category.notCaptured)).toEqual([true, true, true, false, false]);
  });

  it('shows storage changes with a true minus sign', () => {
    const row = { oldSizeBytes: 0, newSizeBytes: 0, percentageGrowth: 0, attribution: '', isInvestigation: false };
    expect(
      storageRows(
        delta({
          storageGrowth: [
            { ...row, path: 'C:\\Games', deltaBytes: 1610612736 },
            { ...row, path: 'C:\\Temp', deltaBytes: -2048 },
          ],
        }),
        'en-GB',
      ),
    ).toEqual(['C:\\Games: +1.5 GB', 'C:\\Temp: −2 KB']);
  });

  it('copies names and versions in blocks, never a command or a path', () => {
    const text = comparisonText(
      delta({ appsRemoved: [app('Notepad++', '8.6.9')], newStartupItems: [startup('Discord')], notCaptured: [] }),
      'en-GB',
      'UTC',
    );
    expect(text).toBe(
      [
        'Kelmira configuration comparison',
        'Snapshot: Before the game · 1 Mar 2025, 12:00',
        'Compared: 2 Mar 2025, 12:00',
        'Apps installed:\nNone detected',
        'Apps removed:\nNotepad++ · 8.6.9',
        'Apps updated:\nNone detected',
        'Startup entries added:\nDiscord',
        'Startup entries removed:\nNone detected',
        'Changes are clues, not confirmed causes. This snapshot is not a system backup.',
      ].join('\n\n'),
    );
    expect(text).not.toContain('C:\\');
    expect(comparisonText(delta({ notCaptured: ['startupEntries'] }))).toContain(
      `Startup entries added:\n${NotCapturedText}`,
    );
  });
});
