// The bridge end to end: the real program serves its embedded page, Chromium runs it, and calls made from
// inside the page, with its token and origin, reach the back end. Runs against the native build or
// kelmira.exe under Wine.
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { connect } from 'node:net';
import { after, before, describe, test } from 'node:test';
import { copyFile, mkdir, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { callInPage as callOperation, closeSession, openSession, repo, target } from './kelmira.mjs';

const which = target();
let session;
let kelmira;
let page;

before(
    async () => {
        session = await openSession(which);
        ({ kelmira, page } = session);
    },
    { timeout: 180_000 },
);

after(() => closeSession(session));

// Calls through the page's client and brings back the outcome, with a rejection's exact message.
function callInPage(method, ...args) {
    return callOperation(page, method, ...args);
}

// Puts the package manager's stand-in where Windows keeps its alias (%LOCALAPPDATA%\\Microsoft\\WindowsApps) in
// the Wine prefix, found through the crash dump folder the cleanup rules name (%LOCALAPPDATA%\\CrashDumps;
// Wine's temporary folder is not inside %LOCALAPPDATA%); returns its host path.
async function plantPackageManager() {
    const answer = await callInPage('GetCleanRules');
    assert.equal(answer.ok, true, answer.message);
    const dumps = answer.value.find((rule) => rule.id === 'crash_dumps').targetPaths[0];
    const prefix = process.env.WINEPREFIX || join(repo, '.deps/wineprefix');
    const local = dumps.slice(3).split('\\').slice(0, -1);
    const folder = join(prefix, `drive_${dumps.slice(0, 1).toLowerCase()}`, ...local, 'Microsoft', 'WindowsApps');
    await mkdir(folder, { recursive: true });
    const winget = join(folder, 'winget.exe');
    await copyFile(join(repo, 'build/mingw/tests/contract/kelmira-fake-winget.exe'), winget);
    return winget;
}

// One raw HTTP request with exactly the headers given (node's fetch would add or refuse some).
function rawRequest({ method, path, headers = {}, body }) {
    return new Promise((resolveResponse, rejectResponse) => {
        const req = request({ host: '127.0.0.1', port: kelmira.port, method, path, headers }, (res) => {
            // The event stream never ends by itself: its status and type are all these tests read of it.
            if (res.headers['content-type']?.startsWith('text/event-stream')) {
                resolveResponse({ status: res.statusCode, type: res.headers['content-type'], body: '' });
                req.destroy();
                return;
            }
            let text = '';
            res.setEncoding('utf8');
            res.on('data', (chunk) => (text += chunk));
            res.on('end', () =>
                resolveResponse({
                    status: res.statusCode,
                    type: res.headers['content-type'],
                    headers: res.headers,
                    body: text,
                }),
            );
        });
        req.on('error', rejectResponse);
        req.end(body);
    });
}

describe(`the bridge against ${which.name}`, () => {
    test('the program serves the built page, which takes the token out of the address', async () => {
        await page.getByRole('heading', { level: 1, name: 'Home' }).waitFor();
        assert.match(await page.locator('.brand-name').textContent(), /^Kelmira\.$/);
        assert.equal(await page.title(), 'Kelmira');
        assert.equal(page.url(), kelmira.origin + '/');
        assert.deepEqual(session.pageErrors, []);
        // Printed, not asserted: how long the first page took to show something, for the record.
        const paint = await page.evaluate(
            () => performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null,
        );
        console.log(`first contentful paint of the first page (${which.name}): ${paint?.toFixed(0)} ms`);
    });

    test('files are served as they are, once per change: a reload costs a 304', async () => {
        const index = await rawRequest({ method: 'GET', path: '/', headers: { 'Accept-Encoding': 'br, gzip' } });
        const script = /src="\.\/(assets\/[^"]+\.js)"/.exec(index.body)?.[1];
        assert.ok(script, 'the page names its script');
        const first = await rawRequest({
            method: 'GET',
            path: '/' + script,
            headers: { 'Accept-Encoding': 'br, gzip, deflate' },
        });
        assert.equal(first.status, 200);
        assert.equal(first.headers['content-encoding'], undefined);
        const tag = first.headers.etag;
        assert.match(tag ?? '', /^"[0-9a-f]{16}-\d+"$/);
        const again = await rawRequest({ method: 'GET', path: '/' + script, headers: { 'If-None-Match': tag } });
        assert.equal(again.status, 304);
        assert.equal(again.body, '');
        const other = await rawRequest({ method: 'GET', path: '/', headers: { 'If-None-Match': tag } });
        assert.equal(other.status, 200, 'another file does not share the validator');
    });

    test('a hostile local program neither breaks the server nor holds up calls', async () => {
        const host = `127.0.0.1:${kelmira.port}`;
        // A Range header of thousands of overlapping parts is refused whole, without the token.
        const ranges = 'bytes=0-' + ',0-'.repeat(2700);
        const ranged = await rawRequest({ method: 'GET', path: '/', headers: { Range: ranges.slice(0, 8000) } });
        assert.equal(ranged.status, 416);
        assert.ok(ranged.body.length < 1024);
        // Sixteen connections send a request head one byte at a time while the page calls.
        const head = `POST /rpc HTTP/1.1\r\nHost: ${host}\r\nContent-Length: 2\r\n\r\n`;
        const slow = Array.from({ length: 16 }, () => {
            const socket = connect(kelmira.port, '127.0.0.1');
            socket.on('error', () => {});
            return socket;
        });
        let sent = 0;
        const drip = setInterval(() => {
            for (const socket of slow) if (!socket.destroyed) socket.write(head[sent % head.length]);
            sent += 1;
        }, 200);
        try {
            for (let i = 0; i < 5; i += 1) {
                await new Promise((resolveWait) => setTimeout(resolveWait, 300));
                const started = performance.now();
                const answer = await callInPage('IsProcessElevated');
                const took = performance.now() - started;
                assert.equal(answer.ok, true, answer.message);
                assert.ok(took < 1000, `a call took ${took.toFixed(0)} ms beside the slow senders`);
            }
        } finally {
            clearInterval(drip);
            for (const socket of slow) socket.destroy();
        }
    });

    test('a call returns the operation result', async () => {
        const answer = await callInPage('IsProcessElevated');
        assert.equal(answer.ok, true, answer.message);
        assert.equal(typeof answer.value, 'boolean');
    });

    test('a failing call rejects with the back end sentence unchanged', async () => {
        const cases = [
            [['OpenPathInExplorer', ''], 'target path cannot be empty'],
            [['OpenExternalURL', 'ftp://x'], 'invalid URL protocol: ftp://x'],
        ];
        for (const [[method, ...args], sentence] of cases) {
            const answer = await callInPage(method, ...args);
            assert.deepEqual(answer, { ok: false, message: sentence }, `${method}(${JSON.stringify(args)})`);
        }
    });

    test('the page holds one event stream open, with its token, for as long as it is loaded', async () => {
        // A reload starts the page afresh: its stream opens at once, since the back end learns from the
        // stream's end that a browser window was closed.
        const opened = page.waitForResponse((response) => new URL(response.url()).pathname === '/events');
        await page.reload();
        const response = await opened;
        assert.equal(response.status(), 200);
        assert.match(response.headers()['content-type'], /^text\/event-stream/);
        let failed = false;
        page.on('requestfailed', (req) => {
            if (new URL(req.url()).pathname === '/events')
                failed = true;
        });
        // Pages come and go (each with its own reads and listeners) while the one stream stays.
        const nav = page.getByRole('navigation', { name: 'Tools' });
        for (const title of ['Settings', 'History & recovery', 'Clean up space', 'Home']) {
            await nav.getByRole('button', { name: title, exact: true }).click();
            await page.getByRole('heading', { level: 1, name: title }).waitFor();
        }
        const answer = await callInPage('IsProcessElevated');
        assert.equal(answer.ok, true);
        assert.equal(failed, false);
    });

    test('the page as served carries no test hook', async () => {
        const get = async (path) => (await rawRequest({ method: 'GET', path })).body;
        const index = await get('/');
        const entries = [...index.matchAll(/src="\.\/(assets\/[^"]+\.js)"/g)].map((match) => match[1]);
        assert.ok(entries.length > 0, 'the page names its script');
        // Every chunk: the entry names the ones it loads on demand.
        const scripts = new Set(entries);
        for (const entry of entries)
            for (const match of (await get('/' + entry)).matchAll(/\.\/([A-Za-z]+-[\w-]+\.js)/g))
                scripts.add('assets/' + match[1]);
        for (const script of scripts)
            assert.equal((await get('/' + script)).includes('__kelmiraTest'), false, script);
    });

    test('opening Clean up space loads its code and the recovery list, not History & recovery', async () => {
        await page.reload();
        await page.getByRole('heading', { level: 1, name: 'Home' }).waitFor();
        const loaded = [];
        const onRequest = (req) => loaded.push(new URL(req.url()).pathname);
        page.on('request', onRequest);
        const nav = page.getByRole('navigation', { name: 'Tools' });
        await nav.getByRole('button', { name: 'Clean up space' }).click();
        await page.getByRole('heading', { name: 'What would you like to review?' }).waitFor();
        page.off('request', onRequest);
        const scripts = loaded.filter((path) => path.endsWith('.js'));
        assert.ok(scripts.some((path) => /\/CleanupPage-/.test(path)), scripts.join(', '));
        assert.ok(scripts.some((path) => /\/RecoveryPanel-/.test(path)), scripts.join(', '));
        assert.equal(scripts.filter((path) => /\/HistoryPage-/.test(path)).length, 0, scripts.join(', '));
    });

    test('an event the back end pushes reaches the page handlers', { timeout: 300_000 }, async () => {
        // Wine has no package manager: a stand-in that prints the real tool's update output takes its
        // place in the user's WindowsApps folder for this test, so the real runner and pipes carry it.
        const planted = which.kind === 'wine' ? await plantPackageManager() : null;
        try {
            await page.getByRole('navigation', { name: 'Tools' }).getByRole('button', { name: 'Apps & updates', exact: true }).click();
            const row = page.locator('.updates-row', { hasText: 'Notepad++.Notepad++' });
            await row.getByRole('button', { name: 'Review update' }).click({ timeout: 120_000 });
            const dialog = page.getByRole('alertdialog', { name: 'Review this action' });
            await dialog.getByRole('button', { name: 'Start updates', exact: true }).click();
            // Each "update:progress" event the update sends is appended by the page's handler while it runs.
            const output = page.getByLabel('Live installer output');
            await output.getByText('Found Notepad++ (64-bit x64) [Notepad++.Notepad++] Version 8.7.1').waitFor({ timeout: 120_000 });
            await output.getByText(/MB \/ 4\.?8 MB/).first().waitFor({ timeout: 120_000 });
            await page.getByRole('heading', { name: 'Update results' }).waitFor({ timeout: 120_000 });
            assert.deepEqual(session.pageErrors, []);
        } finally {
            if (planted) await rm(planted, { force: true });
        }
    });

    test('requests without the token, with a wrong one, or from another site are refused', async () => {
        const good = 'Bearer ' + kelmira.token;
        const wrong = 'Bearer ' + [...kelmira.token].map((c) => (c === '0' ? '1' : '0')).join('');
        const call = JSON.stringify({ id: 1, method: 'IsProcessElevated', params: [] });
        const host = `127.0.0.1:${kelmira.port}`;
        const rpc = (headers) => ({
            method: 'POST',
            path: '/rpc',
            headers: { 'Content-Type': 'application/json', ...headers },
            body: call,
        });
        const events = (headers) => ({ method: 'GET', path: '/events', headers });
        const cases = [
            ['a call without a token', rpc({}), 403],
            ['a call with a wrong token', rpc({ Authorization: wrong }), 403],
            ['a call with the token cut short', rpc({ Authorization: good.slice(0, -1) }), 403],
            ['a call from another page', rpc({ Authorization: good, Origin: 'http://example.com' }), 403],
            [
                'a call through another host name',
                rpc({ Authorization: good, Host: 'example.com:' + kelmira.port }),
                403,
            ],
            ['the event stream without a token', events({}), 403],
            ['the event stream with a wrong token', events({ Authorization: wrong }), 403],
            // The same requests are answered when everything is right, so the refusals above are the token's,
            // the origin's and the host's doing.
            ['a call with the token', rpc({ Authorization: good, Host: host }), 200],
            [
                'a call with the token from its own page',
                rpc({ Authorization: good, Origin: kelmira.origin }),
                200,
            ],
            ['the event stream with the token', events({ Authorization: good }), 200],
        ];
        for (const [name, req, status] of cases) {
            const response = await rawRequest(req);
            assert.equal(response.status, status, name);
            if (status === 200 && req.path === '/rpc') {
                const answer = JSON.parse(response.body);
                assert.equal(answer.ok, true, name);
                assert.equal(typeof answer.result, 'boolean', name);
            }
        }
    });
});
