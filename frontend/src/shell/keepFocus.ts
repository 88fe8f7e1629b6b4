// Focus is never left on the document body. When the focused control is removed (its row deleted, its
// panel replaced) or disabled, and nothing else took the focus, the page heading takes it, so a keyboard
// user goes on from the top of the page instead of from the start of the window. Pages name a closer
// target where they know one (useFocusTarget); this is the net below them.
import { useEffect, useRef, type RefObject } from 'react';

// Long enough for a page's own choice of the next focus, made after the same render, to land first.
const SettleMs = 50;

function isDisabled(element: Element): boolean {
  return (element as HTMLButtonElement).disabled === true;
}

export function useKeepFocus(root: RefObject<HTMLElement | null>, fallback: () => HTMLElement | null) {
  const fallbackRef = useRef(fallback);
  fallbackRef.current = fallback;

  useEffect(() => {
    const element = root.current;
    if (!element) return;
    // The control that had the focus when it was lost without the user moving it.
    let lost: HTMLElement | null = null;
    let timer: number | undefined;
    const onFocusIn = () => {
      lost = null;
    };
    const onFocusOut = (event: FocusEvent) => {
      const target = event.target;
      // A click on empty space also blurs; only a control taken away or disabled under the focus counts.
      if (
        event.relatedTarget === null &&
        target instanceof HTMLElement &&
        (!target.isConnected || isDisabled(target))
      )
        lost = target;
    };
    // A disabled control that keeps the focus (not every engine moves it away) takes no keys either.
    const focusIsLost = () => {
      const active = document.activeElement;
      return active === null || active === document.body || isDisabled(active);
    };
    const check = () => {
      timer = undefined;
      if (!focusIsLost() || lost === null) return;
      const back = lost.isConnected && !isDisabled(lost) ? lost : fallbackRef.current();
      lost = null;
      back?.focus();
    };
    // Some engines drop the focus of a removed or disabled element without a focusout; the last focused
    // control is remembered for them.
    let focused: HTMLElement | null = null;
    const track = (event: FocusEvent) => {
      if (event.target instanceof HTMLElement) focused = event.target;
    };
    const observer = new MutationObserver(() => {
      if (lost === null && focused !== null && (!focused.isConnected || isDisabled(focused)) && focusIsLost())
        lost = focused;
      if (lost !== null && timer === undefined) timer = window.setTimeout(check, SettleMs);
    });
    document.addEventListener('focusin', onFocusIn);
    document.addEventListener('focusin', track);
    document.addEventListener('focusout', onFocusOut);
    observer.observe(element, {
      childList: true,
      subtree: true,
      attributes: true,
      attributeFilter: ['disabled'],
    });
    return () => {
      document.removeEventListener('focusin', onFocusIn);
      document.removeEventListener('focusin', track);
      document.removeEventListener('focusout', onFocusOut);
      observer.disconnect();
      if (timer !== undefined) window.clearTimeout(timer);
    };
  }, [root]);
}
