// The fourteen pages in display order, their tool briefs and the sidebar's tool search.

export type PageId =
  | 'overview'
  | 'specs'
  | 'cleanup'
  | 'storage'
  | 'startup'
  | 'updates'
  | 'gaming'
  | 'privacy'
  | 'optimize'
  | 'bellmark'
  | 'registry'
  | 'baseline'
  | 'history'
  | 'settings';

export interface PageInfo {
  id: PageId;
  title: string;
  group: string;
  description: string;
  keywords: string;
}

export const Pages: readonly PageInfo[] = [
  {
    id: 'overview',
    title: 'Home',
    group: 'Your PC',
    description: 'A clear view of your PC, with useful next steps.',
    keywords: 'dashboard overview health',
  },
  {
    id: 'specs',
    title: 'Your hardware',
    group: 'Your PC',
    description: 'Hardware, drives and Windows information reported by your PC.',
    keywords: 'specs cpu gpu ram motherboard display',
  },
  {
    id: 'cleanup',
    title: 'Clean up space',
    group: 'Everyday care',
    description: 'Review files, then delete permanently or keep a recovery copy.',
    keywords: 'temporary cache junk recycle bin',
  },
  {
    id: 'storage',
    title: 'Explore storage',
    group: 'Everyday care',
    description: 'Find large files, compare folder growth and explore drive usage.',
    keywords: 'disk folders duplicate files space',
  },
  {
    id: 'startup',
    title: 'Startup & background',
    group: 'Everyday care',
    description: 'Control what starts at sign-in and how background services run.',
    keywords: 'boot services tasks',
  },
  {
    id: 'updates',
    title: 'Apps & updates',
    group: 'Everyday care',
    description: 'Review software updates and manage installed applications.',
    keywords: 'software winget uninstall installed',
  },
  {
    id: 'gaming',
    title: 'Gaming centre',
    group: 'Make it yours',
    description: 'Prepare your display, recording and Windows preferences for your games.',
    keywords:
      'fps gaming performance game mode recording graphics refresh rate timer resolution frame time benchmark latency ram timings',
  },
  {
    id: 'privacy',
    title: 'Windows features',
    group: 'Make it yours',
    description: 'Check Windows protections, review On/Off preferences and restore your original values.',
    keywords:
      'privacy ads game recording widgets telemetry bitlocker device encryption tpm secure boot defender antivirus firewall security',
  },
  {
    id: 'optimize',
    title: 'Advanced tools',
    group: 'Investigate',
    description: 'Power plans and network troubleshooting, with each trade-off explained.',
    keywords: 'gaming performance dns network power timer',
  },
  {
    id: 'bellmark',
    title: 'Diagnostics',
    group: 'Investigate',
    description: 'Collect Windows event evidence around an issue without inventing a diagnosis.',
    keywords: 'crash event logs stutter freeze incident',
  },
  {
    id: 'registry',
    title: 'Registry cleanup',
    group: 'Investigate',
    description: 'Review registry file references by category, with selected cleanup and recovery.',
    keywords: 'registry cleaner missing startup repair',
  },
  {
    id: 'baseline',
    title: 'What changed?',
    group: 'Investigate',
    description: 'Compare software and startup configuration against a saved snapshot.',
    keywords: 'baseline snapshot compare',
  },
  {
    id: 'history',
    title: 'History & recovery',
    group: 'Manage',
    description: 'Review recent actions and restore quarantined files.',
    keywords: 'undo restore quarantine rollback',
  },
  {
    id: 'settings',
    title: 'Settings',
    group: 'Manage',
    description: 'Appearance, startup preferences and folders excluded from cleanup.',
    keywords: 'theme accent protected folders',
  },
];

export function pageInfo(id: PageId): PageInfo {
  return Pages.find((page) => page.id === id) ?? Pages[0];
}

export function isPageId(value: unknown): value is PageId {
  return typeof value === 'string' && Pages.some((page) => page.id === value);
}

export interface ToolBrief {
  heading: string;
  howItWorks: string;
  beforeYouContinue: string;
}

// Every page but Home opens with how the tool works and what to know before using it.
export const Briefs: Readonly<Record<Exclude<PageId, 'overview'>, ToolBrief>> = {
  gaming: {
    heading: 'Prepare, change, compare',
    howItWorks:
      'Review display, recording and game-session preferences. Compare timer behavior in Kelmira or import game frame-time CSVs before and after a change.',
    beforeYouContinue:
      'Original preference values are saved. Timer readings do not measure game FPS or input latency. Compare the same scene and settings.',
  },
  registry: {
    heading: 'Scan, select, recover',
    howItWorks:
      'Review file references across six registry categories. Select supported missing-file values, inspect the exact paths and review cleanup.',
    beforeYouContinue:
      'Original values are saved locally before removal. Restore from Registry recovery, including after restarting Kelmira. Machine-wide changes require administrator access. Relative font names and ambiguous references stay inspection-only. Export .reg recovery copies when needed.',
  },
  specs: {
    heading: 'Read your hardware',
    howItWorks:
      'Use Refresh to query Windows again. Drive capacity and memory values are snapshots, not continuous monitoring.',
    beforeYouContinue: 'Viewing hardware information does not change your PC.',
  },
  cleanup: {
    heading: 'Scan → review → choose how to remove',
    howItWorks:
      'Select categories, scan, then review individual files. Delete permanently frees space immediately; a recovery copy still uses disk space.',
    beforeYouContinue: 'Permanent deletion skips both quarantine and the Recycle Bin.',
  },
  storage: {
    heading: 'Find where your space goes',
    howItWorks:
      'Scan a drive or folder, then expand the tree or select a treemap block. Click column headings to sort. More storage tools contains checkpoints, large files and duplicate searches.',
    beforeYouContinue: 'Matching duplicate content does not prove that an application can do without a file.',
  },
  startup: {
    heading: 'Choose what runs in the background',
    howItWorks:
      'Startup apps open at sign-in. Services have separate startup types and running states. Scheduled tasks run when their triggers occur.',
    beforeYouContinue: 'Disabling something may remove a feature you use. Change one item at a time.',
  },
  privacy: {
    heading: 'Check protections → review preferences → choose',
    howItWorks:
      'Read encryption and security status on demand. Protection controls open Windows management. Preference cards let you review and apply selected On/Off changes.',
    beforeYouContinue:
      'Unavailable is not Off. Windows managed means no explicit preference was found. Restore applies to preferences changed by Kelmira, not encryption changes completed in Windows.',
  },
  updates: {
    heading: 'Update or remove an app with a clear result',
    howItWorks:
      'Refresh the update list, select applications, and review each result. Close apps when prompted so their files can be updated.',
    beforeYouContinue:
      'Updates run through Windows Package Manager. Some installers may request administrator access.',
  },
  optimize: {
    heading: 'Choose a tool for a specific issue',
    howItWorks:
      'Power plans balance energy use and performance. Network information helps you identify your connection; DNS cache clearing only refreshes cached addresses.',
    beforeYouContinue: 'Higher power use does not guarantee higher FPS.',
  },
  bellmark: {
    heading: 'Reproduce the problem during a capture',
    howItWorks:
      'Choose a duration and describe the issue. Keep Kelmira open while it collects matching Windows event records.',
    beforeYouContinue: 'An event is evidence to investigate, not proof of the cause.',
  },
  baseline: {
    heading: 'Save a reference, then compare',
    howItWorks:
      'Capture a snapshot before changing software or startup entries. Later, compare against it to see what changed.',
    beforeYouContinue: 'A snapshot is a comparison record, not a full Windows backup.',
  },
  history: {
    heading: 'Review what happened or recover a file',
    howItWorks:
      'Open an activity entry for details. Restore a quarantine batch to put files back, or delete a reviewed batch to release its space.',
    beforeYouContinue: 'Permanently deleted files have no recovery copy in Kelmira.',
  },
  settings: {
    heading: 'Make Kelmira fit your workflow',
    howItWorks:
      'Edit appearance, protected folders and launch preferences, then choose Save preferences. Discard restores the last saved values.',
    beforeYouContinue: 'Protect folders you never want included in cleanup.',
  },
};

// Pages whose title and keywords, joined by a blank and lower-cased, contain the trimmed, lower-cased
// search text. An empty search lists every page.
export function searchPages(text: string): PageInfo[] {
  const needle = text.trim().toLowerCase();
  if (needle === '') return [...Pages];
  return Pages.filter((page) => `${page.title} ${page.keywords}`.toLowerCase().includes(needle));
}
