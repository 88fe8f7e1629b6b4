// Focus after an action that removes the control it was started from: the pressed button disappears with
// its panel or row, and without a new target the keyboard user is dropped at the top of the document. The
// page names where focus goes next; it moves there after the next render that shows it.
import { useCallback, useEffect, useRef } from 'react';

export type FocusTarget = () => HTMLElement | null | undefined;

export function useFocusTarget(): (target: FocusTarget) => void {
  const pending = useRef<FocusTarget | null>(null);
  // Runs after every render: the target may only exist once the state change that asked for it is drawn.
  useEffect(() => {
    const target = pending.current?.();
    if (!target) return;
    pending.current = null;
    target.focus({ preventScroll: false });
  });
  return useCallback((target: FocusTarget) => {
    pending.current = target;
  }, []);
}
