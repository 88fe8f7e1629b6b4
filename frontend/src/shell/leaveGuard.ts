// The unsaved-changes guard. Every way out of a page that holds unsaved changes asks first: choosing
// another page, restarting as Administrator, and closing or reloading the window.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { PageId } from './navigation';

export type DirtyPage = 'settings' | 'gaming' | 'privacy';

const DiscardQuestions: Record<DirtyPage, string> = {
  settings: 'Discard your unsaved preferences?',
  gaming: 'Discard the Windows feature changes you have not applied?',
  privacy: 'Discard the Windows feature changes you have not applied?',
};

export function isDirtyPage(id: PageId): id is DirtyPage {
  return id in DiscardQuestions;
}

export type DirtyFlags = Record<DirtyPage, boolean>;

export const NothingDirty: DirtyFlags = { settings: false, gaming: false, privacy: false };

// The question to ask before leaving `page`, or null when there is nothing to lose.
export function leaveQuestion(page: PageId, dirty: DirtyFlags): string | null {
  return isDirtyPage(page) && dirty[page] ? DiscardQuestions[page] : null;
}

export interface LeaveGuard {
  // The current page reports whether it holds unsaved changes.
  onDirty(flag: boolean): void;
  // Resolves true when the page may be left: nothing was unsaved, or the user agreed to discard it, in
  // which case the page's flag is cleared.
  confirmLeave(): Promise<boolean>;
}

export function useLeaveGuard(page: PageId, ask: (text: string) => Promise<boolean>): LeaveGuard {
  const [dirty, setDirty] = useState<DirtyFlags>(NothingDirty);
  const dirtyRef = useRef(dirty);
  dirtyRef.current = dirty;
  const pageRef = useRef(page);
  pageRef.current = page;

  const onDirty = useCallback((flag: boolean) => {
    const current = pageRef.current;
    if (!isDirtyPage(current)) return;
    setDirty((flags) => (flags[current] === flag ? flags : { ...flags, [current]: flag }));
  }, []);

  const confirmLeave = useCallback(async () => {
    const from = pageRef.current;
    const question = leaveQuestion(from, dirtyRef.current);
    if (question === null) return true;
    if (!(await ask(question))) return false;
    if (isDirtyPage(from)) {
      dirtyRef.current = { ...dirtyRef.current, [from]: false };
      setDirty(dirtyRef.current);
    }
    return true;
  }, [ask]);

  // Closing or reloading the window cannot wait for the page's own question; the browser asks its own.
  const unsaved = leaveQuestion(page, dirty) !== null;
  useEffect(() => {
    if (!unsaved) return;
    const onBeforeUnload = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => window.removeEventListener('beforeunload', onBeforeUnload);
  }, [unsaved]);

  return { onDirty, confirmLeave };
}
