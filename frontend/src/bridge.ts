// The page's only way to the back end: `call(method, ...args)` for every operation, checked against the
// operation map, and `on(event, handler)` for what the back end pushes. Importing this module installs `window.__kelmiraBridge`, through which the
// program's own window delivers answers and events.
import { createBridge, type BridgeHost, type EventHandler } from './bridgeClient';
import type { OperationArgs, OperationName, OperationResult } from './operations';

export type { EventHandler } from './bridgeClient';

declare global {
  interface Window {
    webkit?: { messageHandlers?: { kelmira?: { postMessage(message: string): void } } };
    __kelmiraBridge?: { receive(message: unknown): void };
  }
}

function windowHost(): BridgeHost {
  let storage: Storage | undefined;
  try {
    storage = window.sessionStorage;
  } catch {
    storage = undefined;
  }
  const handler = window.webkit?.messageHandlers?.kelmira;
  return {
    messageHandler: handler ? { postMessage: (message) => handler.postMessage(message) } : undefined,
    fetch: (input, init) => window.fetch(input, init),
    location: window.location,
    history: window.history,
    sessionStorage: storage,
    setTimeout: (callback, ms) => window.setTimeout(callback, ms),
    clearTimeout: (handle) => window.clearTimeout(handle as number),
  };
}

const bridge = createBridge(windowHost());

// Installed as soon as the page's script runs: the in-process back end answers through it.
window.__kelmiraBridge = { receive: (message) => bridge.receive(message) };

export function call<N extends OperationName>(
  method: N,
  ...args: OperationArgs<N>
): Promise<OperationResult<N>> {
  return bridge.call<OperationResult<N>>(method, ...args);
}

export function on(event: string, handler: EventHandler): () => void {
  return bridge.on(event, handler);
}
