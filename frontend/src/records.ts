// The back end's records as the page receives them (the JSON the operations answer with). Only the
// records the built pages read are spelled out.

export interface AppSettings {
  favoriteTools: string[];
  favoriteToolsSaved: boolean;
  cleanupRuleIDs: string[];
  cleanupSelectionSaved: boolean;
  memoryTargetMB: number;
  gameMemoryThreshold: number;
  theme: string;
  accentColor: string;
  quarantineRetentionDays: number;
  autoPruneQuarantine: boolean;
  showHiddenFolders: boolean;
  showSystemFolders: boolean;
  storageMinFileSizeMb: number;
  autoPauseDuringGaming: boolean;
  protectedFolders: string[];
  telemetryEnabled: boolean;
  autoCleanSchedule: string;
  autoTrimRAMOnIdle: boolean;
  quickCleanCategories: string[];
  startAsAdminByDefault: boolean;
  checkForUpdatesOnStartup: boolean;
  // Fields this build does not know are kept and sent back unchanged on save.
  [other: string]: unknown;
}

export interface CleanupPreferences {
  ruleIDs: string[];
  saved: boolean;
}

export interface CleanRule {
  id: string;
  name: string;
  description: string;
  category: string;
  targetPaths: string[] | null;
  excludePatterns: string[] | null;
  requiresElevation: boolean;
  supportsQuarantine: boolean;
  isTroubleshootingOnly: boolean;
  associatedProcessNames: string[] | null;
}

export interface CleanScanItem {
  ruleId: string;
  ruleName: string;
  path: string;
  sizeBytes: number;
  isQuarantinable: boolean;
  blockedByProcess?: string;
  skipReason?: string;
}

export interface CleanScanResult {
  scannedAt: string;
  totalCandidateBytes: number;
  reclaimableBytes: number;
  quarantinableBytes: number;
  candidateCount: number;
  items: CleanScanItem[];
  blockedProcesses: string[] | null;
}

export interface CleanExecutionResult {
  executionTime: string;
  reclaimedBytes: number;
  quarantinedBytes: number;
  filesDeleted: number;
  filesQuarantined: number;
  filesSkipped: number;
  errors: string[] | null;
  quarantineBatchId?: string;
  actionLogId: string;
}

export interface QuarantineBatchSummary {
  batchId: string;
  createdAt: string;
  totalBytes: number;
  fileCount: number;
}

export interface QuarantineInfo {
  totalSizeBytes: number;
  batches: QuarantineBatchSummary[] | null;
  directory: string;
}

export interface RestoreResult {
  count: number;
  bytesRestored: number;
  errors: string[] | null;
}

export interface RecycleBinInfo {
  sizeBytes: number;
  sizeStr: string;
  numItems: number;
}

export interface ActionHistoryEntry {
  id: string;
  timestamp: string;
  actionType: string;
  summary: string;
  details: string;
  canRollback: boolean;
  rolledBack: boolean;
  batchId?: string;
}

export interface UnifiedOptimizationResult {
  // Deleted bytes only; quarantined bytes are not counted.
  cleanedBytes: number;
  // Deleted plus quarantined.
  cleanedFiles: number;
  freedRamBytes: number;
  // "0.50 ms", or empty when unknown.
  timerResolution: string;
  message: string;
  timestamp: string;
}

export interface BellmarkIncident {
  id: string;
  timestamp: string;
  trigger: string;
  durationSeconds: number;
  gameOrProcess: string;
  // [] while recording, never null.
  eventLogSummary: string[];
  // "Recording", "Analyzing", then "Completed", "Failed" or "SaveFailed".
  status: string;
}

export interface GuidedVerificationResult {
  changeApplied: string;
  baselineConditions: string;
  retestConditions: string;
  status: string;
  verdictSummary: string;
  recommendRollback: boolean;
}

// One desktop application Windows lists for uninstallation, with its registered texts as found.
export interface InstalledApp {
  name: string;
  version: string;
  publisher: string;
  installDate: string;
  installLocation: string;
  uninstallString: string;
  estimatedSizeKb: number;
  // Empty when no size was registered.
  formattedSize: string;
  source: string;
}

export interface AppLeftoverFolder {
  path: string;
  sizeBytes: number;
  formattedSize: string;
  locationType: string;
}

// A leftover review: the folders offered and the one-time token a removal needs (empty when none was made).
export interface SoftwareLeftoverReview {
  token: string;
  appName: string;
  folders: AppLeftoverFolder[] | null;
  notes: string[] | null;
}

export interface SoftwareCleanupResult {
  removedFiles: number;
  bytes: number;
  // Empty for a permanent removal.
  batchId: string;
  errors: string[] | null;
}

// One row of the software update list.
export interface SoftwareUpdate {
  id: string;
  name: string;
  currentVersion: string;
  latestVersion: string;
  source: string;
  isPinned: boolean;
  needsReboot: boolean;
  statusNotice: string;
  isRunning: boolean;
  runningProcess: string;
  isBlocked: boolean;
  blockReason: string;
}

// The outcome of one update; `verified` when the installed version read afterwards changed.
export interface SoftwareUpdateResult {
  packageId: string;
  name: string;
  success: boolean;
  previousVersion: string;
  newVersion: string;
  verified: boolean;
  needsReboot: boolean;
  isRunning: boolean;
  message: string;
  logOutput: string;
}

// The payload of the "update:progress" event.
export interface SoftwareUpdateProgressEvent {
  packageId: string;
  line: string;
  stage: string;
}

// A node of a storage tree: a folder with its totals, or a file. `children` is absent on a leaf.
export interface StorageItem {
  scanWarning?: string;
  skippedItems: number;
  path: string;
  name: string;
  sizeBytes: number;
  isDir: boolean;
  isHidden: boolean;
  isSystem: boolean;
  isReparse: boolean;
  fileCount: number;
  dirCount: number;
  lastModified: string;
  children?: StorageItem[];
  attribution?: string;
}

// A drive (only id, rootPath and the three sizes) or a saved size tree.
export interface StorageSnapshot {
  id: string;
  timestamp: string;
  rootPath: string;
  totalBytes: number;
  freeBytes: number;
  usedBytes: number;
  rootNode: StorageItem | null;
}

export interface StorageSnapshotSummary {
  id: string;
  label: string;
  timestamp: string;
  rootPath: string;
  sizeBytes: number;
  fileCount: number;
}

export interface GrowthDelta {
  path: string;
  oldSizeBytes: number;
  newSizeBytes: number;
  deltaBytes: number;
  percentageGrowth: number;
  attribution: string;
  isInvestigation: boolean;
}

export interface StorageScanProgress {
  running: boolean;
  startedAt: string;
  elapsedMs: number;
  files: number;
  folders: number;
  bytes: number;
  skipped: number;
  currentPath: string;
}

export interface LargestFileInfo {
  path: string;
  name: string;
  sizeBytes: number;
  formattedSize: string;
  category: string;
  extension: string;
  modifiedAt: string;
}

export interface DuplicateCandidate {
  path: string;
  name: string;
  sizeBytes: number;
  lastModified: string;
}

export interface DuplicateCandidateGroup {
  groupId: string;
  sizeBytes: number;
  candidates: DuplicateCandidate[] | null;
  attribution: string;
}

// The groups, and how many files were left unread because their content lives online only.
export interface DuplicateSearchResult {
  groups: DuplicateCandidateGroup[] | null;
  onlineOnlySkipped: number;
}

export interface EmptyFolderInfo {
  path: string;
  parentPath: string;
  folderName: string;
}

// A program started at sign-in. `id` is the location label, a colon and the value or file name.
export interface StartupEntry {
  id: string;
  name: string;
  command: string;
  location: string;
  enabled: boolean;
  publisher: string;
  description: string;
  impact: string;
  isCrucial: boolean;
}

// One curated Windows service beside its recommended start type.
export interface ServiceEntry {
  canRestore: boolean;
  originalStartType: string;
  name: string;
  displayName: string;
  status: string;
  startType: string;
  description: string;
  category: string;
  impact: string;
  recommendedState: string;
  isOptimized: boolean;
}

// One Task Scheduler task.
export interface ScheduledTaskEntry {
  taskName: string;
  taskPath: string;
  status: string;
  isEnabled: boolean;
  action: string;
  author: string;
  description: string;
  category: string;
  impact: string;
  isSafeToToggle: boolean;
}

// A saved baseline. A list is null when it could not be read at the save ("not captured").
export interface BaselineSnapshot {
  id: string;
  timestamp: string;
  label: string;
  osVersion: string;
  installedApps: InstalledApp[] | null;
  startupEntries: StartupEntry[] | null;
  storageUsage: Record<string, number> | null;
}

export interface AppUpdateDelta {
  name: string;
  oldVersion: string;
  newVersion: string;
  publisher: string;
}

export interface InvestigationLead {
  category: string;
  summary: string;
  confidence: string;
  description: string;
}

// What changed since a baseline; every list is null when it has no element. `notCaptured` names the
// baseline lists that were not captured ("installedApps", "startupEntries") and so were not compared.
export interface BaselineDelta {
  baselineId: string;
  baselineLabel: string;
  baselineDate: string;
  currentDate: string;
  newStartupItems: StartupEntry[] | null;
  removedStartup: StartupEntry[] | null;
  appsInstalled: InstalledApp[] | null;
  appsRemoved: InstalledApp[] | null;
  appsUpdated: AppUpdateDelta[] | null;
  storageGrowth: GrowthDelta[] | null;
  investigationLeads: InvestigationLead[] | null;
  notCaptured?: string[];
}

// One registry value that refers to a file, with the result of checking that file.
export interface RegistryReviewEntry {
  id: string;
  category: string;
  scope: string;
  valueName: string;
  valueType: number;
  valueData: string;
  requiresElevation: boolean;
  cleanable: boolean;
  name: string;
  key: string;
  command: string;
  target: string;
  status: string;
  detail: string;
}

// A registry reference scan: every entry checked, and the places that could not be read.
export interface RegistryReviewReport {
  scannedAt: string;
  entries: RegistryReviewEntry[] | null;
  notices: string[] | null;
}

// A recovery record: the reference as it was just before removal. state: "prepared", "cleaned", "restored".
export interface RegistryCareBackup {
  id: string;
  createdAt: string;
  entry: RegistryReviewEntry;
  state: string;
}
