// @vitest-environment jsdom
import '../test/dom';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ConfirmDialog, type ConfirmRequest } from './ConfirmDialog';

function request(options: ConfirmRequest['options'] = {}): ConfirmRequest {
  return {
    id: 1,
    text: 'Permanently empty the Windows Recycle Bin on all drives?',
    options,
    resolve: vi.fn(),
  };
}

// A control that asks, and the dialog while the question is open, as the shell shows them.
function Asking({ onAnswer }: { onAnswer(answer: boolean): void }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Empty Recycle Bin
      </button>
      {open && (
        <ConfirmDialog
          request={request()}
          onAnswer={(answer) => {
            setOpen(false);
            onAnswer(answer);
          }}
        />
      )}
    </>
  );
}

describe('the confirmation dialog', () => {
  it('opens on Cancel, keeps Tab and Shift+Tab between its two buttons', async () => {
    const user = userEvent.setup();
    render(<ConfirmDialog request={request({ confirmLabel: 'Delete permanently' })} onAnswer={() => {}} />);
    const cancel = screen.getByRole('button', { name: 'Cancel' });
    const confirm = screen.getByRole('button', { name: 'Delete permanently' });
    expect(document.activeElement).toBe(cancel);
    await user.tab();
    expect(document.activeElement).toBe(confirm);
    await user.tab();
    expect(document.activeElement).toBe(cancel);
    await user.tab({ shift: true });
    expect(document.activeElement).toBe(confirm);
  });

  it.each([
    ['Escape', false],
    ['Enter on Cancel', false],
    ['the confirm button', true],
  ])('answers %s with %s and gives the focus back to the control that asked', async (how, expected) => {
    const user = userEvent.setup();
    const onAnswer = vi.fn();
    render(<Asking onAnswer={onAnswer} />);
    const asking = screen.getByRole('button', { name: 'Empty Recycle Bin' });
    await user.click(asking);
    expect(screen.getByRole('alertdialog', { name: 'Review this action' })).toBeTruthy();
    if (how === 'Escape') await user.keyboard('{Escape}');
    else if (how === 'Enter on Cancel') await user.keyboard('{Enter}');
    else await user.click(screen.getByRole('button', { name: 'Continue' }));
    expect(onAnswer).toHaveBeenCalledWith(expected);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(document.activeElement).toBe(asking);
  });

  it('draws a destructive confirmation as dangerous', () => {
    render(<ConfirmDialog request={request({ destructive: true })} onAnswer={() => {}} />);
    expect(screen.getByRole('button', { name: 'Continue' }).className).toContain('danger');
  });
});
