import { afterEach, expect, it, vi } from 'vitest';

// bridge.ts wires the client to the page's window when it loads; each test loads it into a fake window.
const Token = 'fedcba9876543210'.repeat(4);

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
});

function fakeWindow(extra: Record<string, unknown>) {
  const items = new Map<string, string>();
  return {
    location: { hash: '', pathname: '/', search: '' },
    history: { state: null, replaceState: vi.fn() },
    sessionStorage: {
      getItem: (k: string) => items.get(k) ?? null,
      setItem: (k: string, v: string) => items.set(k, v),
    },
    setTimeout: (callback: () => void, ms: number) => setTimeout(callback, ms),
    clearTimeout: (handle: number) => clearTimeout(handle),
    ...extra,
  } as Record<string, unknown> & { __kelmiraBridge?: { receive(message: unknown): void } };
}

it('installs the receiver at load and answers in-process calls through it', async () => {
  const sent: string[] = [];
  // WebKit's handler, like most host objects, refuses to be called detached from itself.
  const handler = {
    postMessage(this: unknown, message: string) {
      if (this !== handler) throw new TypeError('Illegal invocation');
      sent.push(message);
    },
  };
  const win = fakeWindow({ webkit: { messageHandlers: { kelmira: handler } } });
  vi.stubGlobal('window', win);

  const { call } = await import('./bridge');
  expect(win.__kelmiraBridge).toBeDefined();
  const pending = call('PurgeQuarantineBatch', 'C:\\');
  const request = JSON.parse(sent[0]);
  expect(request).toMatchObject({ method: 'PurgeQuarantineBatch', params: ['C:\\'] });
  win.__kelmiraBridge!.receive(JSON.stringify({ id: request.id, ok: true, result: 5 }));
  await expect(pending).resolves.toBe(5);
});

it('calls over loopback HTTP with the token from the address when there is no web view handler', async () => {
  const win = fakeWindow({});
  win.location = { hash: '#token=' + Token, pathname: '/', search: '' };
  win.fetch = vi.fn(function (this: unknown, _url: string, init: RequestInit) {
    if (this !== win) throw new TypeError('Illegal invocation');
    const { id } = JSON.parse(init.body as string);
    return Promise.resolve(new Response(JSON.stringify({ id, ok: true, result: false })));
  });
  vi.stubGlobal('window', win);

  const { call } = await import('./bridge');
  expect((win.history as { replaceState: unknown }).replaceState).toHaveBeenCalledWith(null, '', '/');
  await expect(call('IsProcessElevated')).resolves.toBe(false);
  expect(win.fetch).toHaveBeenCalledWith('/rpc', expect.objectContaining({ method: 'POST' }));
  expect((win.fetch as ReturnType<typeof vi.fn>).mock.calls[0][1].headers.Authorization).toBe(
    'Bearer ' + Token,
  );
});
