import { describe, expect, it } from 'vitest';
import type { CleanExecutionResult, CleanScanItem, CleanScanResult } from '../records';
import { cleanupReducer, initialCleanupState, type CleanupState } from './cleanupState';
import { rule } from '../test/records';

function item(path: string, isQuarantinable: boolean): CleanScanItem {
  return { ruleId: 'user_temp', ruleName: 'Temporary files', path, sizeBytes: 10, isQuarantinable };
}

function preview(items: CleanScanItem[]): CleanScanResult {
  return {
    scannedAt: '2026-03-04T05:06:00Z',
    totalCandidateBytes: 0,
    reclaimableBytes: 0,
    quarantinableBytes: 0,
    candidateCount: items.length,
    items,
    blockedProcesses: null,
  };
}

const Rules = [rule('user_temp'), rule('windows_temp', { supportsQuarantine: false }), rule('recycle_bin')];
const Bin = { info: { sizeBytes: 2048, sizeStr: '2 KB', numItems: 3 } };

function loaded(): CleanupState {
  return cleanupReducer(initialCleanupState(), {
    type: 'loaded',
    categories: { rules: Rules, preferences: { ruleIDs: ['windows_temp', 'gone_rule'], saved: true } },
    bin: Bin,
  });
}

describe('the Clean up space state', () => {
  it('offers the listed categories with the saved choice once both reads answered', () => {
    const state = loaded();
    expect(state.categories).toBe('ready');
    expect(state.rules.map((r) => r.id)).toEqual(['user_temp', 'windows_temp']);
    expect(state.selection).toEqual(['windows_temp']);
    expect(state.bin?.numItems).toBe(3);
  });

  it('offers no categories when a read failed, and says why; the bin stands on its own', () => {
    const state = cleanupReducer(initialCleanupState(), {
      type: 'loaded',
      categories: { error: 'settings file is locked' },
      bin: { error: 'access denied' },
    });
    expect(state.categories).toBe('failed');
    expect(state.loadError).toBe('Could not load cleanup categories: settings file is locked');
    expect([state.binState, state.binError]).toEqual([
      'failed',
      'Could not read the Recycle Bin: access denied',
    ]);
  });

  it('ticks only quarantinable items after a scan, on the first page, unfiltered', () => {
    let state = cleanupReducer(loaded(), { type: 'filterChanged', filter: 'old' });
    state = cleanupReducer(state, { type: 'pageChanged', page: 3 });
    state = cleanupReducer(state, { type: 'scanned', preview: preview([item('a', true), item('b', false)]) });
    expect([...state.chosen]).toEqual(['a']);
    expect([state.filter, state.page]).toEqual(['', 0]);
  });

  it('opens a preview handed over from Home with nothing ticked', () => {
    const state = initialCleanupState(preview([item('a', true)]));
    expect(state.preview?.items).toHaveLength(1);
    expect(state.chosen.size).toBe(0);
  });

  it('drops the review after a cleanup and has the recovery list read again', () => {
    let state = cleanupReducer(loaded(), { type: 'scanned', preview: preview([item('a', true)]) });
    state = cleanupReducer(state, { type: 'actionFailed', error: 'Cleanup failed: busy' });
    const before = state.recoveryKey;
    state = cleanupReducer(state, {
      type: 'cleaned',
      result: { filesQuarantined: 1, errors: null } as unknown as CleanExecutionResult,
    });
    expect(state.preview).toBeNull();
    expect(state.chosen.size).toBe(0);
    expect(state.actionError).toBe('');
    expect(state.result?.filesQuarantined).toBe(1);
    expect(state.result?.errors).toEqual([]);
    expect(state.recoveryKey).toBe(before + 1);
  });

  it('keeps a selection in the list’s order and without categories that are not listed', () => {
    const state = cleanupReducer(loaded(), {
      type: 'selectionChanged',
      ids: ['windows_temp', 'nope', 'user_temp'],
    });
    expect(state.selection).toEqual(['user_temp', 'windows_temp']);
  });
});
