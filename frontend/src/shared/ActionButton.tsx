// A button that starts an action. While an action runs it stays focusable but does nothing
// (aria-disabled), so the keyboard focus stays where the user pressed, and hears the busy label the button
// may now show, instead of falling to the document as it does from a disabled button.
import type { ComponentPropsWithRef } from 'react';

export interface ActionButtonProps extends ComponentPropsWithRef<'button'> {
  // An action runs: the button waits without giving up the focus.
  busy?: boolean;
}

export function ActionButton({ busy = false, disabled = false, onClick, ...rest }: ActionButtonProps) {
  const inert = busy || disabled;
  return (
    <button
      type="button"
      {...rest}
      disabled={disabled && !busy}
      aria-disabled={inert || undefined}
      onClick={inert ? undefined : onClick}
    />
  );
}
