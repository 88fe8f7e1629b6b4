// The bridge client behind `call` and `on` (bridge.ts wires it to the page's window). Inside the program's
// own window the calls go through the web view's script message handler; in a browser opened on
// `kelmira --serve` they go over loopback HTTP with the launch token.
//
// The protocol is the same on both transports: the page sends {id, method, params}, the back end answers
// {id, ok: true, result} or {id, ok: false, error} (one sentence, passed on unchanged) and pushes
// {event, data}.

export type EventHandler = (data: unknown) => void;

export interface Bridge {
  call<T>(method: string, ...args: unknown[]): Promise<T>;
  // Returns the function that removes exactly this registration.
  on(event: string, handler: EventHandler): () => void;
  // The in-process transport's way in: the back end calls it with a response or an event, as a JSON
  // string or an already parsed object.
  receive(message: unknown): void;
}

// What the bridge needs from the page's world; tests hand in fakes.
export interface BridgeHost {
  // The web view's script message handler; present only inside the program's window.
  messageHandler?: { postMessage(message: string): void };
  fetch: typeof fetch;
  location: { hash: string; pathname: string; search: string };
  history: { state: unknown; replaceState(data: unknown, unused: string, url?: string): void };
  // Absent or throwing storage (private mode, a sandboxed frame) only costs the reload.
  sessionStorage?: Pick<Storage, 'getItem' | 'setItem'>;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

// Sentences of the page's own failures, in the back end's style (lower case, no full stop).
export const NoToken = 'no access token: open the full address that Kelmira printed';
export const Refused = 'the back end refused the call (HTTP 403)';
export const NotJson = 'the back end sent an answer that is not valid JSON';
export const NotAResponse = 'the back end sent an answer that is not a response';
export const WrongAnswer = 'the back end answered a different call';
export const NoReason = 'the back end reported a failure without a reason';
export const LaunchRefused = 'the launch code was refused: it has been used already';

const TokenKey = 'kelmira_token';
const TokenPattern = /^[0-9a-fA-F]{64}$/;
const FirstRetryMs = 500;
const LastRetryMs = 10_000;

interface Pending {
  resolve(value: unknown): void;
  reject(error: Error): void;
}

type Answer = { kind: 'result'; value: unknown } | { kind: 'error'; text: string } | { kind: 'invalid' };

// Reads a response object; anything but {ok: true, result} or {ok: false, error} is not one.
function readAnswer(message: Record<string, unknown>): Answer {
  if (message.ok === true) return { kind: 'result', value: message.result };
  if (message.ok === false) {
    const error = message.error;
    return { kind: 'error', text: typeof error === 'string' && error !== '' ? error : NoReason };
  }
  return { kind: 'invalid' };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function messageOf(error: unknown): string {
  if (error instanceof Error && error.message !== '') return error.message;
  return String(error);
}

// What the address brought: the token itself (`#token=<64 hex>`, from `kelmira --serve`, which prints it),
// or a launch code (`#launch=<64 hex>`, from the browser window Kelmira opens on Windows, whose command line
// every program of the user can read) to be traded once for the token.
interface Credentials {
  token?: string;
  launch?: string;
}

// Takes the token or launch code out of the fragment (possibly among other parameters) and out of the
// visible address, so it does not end up in screenshots, history or a copied link. A token falls back to
// the copy kept for this tab, so a reload keeps working; a token got for a launch code stays in memory only.
function takeCredentials(host: BridgeHost): Credentials {
  const fragment = host.location.hash.replace(/^#/, '');
  const params = new URLSearchParams(fragment);
  const fromFragment = params.get('token');
  const launch = params.get('launch');
  if (fromFragment !== null || launch !== null) {
    params.delete('token');
    params.delete('launch');
    const rest = params.toString();
    try {
      host.history.replaceState(
        host.history.state,
        '',
        host.location.pathname + host.location.search + (rest ? '#' + rest : ''),
      );
    } catch {
      // The address keeps showing it; the page still works.
    }
    if (launch !== null && TokenPattern.test(launch)) return { launch };
    if (fromFragment !== null && TokenPattern.test(fromFragment)) {
      try {
        host.sessionStorage?.setItem(TokenKey, fromFragment);
      } catch {
        // Only a reload needs the stored copy.
      }
      return { token: fromFragment };
    }
  }
  try {
    const stored = host.sessionStorage?.getItem(TokenKey);
    if (stored && TokenPattern.test(stored)) return { token: stored };
  } catch {
    // No stored copy to fall back on.
  }
  return {};
}

// Trades a launch code for the token; undefined when the back end refuses it (it was spent already).
async function tradeLaunchCode(host: BridgeHost, code: string): Promise<string | undefined> {
  try {
    const response = await host.fetch('/session', { method: 'POST', headers: { 'X-Kelmira-Launch': code } });
    if (!response.ok) {
      console.error(LaunchRefused);
      return undefined;
    }
    const answer: unknown = await response.json();
    if (isObject(answer) && typeof answer.token === 'string' && TokenPattern.test(answer.token))
      return answer.token;
  } catch (error) {
    console.error(`cannot reach the back end: ${messageOf(error)}`);
    return undefined;
  }
  console.error(NotAResponse);
  return undefined;
}

export function createBridge(host: BridgeHost): Bridge {
  const handlers = new Map<string, Set<{ handler: EventHandler }>>();
  let nextId = 1;

  function dispatch(event: string, data: unknown): void {
    const registered = handlers.get(event);
    if (!registered) return;
    // A copy, so a handler that unsubscribes itself or others does not disturb this delivery.
    for (const entry of [...registered]) {
      try {
        entry.handler(data);
      } catch (error) {
        // One faulty page must not keep the event from the others.
        console.error(`handler for "${event}" failed`, error);
      }
    }
  }

  // Accepts {event, data} from either transport; returns false for anything else.
  function dispatchEvent(message: Record<string, unknown>): boolean {
    if (typeof message.event !== 'string') return false;
    dispatch(message.event, message.data);
    return true;
  }

  const events = { started: () => {}, stopped: () => {} };

  function subscribe(event: string, handler: EventHandler): () => void {
    const entry = { handler };
    let registered = handlers.get(event);
    if (!registered) {
      registered = new Set();
      handlers.set(event, registered);
    }
    const wasIdle = countHandlers() === 0;
    registered.add(entry);
    if (wasIdle) events.started();
    return () => {
      const set = handlers.get(event);
      set?.delete(entry);
      if (set?.size === 0) handlers.delete(event);
      if (countHandlers() === 0) events.stopped();
    };
  }

  function countHandlers(): number {
    let count = 0;
    for (const set of handlers.values()) count += set.size;
    return count;
  }

  const messageHandler = host.messageHandler;
  if (messageHandler) {
    // In-process: answers come back through receive(), from the back end's worker threads, in any order.
    const pending = new Map<number, Pending>();
    return {
      call<T>(method: string, ...args: unknown[]): Promise<T> {
        const id = nextId++;
        return new Promise<T>((resolve, reject) => {
          let text: string;
          try {
            text = JSON.stringify({ id, method, params: args });
          } catch (error) {
            reject(new Error(`cannot send ${method}: ${messageOf(error)}`));
            return;
          }
          pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
          try {
            messageHandler.postMessage(text);
          } catch (error) {
            pending.delete(id);
            reject(new Error(`cannot reach the back end: ${messageOf(error)}`));
          }
        });
      },
      on: subscribe,
      receive(message: unknown): void {
        let parsed = message;
        if (typeof message === 'string') {
          try {
            parsed = JSON.parse(message);
          } catch {
            console.error('the back end sent a message that is not valid JSON', message);
            return;
          }
        }
        if (!isObject(parsed)) {
          console.error('the back end sent a message that is neither a response nor an event', message);
          return;
        }
        if (dispatchEvent(parsed)) return;
        const id = parsed.id;
        const call = typeof id === 'number' ? pending.get(id) : undefined;
        if (!call) {
          console.error('the back end answered a call that is not waiting', message);
          return;
        }
        pending.delete(id as number);
        const answer = readAnswer(parsed);
        if (answer.kind === 'result') call.resolve(answer.value);
        else call.reject(new Error(answer.kind === 'error' ? answer.text : NotAResponse));
      },
    };
  }

  // Loopback HTTP: one POST per call, and one long GET for the event stream while anyone listens. Calls and
  // the stream wait for a launch code's trade.
  const credentials = takeCredentials(host);
  let token = credentials.token;
  const tokenReady: Promise<string | undefined> =
    credentials.launch === undefined
      ? Promise.resolve(token)
      : tradeLaunchCode(host, credentials.launch).then((traded) => (token = traded));

  async function post(id: number, body: string): Promise<unknown> {
    let response: Response;
    try {
      response = await host.fetch('/rpc', {
        method: 'POST',
        headers: { Authorization: 'Bearer ' + token, 'Content-Type': 'application/json' },
        body,
      });
    } catch (error) {
      throw new Error(`cannot reach the back end: ${messageOf(error)}`);
    }
    let text: string;
    try {
      text = await response.text();
    } catch (error) {
      throw new Error(`cannot reach the back end: ${messageOf(error)}`);
    }
    let parsed: unknown;
    let parseFailed = false;
    try {
      parsed = JSON.parse(text);
    } catch {
      parseFailed = true;
    }
    // The back end's own sentence wins whatever the status, so a refused argument reads the same as on the
    // in-process transport.
    if (!parseFailed && isObject(parsed)) {
      const answer = readAnswer(parsed);
      if (answer.kind === 'error') throw new Error(answer.text);
      if (answer.kind === 'result' && response.ok) {
        if ('id' in parsed && parsed.id !== id) throw new Error(WrongAnswer);
        return answer.value;
      }
    }
    if (response.status === 403) throw new Error(Refused);
    if (!response.ok) throw new Error(`the back end answered with HTTP ${response.status}`);
    throw new Error(parseFailed ? NotJson : NotAResponse);
  }

  // The event stream. EventSource cannot send the Authorization header, so the stream is read by hand.
  let stream: AbortController | undefined;
  let retryTimer: unknown;
  let retryMs = FirstRetryMs;

  function connect(): void {
    retryTimer = undefined;
    const controller = new AbortController();
    stream = controller;
    readStream(controller.signal).then(
      (again) => {
        if (controller.signal.aborted || stream !== controller) return;
        stream = undefined;
        if (again) scheduleReconnect();
      },
      (error: unknown) => {
        if (controller.signal.aborted || stream !== controller) return;
        stream = undefined;
        console.error('the event stream dropped', error);
        scheduleReconnect();
      },
    );
  }

  function scheduleReconnect(): void {
    const delay = retryMs;
    retryMs = Math.min(retryMs * 2, LastRetryMs);
    retryTimer = host.setTimeout(connect, delay);
  }

  // Reads one connection to its end. Returns whether it is worth connecting again: a refused token stays
  // refused for the whole launch.
  async function readStream(signal: AbortSignal): Promise<boolean> {
    const response = await host.fetch('/events', {
      headers: { Authorization: 'Bearer ' + token, Accept: 'text/event-stream' },
      signal,
    });
    if (response.status === 401 || response.status === 403) {
      console.error(Refused + ': no events will arrive');
      return false;
    }
    if (!response.ok || !response.body) return true;
    retryMs = FirstRetryMs;

    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    let buffer = '';
    let data: string[] = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return true;
      buffer += decoder.decode(value, { stream: true });
      // A line ends at CRLF, LF or CR; a CR at the very end may be the first half of a CRLF.
      let start = 0;
      for (let i = 0; i < buffer.length; i++) {
        const c = buffer[i];
        if (c !== '\n' && c !== '\r') continue;
        if (c === '\r' && i + 1 === buffer.length) break;
        const line = buffer.slice(start, i);
        if (c === '\r' && buffer[i + 1] === '\n') i++;
        start = i + 1;
        if (line === '') {
          // A blank line ends one server-sent event.
          if (data.length) deliver(data.join('\n'));
          data = [];
        } else if (line.startsWith('data:')) {
          data.push(line.slice(line[5] === ' ' ? 6 : 5));
        }
        // Comments (":") keep the connection alive; other fields (event, id, retry) are not used.
      }
      buffer = buffer.slice(start);
    }
  }

  function deliver(text: string): void {
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      console.error('the back end sent an event that is not valid JSON', text);
      return;
    }
    if (!isObject(parsed) || !dispatchEvent(parsed))
      console.error('the back end sent a malformed event', text);
  }

  let listening = false;
  events.started = () => {
    listening = true;
    void tokenReady.then(() => {
      if (!listening || stream !== undefined || retryTimer !== undefined) return;
      if (token === undefined) {
        console.error(NoToken + ': no events will arrive');
        return;
      }
      retryMs = FirstRetryMs;
      connect();
    });
  };
  events.stopped = () => {
    listening = false;
    if (retryTimer !== undefined) host.clearTimeout(retryTimer);
    retryTimer = undefined;
    stream?.abort();
    stream = undefined;
  };

  return {
    call<T>(method: string, ...args: unknown[]): Promise<T> {
      const id = nextId++;
      let body: string;
      try {
        body = JSON.stringify({ id, method, params: args });
      } catch (error) {
        return Promise.reject(new Error(`cannot send ${method}: ${messageOf(error)}`));
      }
      return tokenReady.then((ready) => {
        if (ready === undefined) throw new Error(NoToken);
        return post(id, body);
      }) as Promise<T>;
    },
    on: subscribe,
    receive(): void {
      // Only the in-process transport delivers through here.
    },
  };
}
