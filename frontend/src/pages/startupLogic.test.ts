import { describe, expect, it } from 'vitest';
import type { ServiceEntry, StartupEntry } from '../records';
import {
  appTiles,
  asList,
  choicesResultText,
  confirmChoicesText,
  filterApps,
  filterTasks,
  planChoices,
  Presets,
  safetyBadge,
  startTypeLabel,
  suggestionCount,
} from './startupLogic';

function entry(over: Partial<StartupEntry>): StartupEntry {
  return {
    id: 'HKCU Run:x',
    name: 'x',
    command: 'x.exe',
    location: 'HKCU Run',
    enabled: true,
    publisher: '',
    description: '',
    impact: 'Unknown',
    isCrucial: false,
    ...over,
  };
}

function service(over: Partial<ServiceEntry>): ServiceEntry {
  return {
    canRestore: false,
    originalStartType: '',
    name: 'Spooler',
    displayName: 'Print Spooler',
    status: 'Running',
    startType: 'Auto',
    description: '',
    category: 'Peripherals',
    impact: 'Medium',
    recommendedState: 'Manual',
    isOptimized: false,
    ...over,
  };
}

describe('sign-in programs', () => {
  const entries = [
    entry({ name: 'Steam', publisher: 'Valve Corporation', impact: 'Medium' }),
    entry({ name: 'Big', impact: 'HIGH' }),
    entry({ name: 'Off', enabled: false, impact: 'High', location: 'HKLM Run' }),
  ];
  it('searches name, publisher, description and location, and filters', () => {
    expect(filterApps(entries, 'valve', 'all').map((e) => e.name)).toEqual(['Steam']);
    expect(filterApps(entries, 'hklm', 'all').map((e) => e.name)).toEqual(['Off']);
    expect(filterApps(entries, '', 'high').map((e) => e.name)).toEqual(['Big', 'Off']);
    expect(filterApps(entries, '', 'disabled').map((e) => e.name)).toEqual(['Off']);
  });
  it('counts only enabled entries on the tiles', () => {
    expect(appTiles(entries)).toEqual({ active: 2, high: 1, moderate: 1 });
  });
  it('reads a damaged cache as an empty list', () => {
    expect(asList({ a: 1 })).toEqual([]);
    expect(asList(null)).toEqual([]);
  });
});

describe('service choices', () => {
  const services = [
    service({}),
    service({ name: 'SysMain', displayName: 'SysMain (Superfetch)', startType: 'Manual', recommendedState: 'Disabled', category: 'Disk I/O' }),
    service({ name: 'WSearch', displayName: 'Windows Search Indexer', startType: 'Auto', isOptimized: false }),
  ];
  it('plans only existing services whose type differs', () => {
    const plan = planChoices(services, Presets[0].choices);
    expect(plan.map((p) => [p.service.name, p.choice])).toEqual([['WSearch', 'manual']]);
    expect(planChoices([services[1]], { sysmain: 'manual' })).toEqual([]);
  });
  it('words the confirmation and the result', () => {
    const text = confirmChoicesText(planChoices(services, { spooler: 'disabled' }));
    expect(text.split('\n').slice(0, 3)).toEqual(['Review service startup changes:', '', 'Print Spooler: Auto → Disabled']);
    expect(choicesResultText(1, 2, ['A: denied'])).toBe('1 of 2 service startup types changed.\n\nCould not change:\nA: denied');
    expect(choicesResultText(2, 2, [])).toBe('2 of 2 service startup types changed.');
  });
  it('labels start types and safety', () => {
    expect(startTypeLabel('demand')).toBe('Manual');
    expect(startTypeLabel('auto')).toBe('Auto');
    expect(safetyBadge(services[1])).toBe('Review before disabling');
    expect(safetyBadge(services[0])).toBe('⚠️ Feature / Caution');
    expect(safetyBadge(service({ impact: 'Low', category: 'General' }))).toBe('Review dependencies');
    expect(suggestionCount([...services, service({ category: 'System' })])).toBe(3);
  });
});

describe('tasks', () => {
  it('filters by category and searches path, action and author', () => {
    const tasks = [
      { taskName: 'A', taskPath: '\\A', status: 'Ready', isEnabled: true, action: 'googleupdate.exe', author: 'Google', description: '', category: 'Third-Party Updater', impact: 'High', isSafeToToggle: true },
      { taskName: 'B', taskPath: '\\Microsoft\\B', status: 'Ready', isEnabled: true, action: '', author: 'Microsoft', description: '', category: 'System', impact: 'Low', isSafeToToggle: false },
    ];
    expect(filterTasks(tasks, '', 'updaters').map((t) => t.taskName)).toEqual(['A']);
    expect(filterTasks(tasks, 'microsoft', 'all').map((t) => t.taskName)).toEqual(['B']);
    expect(filterTasks(tasks, 'google', 'system')).toEqual([]);
  });
});
