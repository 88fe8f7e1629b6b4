// The shell's status region: one polite live region, present from the start (a region added together with
// its first message is often not read out), through which pages read results out without moving focus.
import { createStore, useStore, type Store } from './store';

export interface Announcer {
  text: Store<string>;
  announce(text: string): void;
}

export function createAnnouncer(): Announcer {
  const text = createStore('');
  return {
    text,
    // The same result twice in a row is still read twice: a trailing no-break space makes it a change.
    announce: (next: string) => text.set((held) => (held === next ? next + '\u00a0' : next)),
  };
}

export function StatusRegion({ announcer }: { announcer: Announcer }) {
  const text = useStore(announcer.text);
  return (
    <div className="sr-only" role="status" aria-live="polite" data-testid="status-region">
      {text}
    </div>
  );
}
