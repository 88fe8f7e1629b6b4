// Startup & background: the sign-in programs, the curated Windows services and the scheduled tasks, each
// in its own sub-tab with search, filters and one switch per item. The last startup list read is kept in
// the browser's storage and shown at once on the next start, before the first read returns.
import { useCallback, useEffect, useState } from 'react';
import { call } from '../bridge';
import { errorText } from '../format';
import type { ScheduledTaskEntry, ServiceEntry, StartupEntry } from '../records';
import { ActionButton } from '../shared/ActionButton';
import { useBusyAction } from '../shared/useBusyAction';
import { useServices, type PageProps } from '../shell/services';
import { CachedStartupKey, readCachedStartup, writeCached } from '../shell/storage';
import {
  appsMatchingFilter,
  appTiles,
  asList,
  choicesResultText,
  confirmChoicesText,
  filterApps,
  filterServices,
  filterTasks,
  planChoices,
  Presets,
  safetyBadge,
  ServiceCategories,
  startTypeLabel,
  suggestedChoices,
  suggestionCount,
  SwitchableLocation,
  TaskFilters,
  taskCount,
  type AppsFilter,
  type ServiceChoices,
  type SubTab,
  type TaskFilter,
} from './startupLogic';
import './startup.css';

const AppsFilters: readonly { id: AppsFilter; label: string }[] = [
  { id: 'all', label: 'All' },
  { id: 'high', label: 'High Impact' },
  { id: 'enabled', label: 'Enabled' },
  { id: 'disabled', label: 'Disabled' },
];

export default function StartupPage(props: PageProps) {
  const { notify, ask } = useServices();
  const { elevated, onChanged, onElevate } = props;
  const action = useBusyAction(props.onBusy);
  const busy = action.busy;

  const [tab, setTab] = useState<SubTab>('apps');
  const [apps, setApps] = useState<StartupEntry[]>(() => asList<StartupEntry>(readCachedStartup()));
  const [services, setServices] = useState<ServiceEntry[]>([]);
  const [tasks, setTasks] = useState<ScheduledTaskEntry[]>([]);
  const [loadingApps, setLoadingApps] = useState(false);
  const [loadingServices, setLoadingServices] = useState(false);
  const [loadingTasks, setLoadingTasks] = useState(false);
  const [appsSearch, setAppsSearch] = useState('');
  const [appsFilter, setAppsFilter] = useState<AppsFilter>('all');
  const [servicesSearch, setServicesSearch] = useState('');
  const [category, setCategory] = useState('all');
  const [tasksSearch, setTasksSearch] = useState('');
  const [taskFilter, setTaskFilter] = useState<TaskFilter>('all');
  const [changingService, setChangingService] = useState('');
  const [runningService, setRunningService] = useState('');
  const [switchingTask, setSwitchingTask] = useState('');
  const [applying, setApplying] = useState(false);

  const loadApps = useCallback(async () => {
    setLoadingApps(true);
    try {
      const list = asList<StartupEntry>(await call('GetStartupEntries'));
      setApps(list);
      writeCached(CachedStartupKey, list);
    } catch (error) {
      notify(`Error loading startup items: ${errorText(error)}`);
    } finally {
      setLoadingApps(false);
    }
  }, [notify]);

  const loadServices = useCallback(async () => {
    setLoadingServices(true);
    try {
      setServices(asList<ServiceEntry>(await call('GetServiceEntries')));
    } catch (error) {
      notify(`Could not load services: ${errorText(error)}. Refresh to retry.`);
    } finally {
      setLoadingServices(false);
    }
  }, [notify]);

  const loadTasks = useCallback(async () => {
    setLoadingTasks(true);
    try {
      setTasks(asList<ScheduledTaskEntry>(await call('GetScheduledTasks')));
    } catch (error) {
      notify(`Failed to load scheduled tasks: ${errorText(error)}`);
    } finally {
      setLoadingTasks(false);
    }
  }, [notify]);

  useEffect(() => {
    if (tab === 'apps') void loadApps();
    else if (tab === 'services') void loadServices();
    else void loadTasks();
  }, [tab, loadApps, loadServices, loadTasks]);

  function runAction(name: string, work: () => Promise<unknown>) {
    return action.run(name, work, (error) => notify(`${name} failed: ${errorText(error)}`));
  }

  // ---- Sign-in programs ----

  function toggleApp(entry: StartupEntry) {
    void runAction('Change startup entry', async () => {
      try {
        await call('ToggleStartupEntry', entry, !entry.enabled);
      } catch (error) {
        notify(`Cannot toggle startup entry: ${errorText(error)}`);
        return;
      }
      await loadApps();
      onChanged();
    });
  }

  // ---- Services ----

  async function changeType(service: ServiceEntry, type: string): Promise<void> {
    const lower = type.toLowerCase();
    await call('ToggleServiceStartType', service.name, lower);
    setServices((list) =>
      list.map((row) =>
        row.name === service.name
          ? {
              ...row,
              startType: startTypeLabel(lower),
              isOptimized: startTypeLabel(lower).toLowerCase() === row.recommendedState.toLowerCase(),
            }
          : row,
      ),
    );
  }

  function setStartType(service: ServiceEntry, type: string) {
    void runAction('Change service startup', async () => {
      setChangingService(service.name);
      try {
        await changeType(service, type);
      } catch (error) {
        notify(`Failed changing service start type: ${errorText(error)}`);
        return;
      } finally {
        setChangingService('');
      }
      await loadServices();
      onChanged();
    });
  }

  function setRecommended(service: ServiceEntry) {
    if (startTypeLabel(service.startType).toLowerCase() === service.recommendedState.toLowerCase()) return;
    setStartType(service, service.recommendedState);
  }

  function startStop(service: ServiceEntry, start: boolean) {
    void runAction(start ? 'Start service' : 'Stop service', async () => {
      setRunningService(service.name);
      try {
        if (start) await call('StartWindowsService', service.name);
        else await call('StopWindowsService', service.name);
        setServices((list) =>
          list.map((row) => (row.name === service.name ? { ...row, status: start ? 'Running' : 'Stopped' } : row)),
        );
      } catch (error) {
        notify(`${start ? 'Failed starting service' : 'Failed stopping service'} '${service.name}': ${errorText(error)}`);
        return;
      } finally {
        setRunningService('');
      }
      await loadServices();
    });
  }

  function restore(service: ServiceEntry) {
    void runAction('Restore service startup', async () => {
      const yes = await ask(
        `Restore ${service.displayName} to ${service.originalStartType}? This does not start or stop the service.`,
      );
      if (!yes) return;
      try {
        await call('RestoreServiceStartType', service.name);
      } catch (error) {
        notify(`Could not restore service: ${errorText(error)}`);
        return;
      }
      await loadServices();
      onChanged();
      notify(`Restored ${service.displayName} to its original startup type.`);
    });
  }

  function applyChoices(choices: ServiceChoices) {
    void runAction('Apply service choices', async () => {
      const plan = planChoices(services, choices);
      if (plan.length === 0) {
        notify('No service startup changes are needed.');
        return;
      }
      if (!(await ask(confirmChoicesText(plan)))) return;
      setApplying(true);
      let changed = 0;
      const failures: string[] = [];
      try {
        for (const { service, choice } of plan) {
          try {
            await changeType(service, choice);
            changed += 1;
          } catch (error) {
            failures.push(`${service.displayName}: ${errorText(error)}`);
          }
        }
      } finally {
        setApplying(false);
      }
      notify(choicesResultText(changed, plan.length, failures));
      await loadServices();
      onChanged();
    });
  }

  // ---- Tasks ----

  function toggleTask(task: ScheduledTaskEntry) {
    if (!task.isSafeToToggle) {
      notify(`"${task.taskName}" is a core Windows operating system component and cannot be disabled.`);
      return;
    }
    void runAction('Change scheduled task', async () => {
      const enable = !task.isEnabled;
      setSwitchingTask(task.taskPath);
      try {
        await call('ToggleScheduledTask', task.taskPath, enable);
      } catch (error) {
        notify(`Failed to change scheduled task state: ${errorText(error)}`);
        return;
      } finally {
        setSwitchingTask('');
      }
      setTasks((list) =>
        list.map((row) =>
          row.taskPath === task.taskPath ? { ...row, isEnabled: enable, status: enable ? 'Ready' : 'Disabled' } : row,
        ),
      );
      onChanged();
    });
  }

  // ---- Rendering ----

  const shownApps = filterApps(apps, appsSearch, appsFilter);
  const tiles = appTiles(apps);
  const shownServices = filterServices(services, servicesSearch, category);
  const suggestions = suggestionCount(services);
  const shownTasks = filterTasks(tasks, tasksSearch, taskFilter);
  const serviceLocked = busy || !elevated;

  return (
    <div className="startup-page">
      <div className="note startup-callout">
        <strong>Individual, Reversible Startup &amp; Background Controls</strong>
        <p>
          Review what an item does before changing it. Startup app definitions are preserved when disabled. Service
          startup changes save their original type; running state is controlled separately. Suggested settings
          depend on the features you use.
        </p>
      </div>

      <div className="segmented startup-tabs" role="tablist">
        {(
          [
            ['apps', `Startup Applications (${apps.length})`],
            ['services', `Background Services (${services.length})`],
            ['tasks', `Scheduled Tasks (${tasks.length === 0 ? 'Auditor' : tasks.length})`],
          ] as const
        ).map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} onClick={() => setTab(id)}>
            {label}
          </button>
        ))}
      </div>

      {tab === 'apps' && (
        <section className="panel" aria-label="Startup Applications">
          <div className="panel-head">
            <div>
              <h2>
                Startup Applications ({shownApps.length} shown of {apps.length})
              </h2>
              <p className="sub">
                Apps registered to start automatically on Windows sign-in. Disabling an app prevents its sign-in
                launch. Startup performance depends on your apps and hardware.
              </p>
            </div>
            <ActionButton className="btn" disabled={loadingApps || busy} onClick={() => void loadApps()}>
              {loadingApps ? 'Scanning Startup...' : 'Refresh Apps'}
            </ActionButton>
          </div>
          <div className="figures">
            <div className="figure">
              <div className="value">
                {tiles.active} of {apps.length}
              </div>
              <div className="label">Active at Boot · Enabled startup apps</div>
            </div>
            <div className="figure">
              <div className="value">{tiles.high}</div>
              <div className="label">High Boot Impact · Noticeably slows desktop readiness</div>
            </div>
            <div className="figure">
              <div className="value">{tiles.moderate}</div>
              <div className="label">Moderate Impact · Secondary startup services</div>
            </div>
          </div>
          <div className="startup-toolbar">
            <input
              className="input"
              type="search"
              aria-label="Search startup apps"
              placeholder="Search startup apps, publishers, or paths..."
              value={appsSearch}
              onChange={(event) => setAppsSearch(event.target.value)}
            />
            <div className="segmented">
              {AppsFilters.map((option) => (
                <button key={option.id} type="button" aria-pressed={appsFilter === option.id} onClick={() => setAppsFilter(option.id)}>
                  {option.label} ({appsMatchingFilter(apps, option.id).length})
                </button>
              ))}
            </div>
          </div>
          {shownApps.length === 0 ? (
            <p className="empty">No startup items match the active filters or search term.</p>
          ) : (
            <ul className="startup-cards">
              {shownApps.map((entry, index) => {
                const switchable = entry.location === SwitchableLocation;
                return (
                  <li key={`${entry.id}|${entry.enabled}|${index}`} className="startup-card" data-testid="startup-entry">
                    <div className="startup-card-head">
                      <strong>{entry.name}</strong>
                      <span className="badge">{entry.impact ? `${entry.impact} Impact` : 'Low Impact'}</span>
                      <span className={entry.enabled ? 'badge accent' : 'badge'}>{entry.enabled ? 'Enabled' : 'Disabled'}</span>
                    </div>
                    <div className="sub">{entry.publisher || 'Unknown Publisher'}</div>
                    <div className="muted">{entry.location}</div>
                    <p>{entry.description || 'Configured to launch at Windows user login.'}</p>
                    <div className="startup-card-foot">
                      <span className="muted">
                        {entry.isCrucial ? 'Core Windows / Hardware Component' : 'User Configured Application'}
                      </span>
                      {entry.isCrucial ? (
                        <span className="badge warning" title="Protected to avoid destabilizing core drivers or antivirus">
                          Security Protected
                        </span>
                      ) : (
                        <ActionButton
                          className="btn small"
                          busy={busy}
                          disabled={!switchable}
                          title={
                            switchable
                              ? 'Change whether this app starts when you sign in'
                              : 'Manage this entry in Windows Task Manager or the Startup folder'
                          }
                          onClick={() => toggleApp(entry)}
                        >
                          {entry.enabled ? 'Disable Startup' : 'Enable Startup'}
                        </ActionButton>
                      )}
                    </div>
                  </li>
                );
              })}
            </ul>
          )}
        </section>
      )}

      {tab === 'services' && (
        <section className="panel" aria-label="Background Services">
          {!elevated && (
            <div className="note warning startup-elevate">
              <div>
                <strong>Administrator access required for service changes</strong>
                <p>You can inspect services now. Elevate Kelmira to change startup types or running states.</p>
              </div>
              <ActionButton className="btn small" busy={busy} onClick={onElevate}>
                Elevate for service controls
              </ActionButton>
            </div>
          )}
          <div className="note startup-callout">
            <strong>Startup type and running state are separate</strong>
            <p>
              Automatic starts with Windows. Manual starts when requested. Disabled prevents future starts. Use Start or
              Stop to change what is running now. Service suggestions depend on the features you use; they are not
              universal performance fixes.
            </p>
          </div>
          <div className="panel-head">
            <h2>Windows Background Services ({shownServices.length} shown)</h2>
            <div className="row">
              {suggestions > 0 && (
                <ActionButton
                  className="btn"
                  busy={busy}
                  disabled={applying || !elevated}
                  title="Configure all safe non-essential background services to their recommended states"
                  onClick={() => applyChoices(suggestedChoices(services))}
                >
                  {applying ? 'Applying...' : `Apply Suggestions (${suggestions})`}
                </ActionButton>
              )}
              <ActionButton className="btn" disabled={loadingServices || busy} onClick={() => void loadServices()}>
                {loadingServices ? 'Querying...' : 'Refresh Services'}
              </ActionButton>
            </div>
          </div>
          <input
            className="input startup-search"
            type="search"
            aria-label="Search services"
            placeholder="Search services (e.g. Diag, Spooler)..."
            value={servicesSearch}
            onChange={(event) => setServicesSearch(event.target.value)}
          />
          <div className="startup-presets">
            {Presets.map((preset) => (
              <div key={preset.label} className="startup-preset">
                <ActionButton className="btn small" busy={busy} disabled={applying || !elevated} onClick={() => applyChoices(preset.choices)}>
                  {preset.label}
                </ActionButton>
                <span className="muted">{preset.description}</span>
              </div>
            ))}
          </div>
          <div className="segmented startup-categories">
            <button type="button" aria-pressed={category === 'all'} onClick={() => setCategory('all')}>
              All Services ({services.length})
            </button>
            {ServiceCategories.map((name) => {
              const count = services.filter((service) => service.category === name).length;
              if (count === 0) return null;
              return (
                <button key={name} type="button" aria-pressed={category === name} onClick={() => setCategory(name)}>
                  {name} ({count})
                </button>
              );
            })}
          </div>
          <div className="data-table-wrap" tabIndex={0} role="region" aria-label="Windows services">
            <table className="table startup-table">
              <thead>
                <tr>
                  <th>Status &amp; Process</th>
                  <th>Service Details</th>
                  <th>Safety &amp; Impact</th>
                  <th>Startup Mode</th>
                  <th>What It Does &amp; Guidance</th>
                  <th>Quick Action</th>
                </tr>
              </thead>
              <tbody>
                {shownServices.length === 0 && (
                  <tr>
                    <td colSpan={6} className="empty">
                      {loadingServices ? 'Querying Windows services...' : 'No services found.'}
                    </td>
                  </tr>
                )}
                {shownServices.map((service) => {
                  const protectedRow = service.category === 'System';
                  const running = service.status === 'Running';
                  const moving = runningService === service.name;
                  const changing = changingService === service.name;
                  const current = startTypeLabel(service.startType);
                  return (
                    <tr key={service.name} data-testid="service-row">
                      <td>
                        <div>{service.status}</div>
                        {protectedRow ? (
                          <span className="badge">Protected</span>
                        ) : (
                          <div className="row">
                            <ActionButton className="btn small" busy={busy} disabled={!elevated || running || moving} onClick={() => startStop(service, true)}>
                              Start
                            </ActionButton>
                            <ActionButton className="btn small" busy={busy} disabled={!elevated || !running || moving} onClick={() => startStop(service, false)}>
                              Stop
                            </ActionButton>
                          </div>
                        )}
                      </td>
                      <td>
                        <strong>{service.displayName}</strong>
                        <div className="mono muted">{service.name}</div>
                      </td>
                      <td>
                        <span className="badge">{service.category}</span> <span className="badge warning">{safetyBadge(service)}</span>
                        <div className="muted">Impact: {service.impact}</div>
                      </td>
                      <td>
                        {!protectedRow && (
                          <div className="segmented">
                            {['Auto', 'Manual', 'Disabled'].map((type) => (
                              <ActionButton
                                key={type}
                                aria-pressed={current === type}
                                busy={busy}
                                disabled={serviceLocked || changing || applying}
                                onClick={() => setStartType(service, type)}
                              >
                                {type}
                              </ActionButton>
                            ))}
                          </div>
                        )}
                      </td>
                      <td>
                        <p>{service.description}</p>
                        <div className="muted">Recommended: {service.recommendedState}</div>
                      </td>
                      <td>
                        {!protectedRow && (
                          <ActionButton
                            className="btn small"
                            busy={busy}
                            disabled={serviceLocked || changing || service.isOptimized}
                            onClick={() => setRecommended(service)}
                          >
                            {service.isOptimized ? 'Already set' : `Set ${service.recommendedState}`}
                          </ActionButton>
                        )}
                        {service.canRestore && (
                          <ActionButton
                            className="link"
                            busy={busy}
                            disabled={serviceLocked || changingService !== '' || applying}
                            onClick={() => restore(service)}
                          >
                            Restore {service.originalStartType}
                          </ActionButton>
                        )}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </section>
      )}

      {tab === 'tasks' && (
        <section className="panel" aria-label="Scheduled Tasks">
          <div className="panel-head">
            <h2>
              Windows Task Scheduler Audit ({shownTasks.length} shown of {tasks.length})
            </h2>
            <ActionButton className="btn" disabled={loadingTasks || busy} onClick={() => void loadTasks()}>
              {loadingTasks ? 'Reading Tasks...' : 'Refresh Tasks'}
            </ActionButton>
          </div>
          <div className="note startup-callout">
            <strong>Background Wakeups &amp; Telemetry Scheduler</strong>
            <p>
              Tasks run on a schedule or trigger. Disabling one prevents future scheduled runs; it does not stop a
              running task. Disabling updater tasks can prevent automatic security updates. Microsoft tasks are
              protected.
            </p>
          </div>
          <div className="startup-toolbar">
            <input
              className="input"
              type="search"
              aria-label="Filter scheduled tasks"
              placeholder="Filter scheduled tasks, executables, or authors..."
              value={tasksSearch}
              onChange={(event) => setTasksSearch(event.target.value)}
            />
            <div className="segmented">
              {TaskFilters.map((option) => (
                <button key={option.id} type="button" aria-pressed={taskFilter === option.id} onClick={() => setTaskFilter(option.id)}>
                  {option.counted ? `${option.label} (${taskCount(tasks, option.id)})` : option.label}
                </button>
              ))}
            </div>
          </div>
          {tasks.length > 0 && (
            <div className="figures">
              <div className="figure">
                <div className="value">{tasks.filter((task) => task.isEnabled).length}</div>
                <div className="label">Active (Enabled) Tasks · Triggering on schedules</div>
              </div>
              <div className="figure">
                <div className="value">{taskCount(tasks, 'telemetry')}</div>
                <div className="label">Telemetry Tasks · Diagnostics &amp; CEIP</div>
              </div>
              <div className="figure">
                <div className="value">{taskCount(tasks, 'updaters')}</div>
                <div className="label">Third-Party Updaters · Silent background updaters</div>
              </div>
            </div>
          )}
          <div className="data-table-wrap" tabIndex={0} role="region" aria-label="Scheduled tasks">
            <table className="table startup-table">
              <thead>
                <tr>
                  <th>State</th>
                  <th>Task Name &amp; Path</th>
                  <th>Category</th>
                  <th>Impact</th>
                  <th>Target Executable / Action</th>
                  <th>Action</th>
                </tr>
              </thead>
              <tbody>
                {shownTasks.length === 0 && (
                  <tr>
                    <td colSpan={6} className="empty">
                      {tasks.length === 0
                        ? "Click 'Refresh Tasks' to enumerate Windows Task Scheduler."
                        : 'No scheduled tasks match your search or category filter.'}
                    </td>
                  </tr>
                )}
                {shownTasks.map((task) => (
                  <tr key={task.taskPath} data-testid="task-row">
                    <td>{task.isEnabled ? 'Enabled' : 'Disabled'}</td>
                    <td>
                      <strong>{task.taskName}</strong>
                      <div className="mono muted">{task.taskPath}</div>
                      {task.description !== '' && task.description !== 'N/A' && <div className="muted">{task.description}</div>}
                    </td>
                    <td>
                      <span className="badge">{task.category}</span>
                    </td>
                    <td>{task.impact} Impact</td>
                    <td className="mono startup-action">{task.action || '—'}</td>
                    <td>
                      {task.isSafeToToggle ? (
                        <ActionButton className="btn small" busy={busy} onClick={() => toggleTask(task)}>
                          {switchingTask === task.taskPath ? 'Applying...' : task.isEnabled ? 'Disable' : 'Enable'}
                        </ActionButton>
                      ) : (
                        <span className="badge" title="Core Windows OS Task">
                          Protected OS
                        </span>
                      )}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </section>
      )}
    </div>
  );
}
