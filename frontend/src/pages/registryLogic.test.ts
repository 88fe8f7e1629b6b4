import { describe, expect, it } from 'vitest';
import type { RegistryReviewEntry } from '../records';
import { cleanupConfirmText, eligible, filterEntries, typeText } from './registryLogic';

function entry(overrides: Partial<RegistryReviewEntry>): RegistryReviewEntry {
  return {
    id: 'a',
    category: 'Startup',
    scope: 'HKCU',
    valueName: 'Tool',
    valueType: 1,
    valueData: '',
    requiresElevation: false,
    cleanable: true,
    name: 'Tool',
    key: 'HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run',
    command: 'C:\\Gone\\tool.exe',
    target: 'C:\\Gone\\tool.exe',
    status: 'missing',
    detail: '',
    ...overrides,
  };
}

describe('registry findings', () => {
  it('selects machine-wide references only when elevated', () => {
    const machine = entry({ scope: 'HKLM', requiresElevation: true });
    expect(eligible(machine, false)).toBe(false);
    expect(eligible(machine, true)).toBe(true);
    expect(eligible(entry({ status: 'present' }), true)).toBe(false);
  });

  it('filters by category, finding and text', () => {
    const rows = [
      entry({ id: '1' }),
      entry({ id: '2', category: 'Fonts', status: 'review', cleanable: false, command: 'arial.ttf' }),
      entry({ id: '3', status: 'present', cleanable: false }),
    ];
    expect(filterEntries(rows, 'All categories', 'missing', '', new Set()).map((e) => e.id)).toEqual(['1']);
    expect(filterEntries(rows, 'Fonts', 'all', '', new Set()).map((e) => e.id)).toEqual(['2']);
    expect(filterEntries(rows, 'All categories', 'all', 'ARIAL', new Set()).map((e) => e.id)).toEqual(['2']);
    expect(filterEntries(rows, 'All categories', 'selected', '', new Set(['3'])).map((e) => e.id)).toEqual(['3']);
  });

  it('shows twenty references in the confirmation and names the rest', () => {
    const selected = Array.from({ length: 25 }, (_, i) => entry({ id: String(i), name: `Tool ${i}` }));
    const text = cleanupConfirmText(selected);
    expect(text.startsWith('Clean 25 selected missing-file references?\n\nStartup · Tool 0\n')).toBe(true);
    expect(text).toContain('Tool 19\n');
    expect(text).not.toContain('Tool 20\n');
    expect(text).toContain('First 20 of 25 selected values shown above.');
    expect(text).toContain('Selected categories: Startup: 25, Application paths: 0,');
  });

  it('names the value type with the original count for counters', () => {
    expect(typeText(entry({ valueType: 4, valueData: '3' }))).toBe('DWORD · original count 3');
    expect(typeText(entry({ valueType: 2 }))).toBe('Expandable string');
  });
});
