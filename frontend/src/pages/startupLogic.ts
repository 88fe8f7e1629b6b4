// The Startup & background page's rules without React: what each filter and search shows, the counts on
// the tabs and tiles, the service presets and the confirmation and result texts of applying choices.
import type { ScheduledTaskEntry, ServiceEntry, StartupEntry } from '../records';

export type SubTab = 'apps' | 'services' | 'tasks';
export type AppsFilter = 'all' | 'high' | 'enabled' | 'disabled';
export type TaskFilter = 'all' | 'telemetry' | 'updaters' | 'maintenance' | 'system';
// Lower-case service name to the start type to set: "auto", "manual" or "disabled".
export type ServiceChoices = Readonly<Record<string, string>>;

// Only entries of the user's Run key can be switched from here.
export const SwitchableLocation = 'HKCU Run';

export interface Preset {
  label: string;
  description: string;
  choices: ServiceChoices;
}

export const Presets: readonly Preset[] = [
  {
    label: 'Gaming service suggestions',
    description:
      'Reviews Manual startup for SysMain, Search, Maps and error reporting. Running services are not stopped.',
    choices: { sysmain: 'manual', wsearch: 'manual', mapsbroker: 'manual', wersvc: 'manual' },
  },
  {
    label: 'Minimal Telemetry Preset',
    description:
      'Changes future startup behavior for selected diagnostic services. Running services are not stopped.',
    choices: { diagtrack: 'disabled', dmwappushservice: 'disabled', wersvc: 'manual' },
  },
  {
    label: 'Common startup types',
    description:
      'Reviews a small set of common startup types. These are suggestions, not your saved original values.',
    choices: {
      sysmain: 'auto',
      wsearch: 'auto',
      spooler: 'auto',
      wersvc: 'manual',
      bthserv: 'manual',
      edgeupdate: 'auto',
      gupdate: 'auto',
    },
  },
];

export const ServiceCategories: readonly string[] = [
  'Telemetry',
  'Disk I/O',
  'Gaming',
  'Peripherals',
  'Security',
  'General',
];

export const TaskFilters: readonly { id: TaskFilter; label: string; category: string; counted: boolean }[] = [
  { id: 'all', label: 'All', category: '', counted: true },
  { id: 'telemetry', label: 'Telemetry', category: 'Telemetry', counted: true },
  { id: 'updaters', label: 'Updaters', category: 'Third-Party Updater', counted: true },
  { id: 'maintenance', label: 'Maintenance', category: 'Maintenance', counted: false },
  { id: 'system', label: 'System', category: 'System', counted: false },
];

function has(text: string | undefined, search: string): boolean {
  return (text ?? '').toLowerCase().includes(search);
}

// A list from the program or the browser's storage: anything that is not an array counts as empty.
export function asList<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

export function isHighImpact(entry: StartupEntry): boolean {
  return (entry.impact ?? '').toLowerCase() === 'high';
}

export function appsMatchingFilter(entries: readonly StartupEntry[], filter: AppsFilter): StartupEntry[] {
  return entries.filter((entry) => {
    if (filter === 'high') return isHighImpact(entry);
    if (filter === 'enabled') return entry.enabled;
    if (filter === 'disabled') return !entry.enabled;
    return true;
  });
}

export function filterApps(entries: readonly StartupEntry[], search: string, filter: AppsFilter): StartupEntry[] {
  const needle = search.trim().toLowerCase();
  return appsMatchingFilter(entries, filter).filter(
    (entry) =>
      needle === '' ||
      has(entry.name, needle) ||
      has(entry.publisher, needle) ||
      has(entry.description, needle) ||
      has(entry.location, needle),
  );
}

export function appTiles(entries: readonly StartupEntry[]): { active: number; high: number; moderate: number } {
  const enabled = entries.filter((entry) => entry.enabled);
  return {
    active: enabled.length,
    high: enabled.filter(isHighImpact).length,
    moderate: enabled.filter((entry) => (entry.impact ?? '').toLowerCase() === 'medium').length,
  };
}

export function filterServices(services: readonly ServiceEntry[], search: string, category: string): ServiceEntry[] {
  const needle = search.trim().toLowerCase();
  return services.filter(
    (service) =>
      (category === 'all' || service.category === category) &&
      (needle === '' ||
        has(service.name, needle) ||
        has(service.displayName, needle) ||
        has(service.description, needle) ||
        has(service.category, needle)),
  );
}

export function suggestionCount(services: readonly ServiceEntry[]): number {
  return services.filter((service) => !service.isOptimized && service.category !== 'System').length;
}

// Every listed service's recommendation, as "Apply Suggestions" applies them.
export function suggestedChoices(services: readonly ServiceEntry[]): ServiceChoices {
  const choices: Record<string, string> = {};
  for (const service of services) {
    if (service.category === 'System') continue;
    choices[service.name.toLowerCase()] = service.recommendedState.toLowerCase();
  }
  return choices;
}

// "auto" -> "Auto", "demand" -> "Manual": how a start type shows in a row.
export function startTypeLabel(type: string): string {
  const lower = type.toLowerCase();
  if (lower === 'demand' || lower === 'manual') return 'Manual';
  if (lower === '' ) return '';
  return lower[0].toUpperCase() + lower.slice(1);
}

export function safetyBadge(service: ServiceEntry): string {
  if (service.recommendedState.toLowerCase() === 'disabled') return 'Review before disabling';
  if (service.category.toLowerCase() === 'gaming' || service.impact.toLowerCase() === 'medium')
    return '⚠️ Feature / Caution';
  return 'Review dependencies';
}

export interface PlannedChange {
  service: ServiceEntry;
  choice: string;
}

// The listed services with a choice that differs from their current type; services absent from the PC
// simply have no row.
export function planChoices(services: readonly ServiceEntry[], choices: ServiceChoices): PlannedChange[] {
  const plan: PlannedChange[] = [];
  for (const service of services) {
    const choice = choices[service.name.toLowerCase()];
    if (choice === undefined) continue;
    if (startTypeLabel(service.startType).toLowerCase() === startTypeLabel(choice).toLowerCase()) continue;
    plan.push({ service, choice });
  }
  return plan;
}

export function confirmChoicesText(plan: readonly PlannedChange[]): string {
  const lines = plan.map(
    ({ service, choice }) => `${service.displayName}: ${startTypeLabel(service.startType)} → ${startTypeLabel(choice)}`,
  );
  return [
    'Review service startup changes:',
    '',
    ...lines,
    '',
    'Automatic: starts with Windows. Manual: starts when requested. Disabled: cannot start until re-enabled. This does not stop running services. Your original startup types are saved before changes are made. Restore them using the original-value action in the service row.',
  ].join('\n');
}

export function choicesResultText(changed: number, attempted: number, failures: readonly string[]): string {
  const head = `${changed} of ${attempted} service startup types changed.`;
  return failures.length === 0 ? head : `${head}\n\nCould not change:\n${failures.join('\n')}`;
}

export function filterTasks(tasks: readonly ScheduledTaskEntry[], search: string, filter: TaskFilter): ScheduledTaskEntry[] {
  const needle = search.trim().toLowerCase();
  const category = TaskFilters.find((option) => option.id === filter)?.category ?? '';
  return tasks.filter(
    (task) =>
      (category === '' || task.category === category) &&
      (needle === '' ||
        has(task.taskName, needle) ||
        has(task.taskPath, needle) ||
        has(task.action, needle) ||
        has(task.author, needle)),
  );
}

export function taskCount(tasks: readonly ScheduledTaskEntry[], filter: TaskFilter): number {
  return filterTasks(tasks, '', filter).length;
}
