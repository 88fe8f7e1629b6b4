// @vitest-environment jsdom
import '../test/dom';
import { act, render, screen, waitFor } from '@testing-library/react';
import { useRef, useState } from 'react';
import { describe, expect, it } from 'vitest';
import { useKeepFocus } from './keepFocus';

// A page whose only button goes away, or is disabled, when pressed; nothing names a new target.
function Page({ when }: { when: 'removed' | 'disabled' }) {
  const main = useRef<HTMLElement>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  const [pressed, setPressed] = useState(false);
  useKeepFocus(main, () => heading.current);
  return (
    <main ref={main}>
      <h1 ref={heading} tabIndex={-1}>
        Page
      </h1>
      {(when === 'disabled' || !pressed) && (
        <button type="button" disabled={pressed} onClick={() => setPressed(true)}>
          Go
        </button>
      )}
      <button type="button">Elsewhere</button>
    </main>
  );
}

describe('the focus safety net', () => {
  it.each(['removed', 'disabled'] as const)(
    'gives the page heading the focus of a control %s under it',
    async (when) => {
      render(<Page when={when} />);
      const go = screen.getByRole('button', { name: 'Go' });
      go.focus();
      act(() => go.click());
      await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('heading', { name: 'Page' })));
    },
  );

  it('leaves a focus the user moved elsewhere alone', async () => {
    render(<Page when="removed" />);
    const elsewhere = screen.getByRole('button', { name: 'Elsewhere' });
    elsewhere.focus();
    elsewhere.blur();
    act(() => screen.getByRole('button', { name: 'Go' }).click());
    await new Promise((done) => setTimeout(done, 100));
    expect(document.activeElement).toBe(document.body);
  });
});
