// @vitest-environment jsdom
// What changed?: the empty state, a save under the default name, the comparison's blocks, and the one
// action at a time, against a stand-in back end.
import '../test/dom';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { BaselineDelta, BaselineSnapshot } from '../records';
import type { PageProps } from '../shell/services';

const backend = vi.hoisted(() => ({
  saved: [] as BaselineSnapshot[],
  calls: [] as unknown[][],
  hold: null as Promise<void> | null,
}));

function snapshot(id: string, label: string): BaselineSnapshot {
  return {
    id,
    timestamp: '2025-03-01T12:00:00Z',
    label,
    osVersion: 'Windows',
    installedApps: [],
    startupEntries: [],
    storageUsage: {},
  };
}

function unchanged(baseline: BaselineSnapshot): BaselineDelta {
  return {
    baselineId: baseline.id,
    baselineLabel: baseline.label,
    baselineDate: baseline.timestamp,
    currentDate: '2025-03-02T12:00:00Z',
    newStartupItems: null,
    removedStartup: null,
    appsInstalled: null,
    appsRemoved: null,
    appsUpdated: null,
    storageGrowth: null,
    investigationLeads: null,
  };
}

vi.mock('../bridge', () => ({
  on: vi.fn(() => () => {}),
  call: vi.fn(async (method: string, ...args: unknown[]) => {
    backend.calls.push([method, ...args]);
    if (backend.hold) await backend.hold;
    if (method === 'ListBaselines') return backend.saved.length > 0 ? [...backend.saved] : null;
    if (method === 'CreateBaseline') {
      const made = snapshot(`baseline_${backend.saved.length + 1}`, String(args[0]));
      backend.saved.push(made);
      return made;
    }
    if (method === 'CompareWithBaseline') {
      const found = backend.saved.find((each) => each.id === args[0]);
      if (!found) throw new Error(`baseline ${String(args[0])} not found`);
      return unchanged(found);
    }
    return null;
  }),
}));

const { default: BaselinePage } = await import('./BaselinePage');

function props(): PageProps {
  return {
    navigate: vi.fn(),
    onBusy: vi.fn(),
    onChanged: vi.fn(),
    onDirty: vi.fn(),
    onRecording: vi.fn(),
    recording: false,
    elevated: false,
    onElevate: vi.fn(),
    settings: null,
    settingsError: '',
    onSaved: vi.fn(),
    handOff: {},
  };
}

beforeEach(() => {
  backend.saved = [];
  backend.calls = [];
  backend.hold = null;
});

describe('the What changed page', () => {
  it('shows the empty state, then saves a blank name as "My PC setup" and selects it', async () => {
    const user = userEvent.setup();
    const page = props();
    render(<BaselinePage {...page} />);
    await screen.findByText('Save a snapshot to start comparing changes.');
    expect(screen.queryByRole('combobox', { name: 'Comparison snapshot' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Compare with this PC' })).toBeNull();
    screen.getByText('0 saved comparison points');

    await user.type(screen.getByRole('textbox', { name: 'Comparison snapshot name' }), '   ');
    await user.click(screen.getByRole('button', { name: 'Save snapshot' }));
    const choice = await screen.findByRole('combobox', { name: 'Comparison snapshot' });
    expect(backend.calls).toContainEqual(['CreateBaseline', 'My PC setup']);
    expect((choice as HTMLSelectElement).value).toBe('baseline_1');
    expect(screen.getByRole('textbox', { name: 'Comparison snapshot name' })).toHaveProperty('value', '');
    screen.getByText('1 saved comparison point');
    expect(page.onChanged).toHaveBeenCalledTimes(1);
  });

  it('shows a comparison without changes as five zero tiles and five empty blocks, hidden on a new choice', async () => {
    const user = userEvent.setup();
    backend.saved = [snapshot('baseline_1', 'First'), snapshot('baseline_2', 'Second')];
    render(<BaselinePage {...props()} />);
    await user.click(await screen.findByRole('button', { name: 'Compare with this PC' }));
    const region = await screen.findByRole('region', { name: 'Configuration comparison' });
    expect(within(region).getAllByText('0')).toHaveLength(5);
    expect(within(region).getAllByText('No changes detected in this category.')).toHaveLength(5);
    expect(within(region).queryByText(/Reported storage changes/)).toBeNull();
    expect(region.querySelectorAll('.baseline-lead')).toHaveLength(0);
    expect(backend.calls).toContainEqual(['CompareWithBaseline', 'baseline_1']);

    await user.selectOptions(screen.getByRole('combobox', { name: 'Comparison snapshot' }), 'baseline_2');
    expect(screen.queryByRole('region', { name: 'Configuration comparison' })).toBeNull();
  });

  it('ignores a second action while one runs, and names a failed one', async () => {
    const user = userEvent.setup();
    backend.saved = [snapshot('baseline_1', 'First')];
    render(<BaselinePage {...props()} />);
    const compare = await screen.findByRole('button', { name: 'Compare with this PC' });
    let release = () => {};
    backend.hold = new Promise<void>((resolve) => {
      release = resolve;
    });
    await user.click(compare);
    await screen.findByRole('button', { name: 'Comparing…' });
    await user.click(screen.getByRole('button', { name: 'Save snapshot' }));
    await user.click(screen.getByRole('button', { name: 'Refresh snapshots' }));
    backend.hold = null;
    release();
    await screen.findByRole('region', { name: 'Configuration comparison' });
    expect(backend.calls.map((each) => each[0])).toEqual(['ListBaselines', 'CompareWithBaseline']);

    backend.saved = [];
    await user.click(screen.getByRole('button', { name: 'Compare with this PC' }));
    await waitFor(() =>
      expect(screen.getByRole('alert').textContent).toBe('Compare snapshot failed: baseline baseline_1 not found'),
    );
  });
});
