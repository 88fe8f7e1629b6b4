// @vitest-environment jsdom
// The unsaved-changes guard through the whole frame: the real shell and Settings page on a fake back end.
import '../test/dom';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppSettings } from '../records';

const Saved = {
  theme: 'oled',
  accentColor: 'cyan',
  protectedFolders: [],
  gameMemoryThreshold: 85,
  memoryTargetMB: 512,
  quarantineRetentionDays: 14,
} as unknown as AppSettings;

const calls: string[] = [];
let checkAtStart = false;

vi.mock('../bridge', () => ({
  call: vi.fn(async (method: string) => {
    calls.push(method);
    const answers: Record<string, unknown> = {
      GetSettings: { ...Saved, checkForUpdatesOnStartup: checkAtStart },
      GetAvailableSoftwareUpdates: [],
      IsProcessElevated: false,
      IsBellmarkRecording: false,
      GetQuarantineInfo: { totalSizeBytes: 0, batches: [], directory: '' },
      GetActionHistory: [],
      RestartAsAdmin: null,
    };
    return answers[method];
  }),
  on: vi.fn(() => () => {}),
}));

const { Shell } = await import('./Shell');

const Question = 'Discard your unsaved preferences?';

type User = ReturnType<typeof userEvent.setup>;

const tool = (name: string) =>
  within(screen.getByRole('navigation', { name: 'Tools' })).getByRole('button', { name });

async function settingsWithAnEdit() {
  const user = userEvent.setup();
  render(<Shell />);
  await user.click(tool('Settings'));
  await screen.findByText('Preferences are saved.');
  await user.click(screen.getByRole('radio', { name: 'Rose' }));
  screen.getByText('You have unsaved preferences.');
  return user;
}

function dialog() {
  return screen.queryByRole('alertdialog', { name: 'Review this action' });
}

describe('leaving unsaved preferences', () => {
  beforeEach(() => {
    calls.length = 0;
  });

  it.each([
    ['choosing another page', (user: User) => user.click(tool('History & recovery'))],
    [
      'restarting as Administrator',
      (user: User) => user.click(screen.getByRole('button', { name: 'Standard access · Elevate' })),
    ],
  ])('by %s asks first; Cancel keeps the page and the edit', async (_way, leave) => {
    const user = await settingsWithAnEdit();
    await leave(user);
    expect(dialog()?.textContent).toContain(Question);
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(dialog()).toBeNull();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Settings');
    expect(screen.getByRole('radio', { name: 'Rose' }).getAttribute('aria-checked')).toBe('true');
    expect(calls).not.toContain('RestartAsAdmin');
  });

  it('restarts as Administrator only after the user agrees to discard', async () => {
    const user = await settingsWithAnEdit();
    await user.click(screen.getByRole('button', { name: 'Standard access · Elevate' }));
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    await waitFor(() => expect(calls).toContain('RestartAsAdmin'));
  });

  it('asks the browser before the window closes, and stops asking once discarded', async () => {
    const user = await settingsWithAnEdit();
    const closing = () => {
      const event = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(closing()).toBe(true);
    await user.click(screen.getByRole('button', { name: 'Discard' }));
    expect(closing()).toBe(false);
    // Nothing unsaved: leaving asks nothing, and the new page's heading takes the focus.
    await user.click(tool('History & recovery'));
    expect(dialog()).toBeNull();
    const heading = screen.getByRole('heading', { level: 1 });
    expect(heading.textContent).toBe('History & recovery');
    await waitFor(() => expect(document.activeElement).toBe(heading));
    expect(document.title).toBe('History & recovery · Kelmira');
  });
});

describe('the tool search shortcut', () => {
  // The physical key decides: on a Cyrillic layout the same key types "л".
  it.each([
    ['k', 'KeyK'],
    ['K', 'KeyK'],
    ['л', 'KeyK'],
  ])('Ctrl with %j (%s) focuses the search', (key, code) => {
    render(<Shell />);
    fireEvent.keyDown(window, { key, code, ctrlKey: true });
    expect(document.activeElement).toBe(screen.getByRole('searchbox', { name: 'Find a tool' }));
  });
});

describe('the start-up update check', () => {
  beforeEach(() => {
    calls.length = 0;
  });

  it.each([
    [true, 1],
    [false, 0],
  ])('with the setting %s asks for updates %i time(s), even after Settings reads the settings again', async (on, times) => {
    checkAtStart = on;
    try {
      const user = userEvent.setup();
      render(<Shell />);
      await user.click(tool('Settings'));
      await screen.findByText('Preferences are saved.');
      await waitFor(() => expect(calls.filter((m) => m === 'GetSettings').length).toBe(2));
      expect(calls.filter((m) => m === 'GetAvailableSoftwareUpdates').length).toBe(times);
    } finally {
      checkAtStart = false;
    }
  });
});
