// One action at a time, with the label shown while it runs. The shell's own actions and every page's go
// through it, so a second click that lands before the disabled button is drawn starts nothing, and the shell
// hears of every start and end (also of an end the page does not live to see).
import { useCallback, useEffect, useRef, useState } from 'react';

export interface BusyAction {
  // The running action's label, or '' when none runs.
  label: string;
  busy: boolean;
  // Runs `action` under `label` unless another action runs; resolves whether it ran. A failure is handed to
  // `onFailure` when given, otherwise passed on to the caller.
  run(label: string, action: () => Promise<unknown>, onFailure?: (error: unknown) => void): Promise<boolean>;
  // The label of the action running right now, also between a start and the next render.
  current(): string;
}

export function useBusyAction(onBusy?: (flag: boolean) => void): BusyAction {
  const [label, setLabel] = useState('');
  const running = useRef('');
  const onBusyRef = useRef(onBusy);
  onBusyRef.current = onBusy;

  const run = useCallback(
    async (next: string, action: () => Promise<unknown>, onFailure?: (error: unknown) => void) => {
      if (running.current !== '') return false;
      running.current = next;
      setLabel(next);
      onBusyRef.current?.(true);
      try {
        await action();
      } catch (error) {
        if (!onFailure) throw error;
        onFailure(error);
      } finally {
        running.current = '';
        setLabel('');
        onBusyRef.current?.(false);
      }
      return true;
    },
    [],
  );

  // A page closed mid-action must not leave the shell's navigation locked.
  useEffect(
    () => () => {
      if (running.current !== '') onBusyRef.current?.(false);
    },
    [],
  );

  const current = useCallback(() => running.current, []);
  return { label, busy: label !== '', run, current };
}
