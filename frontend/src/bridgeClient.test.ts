import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  createBridge,
  NoReason,
  LaunchRefused,
  NoToken,
  NotAResponse,
  NotJson,
  Refused,
  WrongAnswer,
  type BridgeHost,
} from './bridgeClient';

const Token = '0123456789abcdef'.repeat(4);

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
  };
}

// A timer queue the test runs by hand, so reconnecting needs no waiting.
function manualTimers() {
  const queue: { callback: () => void; ms: number; cancelled: boolean }[] = [];
  let waiter: (() => void) | undefined;
  return {
    queue,
    setTimeout(callback: () => void, ms: number) {
      const timer = { callback, ms, cancelled: false };
      queue.push(timer);
      waiter?.();
      return timer;
    },
    clearTimeout(handle: unknown) {
      (handle as { cancelled: boolean }).cancelled = true;
    },
    // Resolves once a timer is pending (at once if one already is).
    next(): Promise<{ callback: () => void; ms: number; cancelled: boolean }> {
      if (queue.length) return Promise.resolve(queue.shift()!);
      return new Promise((resolve) => {
        waiter = () => {
          waiter = undefined;
          resolve(queue.shift()!);
        };
      });
    },
  };
}

function fakeHost(overrides: Partial<BridgeHost> = {}) {
  const timers = manualTimers();
  const host: BridgeHost = {
    fetch: vi.fn(async () => {
      throw new Error('this test expects no HTTP request');
    }),
    location: { hash: '', pathname: '/', search: '' },
    history: { state: null, replaceState: vi.fn() },
    sessionStorage: memoryStorage(),
    setTimeout: timers.setTimeout,
    clearTimeout: timers.clearTimeout,
    ...overrides,
  };
  return { host, timers };
}

// Gives the values a handler receives, one at a time, in order.
function collector() {
  const values: unknown[] = [];
  const waiting: ((value: unknown) => void)[] = [];
  return {
    handler: (value: unknown) => {
      const resolve = waiting.shift();
      if (resolve) resolve(value);
      else values.push(value);
    },
    next: (): Promise<unknown> =>
      values.length ? Promise.resolve(values.shift()) : new Promise((resolve) => waiting.push(resolve)),
  };
}

let consoleError: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  // The client logs what it drops; the tests that care look at it.
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe('in-process transport', () => {
  function inProcess() {
    const sent: string[] = [];
    const { host } = fakeHost({
      messageHandler: { postMessage: (message: string) => void sent.push(message) },
    });
    const bridge = createBridge(host);
    const request = (index: number) =>
      JSON.parse(sent[index]) as { id: number; method: string; params: unknown[] };
    return { bridge, host, sent, request };
  }

  it('sends each call with its own id and its positional arguments', () => {
    const { bridge, sent, request } = inProcess();
    void bridge.call('IsProcessElevated');
    void bridge.call('OpenPathInExplorer', 'C:\\Users\\Ann');
    void bridge.call('Scan', 3, { deep: true }, ['a', 'b'], null);
    void bridge.call('IsProcessElevated');

    expect(sent).toHaveLength(4);
    expect(new Set(sent.map((_, i) => request(i).id)).size).toBe(4);
    expect(sent.map((_, i) => [request(i).method, request(i).params])).toEqual([
      ['IsProcessElevated', []],
      ['OpenPathInExplorer', ['C:\\Users\\Ann']],
      ['Scan', [3, { deep: true }, ['a', 'b'], null]],
      ['IsProcessElevated', []],
    ]);
  });

  it('routes answers to their calls in any order, given as JSON text or as objects', async () => {
    const { bridge, request } = inProcess();
    const first = bridge.call('A');
    const second = bridge.call('B');
    const third = bridge.call('C');

    bridge.receive({ id: request(2).id, ok: true, result: { name: 'third' } });
    bridge.receive(JSON.stringify({ id: request(0).id, ok: true, result: false }));
    bridge.receive(JSON.stringify({ id: request(1).id, ok: true, result: null }));

    await expect(first).resolves.toBe(false);
    await expect(second).resolves.toBeNull();
    await expect(third).resolves.toEqual({ name: 'third' });
  });

  it.each([
    [{ ok: false, error: 'target path cannot be empty' }, 'target path cannot be empty'],
    [{ ok: false, error: 'invalid URL protocol: ftp://x' }, 'invalid URL protocol: ftp://x'],
    [
      { ok: false, error: 'read settings.json: ERROR: Access is denied. (exit status 1)' },
      'read settings.json: ERROR: Access is denied. (exit status 1)',
    ],
    [{ ok: false }, NoReason],
    [{ ok: false, error: '' }, NoReason],
    [{ ok: 'yes', result: 1 }, NotAResponse],
  ])('rejects %j with exactly "%s"', async (answer, sentence) => {
    const { bridge, request } = inProcess();
    const pending = bridge.call('Anything');
    bridge.receive(JSON.stringify({ id: request(0).id, ...answer }));
    const error = await pending.then(
      () => undefined,
      (e: unknown) => e,
    );
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe(sentence);
  });

  it('drops messages that answer no waiting call and still routes the real answer', async () => {
    const { bridge, request } = inProcess();
    const pending = bridge.call('A');
    const id = request(0).id;

    for (const junk of [
      'not json',
      '42',
      42,
      null,
      '[1,2]',
      { id: id + 100, ok: true, result: 'stray' },
      { ok: true },
    ])
      expect(() => bridge.receive(junk)).not.toThrow();
    bridge.receive({ id, ok: true, result: 'mine' });
    // A second answer for a finished call is dropped too.
    expect(() => bridge.receive({ id, ok: true, result: 'again' })).not.toThrow();

    await expect(pending).resolves.toBe('mine');
  });

  it('rejects a call that cannot be sent', async () => {
    const { host } = fakeHost({
      messageHandler: {
        postMessage: () => {
          throw new Error('the handler is gone');
        },
      },
    });
    const bridge = createBridge(host);
    await expect(bridge.call('A')).rejects.toThrow(/^cannot reach the back end: the handler is gone$/);
    await expect(bridge.call('A', 1n)).rejects.toThrow(/^cannot send A: /);
  });

  it('delivers events to every handler of that event until each unsubscribes', () => {
    const { bridge } = inProcess();
    const progress: unknown[] = [];
    const alsoProgress: unknown[] = [];
    const other: unknown[] = [];
    const stop = bridge.on('update:progress', (data) => progress.push(data));
    bridge.on('update:progress', (data) => alsoProgress.push(data));
    bridge.on('update:done', (data) => other.push(data));

    bridge.receive(JSON.stringify({ event: 'update:progress', data: { line: 'one' } }));
    stop();
    stop(); // a second call must not remove anyone else's registration
    bridge.receive({ event: 'update:progress', data: { line: 'two' } });

    expect(progress).toEqual([{ line: 'one' }]);
    expect(alsoProgress).toEqual([{ line: 'one' }, { line: 'two' }]);
    expect(other).toEqual([]);
  });

  it('keeps two registrations of the same function apart', () => {
    const { bridge } = inProcess();
    const seen: unknown[] = [];
    const handler = (data: unknown) => seen.push(data);
    const stopFirst = bridge.on('tick', handler);
    bridge.on('tick', handler);

    bridge.receive({ event: 'tick', data: 1 });
    stopFirst();
    stopFirst();
    bridge.receive({ event: 'tick', data: 2 });

    expect(seen).toEqual([1, 1, 2]);
  });

  it('delivers to the handlers registered when the event arrived, whatever they do meanwhile', () => {
    const { bridge } = inProcess();
    const seen: string[] = [];
    bridge.on('tick', () => {
      throw new Error('page bug');
    });
    const stopSelf: () => void = bridge.on('tick', () => {
      seen.push('self');
      stopSelf();
    });
    // Re-arms itself for the next event: it must not receive the same event again. (Bounded, so a client
    // that delivers to new registrations fails here instead of looping.)
    let rearms = 0;
    const rearm = (data: unknown) => {
      seen.push('rearm ' + String(data));
      stopRearm();
      if (++rearms < 5) stopRearm = bridge.on('tick', rearm);
    };
    let stopRearm = bridge.on('tick', rearm);
    bridge.on('tick', () => seen.push('last'));

    bridge.receive({ event: 'tick', data: 1 });
    bridge.receive({ event: 'tick', data: 2 });

    expect(seen).toEqual(['self', 'rearm 1', 'last', 'last', 'rearm 2']);
  });
});

describe('loopback transport', () => {
  type Responder = (request: {
    url: string;
    init: RequestInit;
    body: { id: number; method: string };
  }) => Response | Promise<Response>;

  function loopback(responder: Responder, overrides: Partial<BridgeHost> = {}) {
    const fetchMock = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      const url = String(input);
      const body = typeof init?.body === 'string' ? JSON.parse(init.body) : undefined;
      return responder({ url, init: init ?? {}, body });
    });
    const { host, timers } = fakeHost({
      fetch: fetchMock as unknown as typeof fetch,
      location: { hash: '#token=' + Token, pathname: '/', search: '' },
      ...overrides,
    });
    return { bridge: createBridge(host), host, timers, fetchMock };
  }

  const json = (value: unknown, status = 200) =>
    new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });

  it('takes the token from the fragment, hides it from the address and keeps it for a reload', async () => {
    const storage = memoryStorage();
    const first = loopback(({ body }) => json({ id: body.id, ok: true, result: true }), {
      location: { hash: '#token=' + Token + '&view=storage', pathname: '/index.html', search: '?lang=en' },
      sessionStorage: storage,
    });
    expect(first.host.history.replaceState).toHaveBeenCalledWith(
      null,
      '',
      '/index.html?lang=en#view=storage',
    );
    expect(storage.items.get('kelmira_token')).toBe(Token);

    await expect(first.bridge.call('IsProcessElevated')).resolves.toBe(true);
    const [url, init] = first.fetchMock.mock.calls[0];
    expect(url).toBe('/rpc');
    expect(init?.method).toBe('POST');
    expect(init?.headers).toEqual({ Authorization: 'Bearer ' + Token, 'Content-Type': 'application/json' });
    expect(JSON.parse(init?.body as string)).toEqual({
      id: expect.any(Number),
      method: 'IsProcessElevated',
      params: [],
    });

    // The reloaded page has no fragment any more.
    const reloaded = loopback(({ body }) => json({ id: body.id, ok: true, result: 7 }), {
      location: { hash: '', pathname: '/', search: '' },
      sessionStorage: storage,
    });
    expect(reloaded.host.history.replaceState).not.toHaveBeenCalled();
    await expect(reloaded.bridge.call('Count', 'x')).resolves.toBe(7);
    expect(reloaded.fetchMock.mock.calls[0][1]?.headers).toMatchObject({ Authorization: 'Bearer ' + Token });
  });

  it('trades a launch code once for the token, keeps it in memory only and waits for it', async () => {
    const storage = memoryStorage();
    const code = 'b'.repeat(64);
    let trades = 0;
    const launched = loopback(
      ({ url, init, body }) => {
        if (url === '/session') {
          trades++;
          expect(init.method).toBe('POST');
          expect(init.headers).toEqual({ 'X-Kelmira-Launch': code });
          return trades === 1 ? json({ token: Token }) : new Response('forbidden', { status: 403 });
        }
        return json({ id: body.id, ok: true, result: body.method });
      },
      { location: { hash: '#launch=' + code, pathname: '/', search: '' }, sessionStorage: storage },
    );
    expect(launched.host.history.replaceState).toHaveBeenCalledWith(null, '', '/');
    await expect(Promise.all([launched.bridge.call('A'), launched.bridge.call('B')])).resolves.toEqual([
      'A',
      'B',
    ]);
    expect(trades).toBe(1);
    expect(launched.fetchMock.mock.calls[1][1]?.headers).toMatchObject({ Authorization: 'Bearer ' + Token });
    expect(storage.items.size).toBe(0);

    // The same code a second time (read off the browser's command line, say) gets nothing.
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const again = loopback(
      ({ url }) => (url === '/session' ? new Response('forbidden', { status: 403 }) : json({ ok: true })),
      { location: { hash: '#launch=' + code, pathname: '/', search: '' } },
    );
    await expect(again.bridge.call('A')).rejects.toThrow(new RegExp('^' + NoToken + '$'));
    expect(again.fetchMock.mock.calls.map(([url]) => String(url))).toEqual(['/session']);
    expect(errors).toHaveBeenCalledWith(LaunchRefused);
    errors.mockRestore();
  });

  it('refuses to call without a token, and still hides a malformed one', async () => {
    for (const hash of [
      '',
      '#view=storage',
      '#token=',
      '#token=' + Token.slice(1),
      '#token=' + Token.replace('a', 'g'),
    ]) {
      const { bridge, host, fetchMock } = loopback(() => json({ ok: true, result: 1 }), {
        location: { hash, pathname: '/', search: '' },
      });
      await expect(bridge.call('IsProcessElevated')).rejects.toThrow(new RegExp('^' + NoToken + '$'));
      expect(fetchMock).not.toHaveBeenCalled();
      if (hash.startsWith('#token=')) expect(host.history.replaceState).toHaveBeenCalledWith(null, '', '/');
    }
  });

  it('gives every call its own id and each caller its own answer', async () => {
    const { bridge, fetchMock } = loopback(async ({ body }) =>
      json({ id: body.id, ok: true, result: body.method }),
    );
    const results = await Promise.all(['A', 'B', 'C', 'A'].map((method) => bridge.call(method)));
    expect(results).toEqual(['A', 'B', 'C', 'A']);
    const ids = fetchMock.mock.calls.map(([, init]) => JSON.parse(init?.body as string).id);
    expect(new Set(ids).size).toBe(4);
  });

  it.each<[string, Responder, string]>([
    [
      'the back end refuses an argument',
      ({ body }) => json({ id: body.id, ok: false, error: 'invalid URL protocol: ftp://x' }),
      'invalid URL protocol: ftp://x',
    ],
    [
      'the back end refuses with an HTTP error status and its own sentence',
      ({ body }) => json({ id: body.id, ok: false, error: 'expected 1 argument' }, 400),
      'expected 1 argument',
    ],
    ['the token or origin is refused', () => new Response('Forbidden', { status: 403 }), Refused],
    ['the server fails', () => new Response('oops', { status: 500 }), 'the back end answered with HTTP 500'],
    ['the answer is not JSON', () => new Response('<html>', { status: 200 }), NotJson],
    ['the answer is JSON but no response', () => json({ hello: 'world' }), NotAResponse],
    [
      'the answer is for another call',
      ({ body }) => json({ id: body.id + 1, ok: true, result: 1 }),
      WrongAnswer,
    ],
    [
      'the back end is gone',
      () => {
        throw new TypeError('Failed to fetch');
      },
      'cannot reach the back end: Failed to fetch',
    ],
  ])('rejects with one sentence when %s', async (_, responder, sentence) => {
    const { bridge } = loopback(responder);
    const error = await bridge.call('OpenExternalURL', 'ftp://x').then(
      () => undefined,
      (e: unknown) => e,
    );
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe(sentence);
  });

  describe('event stream', () => {
    // One /events connection whose bytes the test writes.
    function streams() {
      const opened: {
        init: RequestInit;
        push(text: string | Uint8Array): void;
        end(): void;
        fail(): void;
      }[] = [];
      let waiter: (() => void) | undefined;
      const encoder = new TextEncoder();
      const responder: Responder = ({ url, init }) => {
        expect(url).toBe('/events');
        let controller!: ReadableStreamDefaultController<Uint8Array>;
        const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
        init.signal?.addEventListener('abort', () =>
          controller.error(new DOMException('aborted', 'AbortError')),
        );
        opened.push({
          init,
          push: (chunk) => controller.enqueue(typeof chunk === 'string' ? encoder.encode(chunk) : chunk),
          end: () => controller.close(),
          fail: () => controller.error(new TypeError('network error')),
        });
        waiter?.();
        return new Response(body, { status: 200, headers: { 'Content-Type': 'text/event-stream' } });
      };
      return {
        opened,
        responder,
        // Resolves with the nth connection once it is open.
        connection(n: number): Promise<(typeof opened)[number]> {
          if (opened.length > n) return Promise.resolve(opened[n]);
          return new Promise((resolve) => {
            waiter = () => {
              if (opened.length > n) {
                waiter = undefined;
                resolve(opened[n]);
              }
            };
          });
        },
      };
    }

    it('parses events split anywhere and reconnects when the stream ends or breaks', async () => {
      const s = streams();
      const { bridge, timers } = loopback(s.responder);
      const progress = collector();
      bridge.on('update:progress', progress.handler);

      const first = await s.connection(0);
      expect(first.init.headers).toMatchObject({ Authorization: 'Bearer ' + Token });
      first.push(': keep-alive\n\n');
      first.push('data: {"event":"update:progress","da');
      first.push('ta":{"line":"one"}}\r\n\r');
      first.push('\ndata: {"event":"update:other","data":1}\n\n');
      // Several data lines make one event, joined by line breaks, even with a CR LF cut in two; other fields
      // are ignored.
      first.push('event: message\nid: 7\ndata: {"event":"update:progress",\r');
      first.push('\ndata:"data":{"line":"two"}}\n\n');
      // A character split across two chunks.
      const bytes = new TextEncoder().encode(
        'data: {"event":"update:progress","data":{"line":"Größe ✓"}}\n\n',
      );
      const cut = bytes.indexOf(0xc3) + 1;
      first.push(bytes.slice(0, cut));
      first.push(bytes.slice(cut));

      expect(await progress.next()).toEqual({ line: 'one' });
      expect(await progress.next()).toEqual({ line: 'two' });
      expect(await progress.next()).toEqual({ line: 'Größe ✓' });

      first.end();
      (await timers.next()).callback();
      const second = await s.connection(1);
      second.push('data: {"event":"update:progress","data":{"line":"three"}}\n\n');
      expect(await progress.next()).toEqual({ line: 'three' });

      second.fail();
      (await timers.next()).callback();
      const third = await s.connection(2);
      third.push('data: {"event":"update:progress","data":{"line":"four"}}\n\n');
      expect(await progress.next()).toEqual({ line: 'four' });
    });

    it('waits longer after each failed connection', async () => {
      let attempt = 0;
      const { bridge, timers } = loopback(() => new Response('busy', { status: attempt++ < 3 ? 503 : 200 }));
      bridge.on('tick', () => {});
      const delays: number[] = [];
      for (let i = 0; i < 3; i++) {
        const timer = await timers.next();
        delays.push(timer.ms);
        timer.callback();
      }
      expect(delays[1]).toBeGreaterThan(delays[0]);
      expect(delays[2]).toBeGreaterThan(delays[1]);
    });

    it('opens the stream only while someone listens', async () => {
      const s = streams();
      const { bridge, fetchMock, timers } = loopback(s.responder);
      expect(fetchMock).not.toHaveBeenCalled();

      const stopOne = bridge.on('a', () => {});
      const stopTwo = bridge.on('b', () => {});
      const first = await s.connection(0);
      stopOne();
      expect(first.init.signal?.aborted).toBe(false);
      stopTwo();
      expect(first.init.signal?.aborted).toBe(true);

      const seen = collector();
      bridge.on('a', seen.handler);
      const second = await s.connection(1);
      second.push('data: {"event":"a","data":"back"}\n\n');
      expect(await seen.next()).toBe('back');
      expect(s.opened).toHaveLength(2);
      expect(timers.queue).toHaveLength(0);
    });

    it('gives up when the stream is refused', async () => {
      const refused = new Promise<void>((resolve) =>
        consoleError.mockImplementation((...args: unknown[]) => {
          if (String(args[0]).startsWith(Refused)) resolve();
        }),
      );
      const { bridge, fetchMock, timers } = loopback(() => new Response('Forbidden', { status: 403 }));
      bridge.on('tick', () => {});
      await refused;
      // One turn of the event loop lets the refused connection finish before looking for a retry.
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(fetchMock).toHaveBeenCalledTimes(1);
      expect(timers.queue).toHaveLength(0);
    });
  });
});
