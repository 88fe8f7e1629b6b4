/// <reference types="node" />
// The operation map against the program's own list. scripts/test names the built program in KELMIRA_BIN;
// without it there is no program to ask, and the comparison is skipped under a name that says so.
import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { OperationNames } from './operations';

interface ListedOperation {
  name: string;
  gated: boolean;
  refusedWhileRecording: string | null;
  retired: boolean;
}

const program = process.env.KELMIRA_BIN;

describe('the operation map', () => {
  it.skipIf(!program)(
    program
      ? `holds exactly the operations ${program} binds`
      : 'against the program: skipped, KELMIRA_BIN is not set',
    () => {
      const output = execFileSync(program!, ['--list-operations'], { encoding: 'utf8' });
      const listed = JSON.parse(output) as ListedOperation[];
      const names = listed.map((operation) => operation.name);
      expect(names).toEqual([...names].sort());
      expect([...OperationNames].sort()).toEqual(names);
    },
  );
});
