// @vitest-environment jsdom
// The Startup & background page against a stubbed back end: the cached list shown before the first read,
// the elevation gate on services, a start-type change and its restore, and the task switch's refusal of
// core tasks.
import '../test/dom';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ScheduledTaskEntry, ServiceEntry, StartupEntry } from '../records';
import { ServicesContext, createSessionData, type PageProps, type ShellServices } from '../shell/services';
import { CachedStartupKey } from '../shell/storage';

const call = vi.fn();
vi.mock('../bridge', () => ({ call: (...args: unknown[]) => call(...args), on: vi.fn(() => () => {}) }));

const { default: StartupPage } = await import('./StartupPage');

const discord: StartupEntry = {
  id: 'HKCU Run:Discord',
  name: 'Discord',
  command: '"C:\\Users\\Ann\\AppData\\Local\\Discord\\Update.exe" --processStart Discord.exe',
  location: 'HKCU Run',
  enabled: true,
  publisher: 'Discord Inc.',
  description: '',
  impact: 'High',
  isCrucial: false,
};

const diagTrack: ServiceEntry = {
  canRestore: false,
  originalStartType: '',
  name: 'DiagTrack',
  displayName: 'Connected User Experiences and Telemetry',
  status: 'Running',
  startType: 'Auto',
  description: 'Sends usage data.',
  category: 'Telemetry',
  impact: 'Low',
  recommendedState: 'Manual',
  isOptimized: false,
};

const tasks: ScheduledTaskEntry[] = [
  {
    taskName: 'GoogleUpdateTaskMachineCore',
    taskPath: '\\GoogleUpdateTaskMachineCore',
    status: 'Ready',
    isEnabled: true,
    action: 'C:\\Program Files (x86)\\Google\\Update\\GoogleUpdate.exe /c',
    author: 'Google LLC',
    description: '',
    category: 'Updater',
    impact: 'Low',
    isSafeToToggle: true,
  },
  {
    taskName: 'Scheduled Start',
    taskPath: '\\Microsoft\\Windows\\WindowsUpdate\\Scheduled Start',
    status: 'Ready',
    isEnabled: true,
    action: 'COM handler',
    author: 'Microsoft Corporation',
    description: '',
    category: 'System',
    impact: 'Low',
    isSafeToToggle: false,
  },
];

function props(elevated: boolean): PageProps {
  return {
    navigate: vi.fn(),
    onBusy: vi.fn(),
    onChanged: vi.fn(),
    onDirty: vi.fn(),
    onRecording: vi.fn(),
    recording: false,
    elevated,
    onElevate: vi.fn(),
    settings: null,
    settingsError: '',
    onSaved: vi.fn(),
    handOff: {},
  };
}

// The page inside a shell whose notices are collected and whose confirmations answer `agree`.
function show(elevated: boolean, agree = true) {
  const notices: string[] = [];
  const asked: string[] = [];
  const services: ShellServices = {
    notify: (text) => notices.push(text),
    ask: async (text) => {
      asked.push(text);
      return agree;
    },
    openPath: async () => {},
    copyPath: async () => {},
    copyText: async () => {},
    announce: () => {},
    session: createSessionData(null),
  };
  const page = props(elevated);
  render(
    <ServicesContext.Provider value={services}>
      <StartupPage {...page} />
    </ServicesContext.Provider>,
  );
  return { notices, asked, page };
}

// A back end holding one service whose start type the calls change, the way the real one does.
function serviceBackEnd() {
  let service = { ...diagTrack };
  call.mockImplementation(async (method: string, ...args: unknown[]) => {
    if (method === 'GetStartupEntries') return [discord];
    if (method === 'GetServiceEntries')
      return [{ ...service, isOptimized: service.startType.toLowerCase() === service.recommendedState.toLowerCase() }];
    if (method === 'ToggleServiceStartType') {
      const type = String(args[1]);
      service = {
        ...service,
        canRestore: true,
        originalStartType: service.originalStartType || service.startType,
        startType: type === 'manual' ? 'Manual' : type[0].toUpperCase() + type.slice(1),
      };
      return null;
    }
    if (method === 'RestoreServiceStartType') {
      service = { ...service, startType: service.originalStartType, canRestore: false, originalStartType: '' };
      return null;
    }
    throw new Error(`unexpected call ${method}`);
  });
}

const calls = (method: string) => call.mock.calls.filter(([name]) => name === method).map(([, ...args]) => args);

beforeEach(() => {
  call.mockReset();
  window.localStorage.clear();
});

describe('the Startup & background page', () => {
  it('shows the cached sign-in programs before the first read answers, then keeps the fresh list', async () => {
    window.localStorage.setItem(CachedStartupKey, JSON.stringify([{ ...discord, name: 'Cached Discord' }]));
    let answer: (value: unknown) => void = () => {};
    call.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    show(false);
    screen.getByText('Cached Discord');
    answer([discord, { ...discord, id: 'HKCU Run:Steam', name: 'Steam', enabled: false, impact: 'Low' }]);
    await screen.findByText('Steam');
    expect(screen.queryByText('Cached Discord')).toBeNull();
    expect(JSON.parse(window.localStorage.getItem(CachedStartupKey) ?? '[]')).toHaveLength(2);
    screen.getByRole('button', { name: 'Enabled (1)' });
    screen.getByRole('button', { name: 'Disabled (1)' });
  });

  it('lets an unelevated user look at services but change nothing', async () => {
    const user = userEvent.setup();
    serviceBackEnd();
    show(false);
    await user.click(screen.getByRole('tab', { name: /^Background Services/ }));
    const row = within(await screen.findByTestId('service-row'));
    screen.getByText('Administrator access required for service changes');
    for (const type of ['Auto', 'Manual', 'Disabled'])
      expect(row.getByRole('button', { name: type }).hasAttribute('disabled')).toBe(true);
    expect(row.getByRole('button', { name: 'Stop' }).hasAttribute('disabled')).toBe(true);
  });

  it('switches a service to Manual and restores it after asking, elevated', async () => {
    const user = userEvent.setup();
    serviceBackEnd();
    const { asked, notices, page } = show(true);
    await user.click(screen.getByRole('tab', { name: /^Background Services/ }));
    const row = within(await screen.findByTestId('service-row'));
    expect(screen.queryByText('Administrator access required for service changes')).toBeNull();
    expect(row.getByRole('button', { name: 'Auto' }).getAttribute('aria-pressed')).toBe('true');

    await user.click(row.getByRole('button', { name: 'Manual' }));
    await row.findByRole('button', { name: 'Restore Auto' });
    expect(calls('ToggleServiceStartType')).toEqual([['DiagTrack', 'manual']]);
    expect(row.getByRole('button', { name: 'Manual' }).getAttribute('aria-pressed')).toBe('true');
    expect(row.getByRole('button', { name: 'Already set' }).hasAttribute('disabled')).toBe(true);
    expect(page.onChanged).toHaveBeenCalled();

    await user.click(row.getByRole('button', { name: 'Restore Auto' }));
    await waitFor(() => expect(row.queryByRole('button', { name: 'Restore Auto' })).toBeNull());
    expect(asked).toEqual([
      'Restore Connected User Experiences and Telemetry to Auto? This does not start or stop the service.',
    ]);
    expect(calls('RestoreServiceStartType')).toEqual([['DiagTrack']]);
    expect(notices).toContain('Restored Connected User Experiences and Telemetry to its original startup type.');
    expect(row.getByRole('button', { name: 'Auto' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('restores nothing when the confirmation is cancelled', async () => {
    const user = userEvent.setup();
    serviceBackEnd();
    show(true, false);
    await user.click(screen.getByRole('tab', { name: /^Background Services/ }));
    const row = within(await screen.findByTestId('service-row'));
    await user.click(row.getByRole('button', { name: 'Disabled' }));
    await user.click(await row.findByRole('button', { name: 'Restore Auto' }));
    expect(calls('RestoreServiceStartType')).toEqual([]);
    row.getByRole('button', { name: 'Restore Auto' });
  });

  it('says a failed service change in a notice and leaves the row as it was', async () => {
    const user = userEvent.setup();
    call.mockImplementation(async (method: string) => {
      if (method === 'GetServiceEntries') return [diagTrack];
      if (method === 'ToggleServiceStartType') throw new Error('administrator access is required to change services');
      return [];
    });
    const { notices } = show(true);
    await user.click(screen.getByRole('tab', { name: /^Background Services/ }));
    const row = within(await screen.findByTestId('service-row'));
    await user.click(row.getByRole('button', { name: 'Disabled' }));
    await waitFor(() =>
      expect(notices).toContain(
        'Failed changing service start type: administrator access is required to change services',
      ),
    );
    expect(row.getByRole('button', { name: 'Auto' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('switches a third-party task off and offers no switch for a core Windows task', async () => {
    const user = userEvent.setup();
    call.mockImplementation(async (method: string) => {
      if (method === 'GetScheduledTasks') return tasks;
      if (method === 'ToggleScheduledTask') return null;
      return [];
    });
    show(false);
    await user.click(screen.getByRole('tab', { name: /^Scheduled Tasks/ }));
    const rows = await screen.findAllByTestId('task-row');
    const google = within(rows.find((row) => row.textContent?.includes('GoogleUpdate')) as HTMLElement);
    await user.click(google.getByRole('button', { name: 'Disable' }));
    await google.findByRole('button', { name: 'Enable' });
    expect(calls('ToggleScheduledTask')).toEqual([['\\GoogleUpdateTaskMachineCore', false]]);

    const core = within(rows.find((row) => row.textContent?.includes('Scheduled Start')) as HTMLElement);
    core.getByText('Protected OS');
    expect(core.queryByRole('button')).toBeNull();
    expect(calls('ToggleScheduledTask')).toHaveLength(1);
  });

  it('says the task list could not be read instead of showing an empty list', async () => {
    const user = userEvent.setup();
    call.mockImplementation(async (method: string) => {
      if (method === 'GetScheduledTasks') throw new Error('the scheduled task list could not be read');
      return [];
    });
    const { notices } = show(false);
    await user.click(screen.getByRole('tab', { name: /^Scheduled Tasks/ }));
    await waitFor(() =>
      expect(notices).toContain('Failed to load scheduled tasks: the scheduled task list could not be read'),
    );
  });
});
