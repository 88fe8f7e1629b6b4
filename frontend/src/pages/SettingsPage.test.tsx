// @vitest-environment jsdom
// The Settings page's unsaved flag: what it tells the shell, what its save bar says, and what a fresh
// record from the shell does to edits in progress.
import '../test/dom';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { AppSettings } from '../records';
import type { PageProps } from '../shell/services';

vi.mock('../bridge', () => ({ call: vi.fn(async () => null), on: vi.fn(() => () => {}) }));

const { default: SettingsPage } = await import('./SettingsPage');

const Saved = {
  theme: 'oled',
  accentColor: 'cyan',
  protectedFolders: [
    'C:\\Users\\ana\\Documents',
    'C:\\Users\\ana\\Desktop',
    'C:\\a',
    'C:\\b',
    'D:\\Projects',
  ],
  gameMemoryThreshold: 85,
  memoryTargetMB: 512,
  quarantineRetentionDays: 14,
  showHiddenFolders: true,
} as unknown as AppSettings;

function props(settings: AppSettings | null, onDirty = vi.fn()): PageProps {
  return {
    navigate: vi.fn(),
    onBusy: vi.fn(),
    onChanged: vi.fn(),
    onDirty,
    onRecording: vi.fn(),
    recording: false,
    elevated: false,
    onElevate: vi.fn(),
    settings,
    settingsError: '',
    onSaved: vi.fn(),
    handOff: {},
  };
}

const lastFlag = (onDirty: ReturnType<typeof vi.fn>) => onDirty.mock.calls.at(-1)?.[0];
const accent = (name: string) => screen.getByRole('radio', { name });

describe('the Settings page’s unsaved flag', () => {
  it('follows an edit and its discard, in the save bar and to the shell', async () => {
    const user = userEvent.setup();
    const onDirty = vi.fn();
    render(<SettingsPage {...props(Saved, onDirty)} />);
    expect(lastFlag(onDirty)).toBe(false);
    screen.getByText('Preferences are saved.');

    await user.click(accent('Rose'));
    expect(lastFlag(onDirty)).toBe(true);
    screen.getByText('You have unsaved preferences.');

    // Choosing the saved accent again is no change at all.
    await user.click(accent('Mint'));
    expect(lastFlag(onDirty)).toBe(false);

    await user.click(accent('Amber'));
    await user.click(screen.getByRole('button', { name: 'Discard' }));
    expect(lastFlag(onDirty)).toBe(false);
    expect(accent('Mint').getAttribute('aria-checked')).toBe('true');
    // Discard and Save are disabled now: the save bar's line holds the focus, not the document body.
    expect(document.activeElement?.textContent).toBe('Preferences are saved.');
  });

  it('keeps an edit made before the re-read on entry answers', async () => {
    const user = userEvent.setup();
    const onDirty = vi.fn();
    const view = render(<SettingsPage {...props(Saved, onDirty)} />);
    await user.click(accent('Rose'));
    await user.click(screen.getByRole('radio', { name: 'Charcoal' }));

    // The fresh record differs from the first in a preference the user did not touch.
    view.rerender(<SettingsPage {...props({ ...Saved, showHiddenFolders: false }, onDirty)} />);
    expect(accent('Rose').getAttribute('aria-checked')).toBe('true');
    expect(screen.getByRole('radio', { name: 'Charcoal' }).getAttribute('aria-checked')).toBe('true');
    expect(
      (screen.getByRole('switch', { name: 'Show hidden folders in storage' }) as HTMLInputElement).checked,
    ).toBe(false);
    expect(lastFlag(onDirty)).toBe(true);
  });

  it('moves arrow keys through the accents as one radio group with one tab stop', async () => {
    const user = userEvent.setup();
    render(<SettingsPage {...props(Saved)} />);
    const group = screen.getByRole('radiogroup', { name: 'Accent colour' });
    const stops = [...group.querySelectorAll('[role="radio"]')].filter(
      (radio) => radio.getAttribute('tabindex') === '0',
    );
    expect(stops).toEqual([accent('Mint')]);
    accent('Mint').focus();
    await user.keyboard('{ArrowRight}');
    expect(document.activeElement).toBe(accent('Violet'));
    expect(accent('Violet').getAttribute('aria-checked')).toBe('true');
  });

  it('links a refused folder’s message to its field', async () => {
    const user = userEvent.setup();
    render(<SettingsPage {...props(Saved)} />);
    const field = screen.getByRole('textbox', { name: 'New protected folder' });
    await user.type(field, 'Projects{Enter}');
    const message = screen.getByText('Enter a full folder path, such as D:\\Projects or a network share.');
    expect(field.getAttribute('aria-invalid')).toBe('true');
    expect(field.getAttribute('aria-describedby')).toBe(message.id);
  });

  it('says a paste over 16 KB is too long instead of cutting it short', async () => {
    const user = userEvent.setup();
    render(<SettingsPage {...props(Saved)} />);
    const area = screen.getByRole('textbox', { name: 'Paste the exported JSON' });
    await user.click(area);
    await user.paste('x'.repeat(16385));
    await user.click(screen.getByRole('button', { name: 'Review imported preferences' }));
    screen.getByText('Preference text exceeds 16 KB.');
  });
});
