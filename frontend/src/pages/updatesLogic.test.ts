import { describe, expect, test } from 'vitest';
import type { SoftwareUpdate } from '../records';
import {
  appendOutput,
  notReadyReason,
  outcomeStatus,
  pinQuestion,
  readyRequest,
  runSummary,
  statusMark,
  updateQuestion,
  visibleUpdates,
  type RunOutcome,
} from './updatesLogic';

function update(id: string, extra: Partial<SoftwareUpdate> = {}): SoftwareUpdate {
  return {
    id,
    name: id.split('.')[0],
    currentVersion: '1.0',
    latestVersion: '2.0',
    source: 'winget',
    isPinned: false,
    needsReboot: false,
    statusNotice: '',
    isRunning: false,
    runningProcess: '',
    isBlocked: false,
    blockReason: '',
    ...extra,
  };
}

const result = (verified: boolean, success: boolean) => ({
  packageId: 'a.b',
  name: '',
  success,
  previousVersion: '1',
  newVersion: '2',
  verified,
  needsReboot: false,
  isRunning: false,
  message: 'm',
  logOutput: '',
});

describe('software updates', () => {
  const list = [
    update('Notepad++.Notepad++'),
    update('VideoLAN.VLC', { isPinned: true, isRunning: true }),
    update('voidtools.Everything', { isBlocked: true, blockReason: 'range', isRunning: true }),
    update('Spotify.Spotify', { isRunning: true, runningProcess: 'spotify.exe' }),
  ];

  test('status marks and reasons follow pinned, then blocked, then running', () => {
    expect(list.map(statusMark)).toEqual(['Ready', 'Pinned', 'Update separately', 'Close app first']);
    expect(list.map(notReadyReason)).toEqual([
      '',
      'Pinned apps are skipped. Unpin when you are ready.',
      'range',
      'Close spotify.exe normally, then check for updates again.',
    ]);
  });

  test('a run keeps only the updates still ready, and asks about them alone', () => {
    const refreshed = list.map((u) => (u.id === 'Spotify.Spotify' ? { ...u, isRunning: false } : u));
    const ready = readyRequest(refreshed, ['Notepad++.Notepad++', 'VideoLAN.VLC', 'Spotify.Spotify']);
    expect(ready.map((u) => u.id)).toEqual(['Notepad++.Notepad++', 'Spotify.Spotify']);
    expect(updateQuestion(ready).split('\n').slice(0, 4)).toEqual([
      'Update 2 applications?',
      '',
      'Notepad++: 1.0 → 2.0',
      'Spotify: 1.0 → 2.0',
    ]);
    expect(updateQuestion(ready.slice(0, 1))).toMatch(/^Update 1 application\?/);
  });

  test('the view filters by readiness and searches name and id', () => {
    expect(visibleUpdates(list, '', 'ready').map((u) => u.id)).toEqual(['Notepad++.Notepad++']);
    expect(visibleUpdates(list, '', 'attention')).toHaveLength(3);
    expect(visibleUpdates(list, 'VIDEOLAN', 'all').map((u) => u.id)).toEqual(['VideoLAN.VLC']);
  });

  test('pin questions name the app and the confirm label', () => {
    expect(pinQuestion(list[1])).toEqual({
      text: 'Allow VideoLAN to appear as an eligible update again?',
      confirmLabel: 'Unpin app',
    });
    expect(pinQuestion(list[0]).confirmLabel).toBe('Pin app');
  });

  test('results: unverified counts to review, not started does not', () => {
    const outcomes: RunOutcome[] = [
      { id: 'a.b', name: 'A', result: result(true, true) },
      { id: 'c.d', name: 'C', result: result(false, true) },
      { id: 'e.f', name: 'E', error: 'package is pinned; unpin it before updating' },
      { id: 'g.h', name: 'G', notStarted: true },
    ];
    expect(outcomes.map(outcomeStatus)).toEqual([
      'Version verified',
      'Completed · unverified',
      'Needs attention',
      'Not started',
    ]);
    expect(runSummary(4, outcomes)).toBe('4 of 4 processed · 1 version changes verified · 2 to review');
  });

  test('the live output keeps the newest 300 lines', () => {
    let lines: string[] = [];
    for (let i = 0; i < 305; i++) lines = appendOutput(lines, `line ${i}`);
    expect(lines).toHaveLength(300);
    expect(lines[0]).toBe('line 5');
  });
});
