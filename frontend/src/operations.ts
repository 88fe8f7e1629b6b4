// Every operation the back end binds, with its positional arguments and the record it answers with, so the
// compiler checks each `call` against it. A new page's operations are added here first, in the same shape as
// the back end declares them; the test beside this file holds the names against the program's own list.
import type {
  ActionHistoryEntry,
  AppLeftoverFolder,
  AppSettings,
  BaselineDelta,
  BaselineSnapshot,
  BellmarkIncident,
  CleanExecutionResult,
  CleanRule,
  CleanScanItem,
  CleanScanResult,
  CleanupPreferences,
  GuidedVerificationResult,
  InstalledApp,
  QuarantineInfo,
  RecycleBinInfo,
  RegistryCareBackup,
  RegistryReviewEntry,
  RegistryReviewReport,
  RestoreResult,
  SoftwareCleanupResult,
  SoftwareLeftoverReview,
  SoftwareUpdate,
  SoftwareUpdateResult,
  DuplicateSearchResult,
  EmptyFolderInfo,
  GrowthDelta,
  LargestFileInfo,
  StorageItem,
  StorageScanProgress,
  StorageSnapshot,
  StorageSnapshotSummary,
  ScheduledTaskEntry,
  ServiceEntry,
  StartupEntry,
  UnifiedOptimizationResult,
} from './records';

// The two ways a cleanup removes files.
export type CleanupMode = 'permanent' | 'quarantine';

// A retired operation still answers, always with a refusal that names the workflow that replaced it.
interface Retired {
  args: unknown[];
  result: never;
}

export interface Operations {
  // The program itself.
  IsProcessElevated: { args: []; result: boolean };
  ConfigureStartAsAdmin: { args: [enabled: boolean]; result: null };
  RestartAsAdmin: { args: []; result: null };
  OpenConfigFolder: { args: []; result: null };
  OpenPathInExplorer: { args: [path: string]; result: null };
  OpenExternalURL: { args: [url: string]; result: null };

  // Settings and the action history.
  GetSettings: { args: []; result: AppSettings };
  SaveSettings: { args: [settings: AppSettings]; result: null };
  ResetSettingsToDefault: { args: []; result: AppSettings };
  GetCleanupPreferences: { args: []; result: CleanupPreferences };
  SaveCleanupPreferences: { args: [ruleIds: string[]]; result: null };
  SaveFavoriteTools: { args: [toolIds: string[]]; result: null };
  SaveGameMemoryDefaults: { args: [gameMemoryThreshold: number, memoryTargetMB: number]; result: null };
  // Null when nothing was ever recorded.
  GetActionHistory: { args: []; result: ActionHistoryEntry[] | null };

  // Storage: the explorer, the crawler, the finders and the checkpoints.
  ScanStorageExplorer: { args: [path: string]; result: StorageItem };
  ExpandStorageFolder: { args: [path: string]; result: StorageItem };
  GetStorageScanProgress: { args: []; result: StorageScanProgress };
  CancelStorageScan: { args: []; result: null };
  CrawlStorage: { args: [path: string, maxDepth: number]; result: StorageItem };
  GetStorageDrives: { args: []; result: StorageSnapshot[] | null };
  FindLargestFiles: { args: [path: string, minimumMiB: number, limit: number]; result: LargestFileInfo[] | null };
  FindDuplicateCandidates: { args: [path: string, minimumMiB: number]; result: DuplicateSearchResult };
  FindEmptyDirectories: { args: [path: string, limit: number]; result: EmptyFolderInfo[] | null };
  RemoveEmptyDirectory: { args: [path: string]; result: null };
  SaveStorageSnapshot: { args: [label: string, path: string]; result: StorageSnapshot };
  ListStorageSnapshots: { args: []; result: StorageSnapshotSummary[] | null };
  CompareStorageGrowth: { args: [olderId: string, newerId: string]; result: GrowthDelta[] | null };

  // Cleanup, the recycle bin and the quarantine.
  GetCleanRules: { args: []; result: CleanRule[] | null };
  ScanCleanupPreview: { args: []; result: CleanScanResult };
  ScanSelectedRulesPreview: { args: [ruleIds: string[]]; result: CleanScanResult };
  ExecuteCleanup: { args: [items: CleanScanItem[]]; result: CleanExecutionResult };
  ExecuteCleanupWithMode: { args: [items: CleanScanItem[], mode: CleanupMode]; result: CleanExecutionResult };
  QuickClean: { args: [ruleIds: string[]]; result: CleanExecutionResult };
  RunUnifiedOptimization: { args: [ruleIds: string[]]; result: UnifiedOptimizationResult };
  ResetShaderCache: { args: [vendor: string]; result: CleanExecutionResult };
  GetRecycleBinInfo: { args: []; result: RecycleBinInfo };
  EmptyRecycleBin: { args: []; result: RecycleBinInfo };
  GetQuarantineInfo: { args: []; result: QuarantineInfo };
  RestoreQuarantineBatch: { args: [batchId: string]; result: RestoreResult };
  // The bytes released.
  PurgeQuarantineBatch: { args: [batchId: string]; result: number };

  // Diagnostics: the incident capture.
  StartBellmarkCapture: { args: [seconds: number, description: string]; result: BellmarkIncident };
  IsBellmarkRecording: { args: []; result: boolean };
  GetLatestBellmarkCapture: { args: []; result: BellmarkIncident | null };
  EvaluateGuidedChange: { args: [change: string]; result: GuidedVerificationResult };

  // Installed apps: the inventory, the vendor uninstaller and the leftovers it left.
  GetInstalledSoftware: { args: []; result: InstalledApp[] };
  LaunchUninstaller: { args: [uninstallString: string]; result: null };
  ReviewSoftwareLeftovers: { args: [name: string, publisher: string]; result: SoftwareLeftoverReview };
  RemoveReviewedSoftwareLeftovers: {
    args: [token: string, folders: string[], permanent: boolean];
    result: SoftwareCleanupResult;
  };
  ScanAppLeftovers: { args: [name: string, publisher: string]; result: AppLeftoverFolder[] };
  // Startup and background: sign-in programs, the curated services and scheduled tasks.
  GetStartupEntries: { args: []; result: StartupEntry[] | null };
  ToggleStartupEntry: { args: [entry: StartupEntry, enable: boolean]; result: null };
  GetServiceEntries: { args: []; result: ServiceEntry[] | null };
  // type: "auto", "manual" or "disabled".
  ToggleServiceStartType: { args: [name: string, type: string]; result: null };
  RestoreServiceStartType: { args: [name: string]; result: null };
  StartWindowsService: { args: [name: string]; result: null };
  StopWindowsService: { args: [name: string]; result: null };
  GetScheduledTasks: { args: []; result: ScheduledTaskEntry[] | null };
  ToggleScheduledTask: { args: [taskPath: string, enable: boolean]; result: null };
  // Software updates through the Windows Package Manager; each update sends "update:progress" events.
  GetAvailableSoftwareUpdates: { args: []; result: SoftwareUpdate[] | null };
  UpgradeSoftwarePackage: { args: [id: string]; result: SoftwareUpdateResult };
  UpgradeSoftwarePackageWithVersion: { args: [id: string, version: string]; result: SoftwareUpdateResult };
  ToggleSoftwarePin: { args: [id: string, pin: boolean]; result: null };
  CloseAppProcess: { args: [name: string]; result: null };

  // What changed: baselines of installed apps and sign-in programs, compared with the PC as it is now.
  CreateBaseline: { args: [label: string]; result: BaselineSnapshot };
  ListBaselines: { args: []; result: BaselineSnapshot[] | null };
  CompareWithBaseline: { args: [id: string]; result: BaselineDelta };
  // Registry cleanup: the reference scans, reviewed cleaning with recovery records, restore and export.
  ScanRegistryCare: { args: []; result: RegistryReviewReport };
  ScanRegistryStartupReferences: { args: []; result: RegistryReviewReport };
  CleanRegistryReference: { args: [entry: RegistryReviewEntry]; result: RegistryCareBackup };
  RestoreRegistryReference: { args: [id: string]; result: null };
  ListRegistryRecovery: { args: []; result: RegistryCareBackup[] | null };
  // The saved file's path; "" when the save dialog was cancelled.
  ExportRegistryRecovery: { args: [id: string]; result: string };
  CleanMissingRegistryStartup: { args: [name: string, command: string]; result: null };
  RestoreCleanedRegistryStartup: { args: [name: string, command: string]; result: null };

  ApplyGamingProfile: Retired;
  CleanLeftoverFolder: Retired;
  RestoreGuidedChange: Retired;
  TrimWorkingSetMemory: Retired;
  UpgradeAllSoftwarePackages: Retired;
}

export type OperationName = keyof Operations;
export type OperationArgs<N extends OperationName> = Operations[N]['args'];
export type OperationResult<N extends OperationName> = Operations[N]['result'];

// The names at run time. `satisfies` makes the compiler refuse a name missing here or one the map lacks.
const Listed = {
  IsProcessElevated: true,
  ConfigureStartAsAdmin: true,
  RestartAsAdmin: true,
  OpenConfigFolder: true,
  OpenPathInExplorer: true,
  OpenExternalURL: true,
  GetSettings: true,
  SaveSettings: true,
  ResetSettingsToDefault: true,
  GetCleanupPreferences: true,
  SaveCleanupPreferences: true,
  SaveFavoriteTools: true,
  SaveGameMemoryDefaults: true,
  GetActionHistory: true,
  GetCleanRules: true,
  ScanCleanupPreview: true,
  ScanSelectedRulesPreview: true,
  ExecuteCleanup: true,
  ExecuteCleanupWithMode: true,
  QuickClean: true,
  RunUnifiedOptimization: true,
  ResetShaderCache: true,
  GetRecycleBinInfo: true,
  EmptyRecycleBin: true,
  GetQuarantineInfo: true,
  RestoreQuarantineBatch: true,
  PurgeQuarantineBatch: true,
  StartBellmarkCapture: true,
  IsBellmarkRecording: true,
  GetLatestBellmarkCapture: true,
  EvaluateGuidedChange: true,
  GetInstalledSoftware: true,
  LaunchUninstaller: true,
  ReviewSoftwareLeftovers: true,
  RemoveReviewedSoftwareLeftovers: true,
  ScanAppLeftovers: true,
  GetStartupEntries: true,
  ToggleStartupEntry: true,
  GetServiceEntries: true,
  ToggleServiceStartType: true,
  RestoreServiceStartType: true,
  StartWindowsService: true,
  StopWindowsService: true,
  GetScheduledTasks: true,
  ToggleScheduledTask: true,
  GetAvailableSoftwareUpdates: true,
  UpgradeSoftwarePackage: true,
  UpgradeSoftwarePackageWithVersion: true,
  ToggleSoftwarePin: true,
  CloseAppProcess: true,
  ScanRegistryCare: true,
  ScanRegistryStartupReferences: true,
  CleanRegistryReference: true,
  RestoreRegistryReference: true,
  ListRegistryRecovery: true,
  ExportRegistryRecovery: true,
  CleanMissingRegistryStartup: true,
  RestoreCleanedRegistryStartup: true,
  ApplyGamingProfile: true,
  CleanLeftoverFolder: true,
  RestoreGuidedChange: true,
  TrimWorkingSetMemory: true,
  UpgradeAllSoftwarePackages: true,
  ScanStorageExplorer: true,
  ExpandStorageFolder: true,
  GetStorageScanProgress: true,
  CancelStorageScan: true,
  CrawlStorage: true,
  GetStorageDrives: true,
  FindLargestFiles: true,
  FindDuplicateCandidates: true,
  FindEmptyDirectories: true,
  RemoveEmptyDirectory: true,
  SaveStorageSnapshot: true,
  ListStorageSnapshots: true,
  CompareStorageGrowth: true,
  CreateBaseline: true,
  ListBaselines: true,
  CompareWithBaseline: true,
} as const satisfies Record<OperationName, true>;

export const OperationNames: readonly OperationName[] = (Object.keys(Listed) as OperationName[]).sort();
