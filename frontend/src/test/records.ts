// Record builders the tests share: a whole record with plain defaults, and the fields a test cares about.
import type { CleanRule } from '../records';

export function rule(id: string, fields: Partial<CleanRule> = {}): CleanRule {
  return {
    id,
    name: id,
    description: '',
    category: 'temp_files',
    targetPaths: null,
    excludePatterns: null,
    requiresElevation: false,
    supportsQuarantine: true,
    isTroubleshootingOnly: false,
    associatedProcessNames: null,
    ...fields,
  };
}
