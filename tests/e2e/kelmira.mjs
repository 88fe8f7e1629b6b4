// Starts the real program in --serve mode for the browser tests and opens Chromium on it. The program is the
// native build on a fresh simulated PC (KELMIRA_BIN), or kelmira.exe under Wine (KELMIRA_EXE_UNDER_WINE).
import { spawn, spawnSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const Wine = '/usr/lib/wine/wine64';
const WineServer = '/usr/lib/wine/wineserver';

// The one line the program prints once it listens.
export const ServingLine = /^Kelmira is serving at (http:\/\/127\.0\.0\.1:(\d+))\/#token=([0-9a-f]{64})$/;

// Bounds, not waits: a program that has not printed its address by then is reported as failing to start.
// Wine's first start in a prefix takes a while.
const NativeStartMs = 30_000;
const WineStartMs = 120_000;
const StopMs = 15_000;

// Chromium on this machine's closed network: without the background-networking flags it keeps trying to
// reach hosts it cannot, and its sandbox needs privileges a root test run does not give it.
export const ChromiumFlags = [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
];

// Which program the environment names.
export function target() {
    const exe = process.env.KELMIRA_EXE_UNDER_WINE;
    if (exe) return { kind: 'wine', path: resolve(exe), name: 'kelmira.exe under Wine' };
    const bin = process.env.KELMIRA_BIN;
    if (bin) return { kind: 'native', path: resolve(bin), name: 'native kelmira' };
    throw new Error('set KELMIRA_BIN to the native program, or KELMIRA_EXE_UNDER_WINE to kelmira.exe');
}

// Starts the program and resolves once it has printed its address: {origin, port, token, url, stop()}.
// `options.elevated` starts the simulated PC's user elevated, as after accepting the elevation prompt
// (native only: under Wine the prefix decides).
export async function startKelmira(which = target(), options = {}) {
    const env = { ...process.env };
    let command;
    let args;
    let pcFolder;
    if (which.kind === 'native') {
        pcFolder = await mkdtemp(join(tmpdir(), 'kelmira-e2e-pc-'));
        command = which.path;
        args = ['--serve', '--pc', pcFolder, ...(options.elevated ? ['--elevated'] : [])];
    } else {
        env.WINEPREFIX = env.WINEPREFIX || join(repo, '.deps/wineprefix');
        env.WINEDEBUG = '-all';
        delete env.DISPLAY;
        // Wine's server inherits the first Wine process's output and would hold our pipe open after the
        // program ends. One already running, or one started here with its output discarded (kept 30 s after
        // its last client, so it goes away after a run of its own), avoids that.
        spawnSync(WineServer, ['-p30'], { env, stdio: 'ignore' });
        command = Wine;
        args = [which.path, '--serve'];
    }

    const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    const exited = new Promise((resolveExit) =>
        child.once('exit', (code, signal) => resolveExit({ code, signal })),
    );
    let stderr = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (text) => {
        stderr = (stderr + text).slice(-4000);
    });
    const output = [];

    const removePc = () => (pcFolder ? rm(pcFolder, { recursive: true, force: true }) : Promise.resolve());
    const stop = async () => {
        if (child.exitCode === null && child.signalCode === null) {
            child.kill('SIGTERM');
            const forced = setTimeout(() => child.kill('SIGKILL'), StopMs);
            await exited;
            clearTimeout(forced);
        }
        await removePc();
        return { stderr };
    };

    const startMs = which.kind === 'wine' ? WineStartMs : NativeStartMs;
    try {
        const match = await new Promise((resolveLine, rejectLine) => {
            const lines = createInterface({ input: child.stdout });
            const bound = setTimeout(
                () => rejectLine(new Error(`${which.name} printed no address within ${startMs / 1000} s`)),
                startMs,
            );
            lines.on('line', (line) => {
                output.push(line);
                const found = ServingLine.exec(line.replace(/\r$/, ''));
                if (found) {
                    clearTimeout(bound);
                    resolveLine(found);
                }
            });
            child.once('error', (error) => {
                clearTimeout(bound);
                rejectLine(new Error(`cannot start ${which.path}: ${error.message}`));
            });
            exited.then(({ code, signal }) => {
                clearTimeout(bound);
                rejectLine(
                    new Error(
                        `${which.name} ended (${signal ?? 'exit ' + code}) before printing its address`,
                    ),
                );
            });
        });
        const [, origin, port, token] = match;
        return {
            origin,
            port: Number(port),
            token,
            url: `${origin}/#token=${token}`,
            // The simulated PC's host folder (native only), for a road that changes the PC as another
            // program would.
            pcFolder,
            output,
            stop,
            stderr: () => stderr,
        };
    } catch (error) {
        await stop();
        const tail = [...output, stderr].join('\n').trim();
        throw new Error(error.message + (tail ? '\n--- program output ---\n' + tail : ''));
    }
}

// Headless Debian Chromium through playwright-core; Playwright gives it a fresh, empty profile folder.
export function launchChromium() {
    return chromium.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        headless: true,
        chromiumSandbox: false,
        args: ChromiumFlags,
    });
}

// The program and a Chromium page opened on it, as every browser test file starts: {kelmira, browser, page,
// pageErrors}. The page's uncaught errors are collected for the test to check. `options` as startKelmira's.
export async function openSession(which = target(), viewport = undefined, options = {}) {
    const kelmira = await startKelmira(which, options);
    const session = { kelmira, browser: undefined, page: undefined, pageErrors: [] };
    try {
        session.browser = await launchChromium();
        session.page = await session.browser.newPage(viewport ? { viewport } : {});
        session.page.on('pageerror', (error) => session.pageErrors.push(error.message));
        tokens.set(session.page, kelmira.token);
        await session.page.goto(kelmira.url);
    } catch (error) {
        await closeSession(session).catch(() => {});
        throw error;
    }
    return session;
}

// Closes the browser and stops the program. Sanitizer reports go to standard error: a run whose tests passed
// but left one behind has still failed.
export async function closeSession(session) {
    await session?.browser?.close();
    const stopped = await session?.kelmira?.stop();
    if (stopped && /ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:/.test(stopped.stderr))
        throw new Error('the program reported a sanitizer error:\n' + stopped.stderr);
}

// The launch token of the program each page was opened on: the page carries no hook for the tests, so
// they make their calls themselves, as the page would, from inside it.
const tokens = new WeakMap();

// Calls an operation from inside the page, over the same loopback protocol and with the same token and
// origin as the page's own client, and brings back the outcome with a refusal's exact sentence:
// {ok: true, value} or {ok: false, message}.
export function callInPage(page, method, ...args) {
    const token = tokens.get(page);
    if (!token) throw new Error('callInPage needs a page opened by openSession');
    return page.evaluate(
        async ([m, a, t]) => {
            try {
                const response = await fetch('/rpc', {
                    method: 'POST',
                    headers: { Authorization: 'Bearer ' + t, 'Content-Type': 'application/json' },
                    body: JSON.stringify({ id: 1, method: m, params: a }),
                });
                const answer = JSON.parse(await response.text());
                return answer.ok === true
                    ? { ok: true, value: answer.result }
                    : { ok: false, message: answer.error };
            } catch (error) {
                return { ok: false, message: error instanceof Error ? error.message : String(error) };
            }
        },
        [method, args, token],
    );
}
