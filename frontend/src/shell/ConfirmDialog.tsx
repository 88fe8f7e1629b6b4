// The one modal confirmation: the first queued request is shown; Cancel is focused, Escape cancels, and
// Tab stays inside the dialog. When the last request is answered, focus goes back to where it was, so a
// keyboard user continues from the control that asked.
import { useEffect, useRef, type KeyboardEvent } from 'react';
import type { AskOptions } from './services';

export interface ConfirmRequest {
  id: number;
  text: string;
  options: AskOptions;
  resolve(answer: boolean): void;
}

export function ConfirmDialog({ request, onAnswer }: { request: ConfirmRequest; onAnswer(answer: boolean): void }) {
  const cancelRef = useRef<HTMLButtonElement>(null);
  const confirmRef = useRef<HTMLButtonElement>(null);

  // Declared first so it records the asking control before Cancel takes the focus.
  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    return () => {
      if (before?.isConnected) before.focus();
    };
  }, []);

  useEffect(() => {
    cancelRef.current?.focus();
  }, [request.id]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      onAnswer(false);
    } else if (event.key === 'Tab') {
      // Two buttons: Tab and Shift+Tab alternate between them.
      event.preventDefault();
      const next = document.activeElement === cancelRef.current ? confirmRef.current : cancelRef.current;
      next?.focus();
    }
  };

  return (
    <div
      className="dialog-backdrop"
      // Focus must not leave the dialog, where Escape and the Tab loop no longer reach: a click beside it
      // keeps the focus where it is, and a click on its text focuses the dialog itself (tabIndex -1).
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) event.preventDefault();
      }}
    >
      <div
        className="dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="dialog-title"
        aria-describedby="dialog-text"
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        <h2 id="dialog-title">Review this action</h2>
        <p id="dialog-text" className="dialog-text">
          {request.text}
        </p>
        <div className="dialog-buttons">
          <button ref={cancelRef} type="button" className="btn" onClick={() => onAnswer(false)}>
            Cancel
          </button>
          <button
            ref={confirmRef}
            type="button"
            className={request.options.destructive ? 'btn danger' : 'btn primary'}
            onClick={() => onAnswer(true)}
          >
            {request.options.confirmLabel || 'Continue'}
          </button>
        </div>
      </div>
    </div>
  );
}
