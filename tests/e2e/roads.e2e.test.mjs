// The user's roads through the window, end to end: the real program driven through its page in Chromium the
// way a user would, with a screenshot of each road at the two window sizes that matter, and axe-core's
// serious and critical findings failing the road in either theme at either size. The native program
// runs on a fresh demo PC; kelmira.exe runs under Wine on the test prefix, whose temporary folder gets junk of
// our own before the cleanup roads.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { accessibilityFailures, focusState } from './accessibility.mjs';
import { callInPage as callOperation, closeSession, openSession, repo, target } from './kelmira.mjs';

const which = target();
const onDemoPc = which.kind === 'native';
const Sizes = [
    [1320, 860],
    [1024, 680],
];
const Shots = join(repo, 'build/e2e-screenshots', which.kind);
// Bounds for work that takes a while under ASan or Wine, not waits.
const LongMs = 120_000;

let session;
let page;

before(
    async () => {
        await mkdir(Shots, { recursive: true });
        session = await openSession(which, { width: Sizes[0][0], height: Sizes[0][1] });
        page = session.page;
        page.setDefaultTimeout(30_000);
        await page.getByRole('heading', { level: 1, name: 'Home' }).waitFor();
    },
    { timeout: 180_000 },
);

after(async () => {
    await closeSession(session);
    assert.deepEqual(session?.pageErrors, [], 'the page raised errors');
});

// The page at both sizes, then back to the large one; at each size axe-core checks it in both themes.
async function shoot(name, on = page) {
    const page = on;
    const failures = [];
    for (const [width, height] of Sizes) {
        await page.setViewportSize({ width, height });
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
        await page.screenshot({ path: join(Shots, `${name}-${width}x${height}.png`) });
        failures.push(...(await accessibilityFailures(page, `${name} at ${width}×${height}`)));
    }
    await page.setViewportSize({ width: Sizes[0][0], height: Sizes[0][1] });
    assert.deepEqual(failures, [], 'axe-core found serious or critical violations');
}

function callInPage(method, ...args) {
    return callOperation(page, method, ...args);
}

async function backEnd(method, ...args) {
    const answer = await callInPage(method, ...args);
    assert.equal(answer.ok, true, `${method}: ${answer.message}`);
    return answer.value;
}

const nav = () => page.getByRole('navigation', { name: 'Tools' });

async function goTo(title) {
    await nav().getByRole('button', { name: title, exact: true }).click();
    await page.getByRole('heading', { level: 1, name: title }).waitFor();
}

async function confirm(label) {
    const dialog = page.getByRole('alertdialog', { name: 'Review this action' });
    await dialog.waitFor();
    await dialog.getByRole('button', { name: label, exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
}

// The newest notice with that text.
const notice = (text) => page.locator('.notice', { hasText: text }).last();

async function tempCandidates() {
    const preview = await backEnd('ScanSelectedRulesPreview', ['user_temp']);
    return { count: preview.candidateCount, bytes: preview.totalCandidateBytes };
}

// Under Wine the temporary folder is the prefix's own: fill it with `folders` folders of three small files
// each, through the host path of the folder the rule names. On the demo PC the junk is already there.
async function seedTemporaryFiles(folders) {
    if (onDemoPc) return;
    const rules = await backEnd('GetCleanRules');
    const temp = rules.find((rule) => rule.id === 'user_temp').targetPaths[0];
    const drive = temp.slice(0, 1).toLowerCase();
    const prefix = process.env.WINEPREFIX || join(repo, '.deps/wineprefix');
    const host = join(prefix, `drive_${drive}`, ...temp.slice(3).split('\\'));
    const tag = Date.now().toString(36);
    for (let i = 0; i < folders; i++) {
        const folder = join(host, `e2e-junk-${tag}-${i}`);
        await mkdir(folder, { recursive: true });
        for (const name of ['a.tmp', 'b.log', 'c.dat'])
            await writeFile(join(folder, name), Buffer.alloc(4096 + i * 64, i));
    }
}

async function scanTemporaryFiles() {
    // From another page, so the cleanup page starts afresh in its default mode.
    await goTo('History & recovery');
    await goTo('Clean up space');
    await page.getByRole('button', { name: /^Temporary files/ }).click();
    await page.getByRole('button', { name: 'Scan selected categories' }).first().click();
    await page.getByRole('heading', { name: 'Review before cleanup' }).waitFor({ timeout: LongMs });
}

describe(`the user's roads against ${which.name}`, () => {
    test('scan, keep a recovery copy of some files, find the batch in history, restore them', async () => {
        await seedTemporaryFiles(60);
        const before = await tempCandidates();
        // The Windows prefix keeps the batches of earlier runs.
        const earlier = new Set(((await backEnd('GetQuarantineInfo')).batches ?? []).map((b) => b.batchId));
        assert.ok(before.count > 50, 'the PC has more temporary items than one table page');

        await scanTemporaryFiles();
        await page.getByRole('radio', { name: 'Keep a recovery copy' }).check();
        // Keep the first table page: only the items on later pages go.
        await page.getByRole('checkbox', { name: 'Select all items on this page' }).uncheck();
        const kept = before.count - 50;
        await shoot('cleanup-review');
        await page.getByRole('button', { name: `Clean ${kept} selected items` }).first().click();
        await confirm('Clean selected items');
        await page.getByRole('heading', { name: /^Cleanup finished/ }).waitFor({ timeout: LongMs });
        await page.getByText('Files held for recovery still use disk space. Review their batches below.').waitFor();
        const batch = (await backEnd('GetQuarantineInfo')).batches.find((b) => !earlier.has(b.batchId));
        const files = batch.fileCount;
        // Quarantine moves the files and leaves their emptied folders in place.
        assert.equal((await tempCandidates()).bytes, before.bytes - batch.totalBytes, 'the chosen files moved');
        const batchRow = page.getByTestId('batch-row').filter({ hasText: batch.batchId });
        await batchRow.getByText(`${files} files`).waitFor();
        await shoot('cleanup-result');

        await goTo('History & recovery');
        await page.getByTestId('history-entry').filter({ hasText: /cleanup/i }).first().waitFor();
        const row = page.getByTestId('batch-row').filter({ hasText: batch.batchId });
        await shoot('history');
        await row.getByRole('button', { name: 'Restore' }).click();
        await confirm('Continue');
        await notice(`Restored ${files} files (`).waitFor({ timeout: LongMs });
        assert.deepEqual(await tempCandidates(), before, 'every file is back, byte for byte in size');
    });

    test('uninstall an app, review its leftovers, move them to recovery and restore them', { skip: !onDemoPc }, async () => {
        const before = await backEnd('ScanAppLeftovers', 'Medal', '');
        assert.equal(before.length, 2, 'the demo app keeps data in both AppData folders');
        await goTo('Apps & updates');
        await page.getByRole('tab', { name: 'Installed apps & leftovers' }).click();
        await page.getByRole('searchbox', { name: 'Search installed software' }).fill('medal');
        await page.getByRole('button', { name: /^Medal/ }).click();
        await page.getByText('SELECTED APP').waitFor();
        await shoot('apps-selected');

        await page.getByRole('button', { name: 'Open vendor uninstaller' }).click();
        await confirm('Open uninstaller');
        await page.getByText('Uninstaller launched.', { exact: false }).waitFor();
        await page.getByRole('button', { name: 'Verify removal & scan leftovers' }).click();
        await page.getByRole('heading', { name: 'Leftover review' }).waitFor({ timeout: LongMs });
        for (const folder of before) await page.getByRole('checkbox', { name: folder.path }).check();
        await shoot('apps-review');
        await page.getByRole('button', { name: /^Review removal · / }).click();
        await confirm('Move to recovery');
        await page.getByText(/files moved to recovery/).waitFor({ timeout: LongMs });
        await shoot('apps-result');
        assert.deepEqual(await backEnd('ScanAppLeftovers', 'Medal', ''), [], 'both folders went');

        const batch = (await backEnd('GetQuarantineInfo')).batches.find((b) => b.batchId.startsWith('uninstall_'));
        await goTo('History & recovery');
        const row = page.getByTestId('batch-row').filter({ hasText: batch.batchId });
        await row.getByRole('button', { name: 'Restore' }).click();
        await confirm('Continue');
        await notice(`Restored ${batch.fileCount} files (`).waitFor({ timeout: LongMs });
        assert.deepEqual(await backEnd('ScanAppLeftovers', 'Medal', ''), before, 'every byte is back');
    });

    test('without a mouse: clean with a recovery copy and restore it, focus shown, never lost', async () => {
        const before = await tempCandidates();
        const earlier = new Set(((await backEnd('GetQuarantineInfo')).batches ?? []).map((b) => b.batchId));
        // A fresh page, as after a start: nothing is focused until the first key.
        await page.reload();
        await page.getByRole('heading', { level: 1, name: 'Home' }).waitFor();

        const steps = [];
        // After every key the focus is somewhere, and drawn.
        async function press(key) {
            await page.keyboard.press(key);
            const focus = await focusState(page);
            steps.push(`${key} → ${focus.name}`);
            assert.equal(focus.onBody, false, `focus fell to the body after: ${steps.slice(-4).join(', ')}`);
            assert.equal(focus.visible, true, `no visible focus on ${focus.name}`);
        }
        // Tab until `target` has the focus; a bound, not a wait.
        async function tabTo(target, what) {
            for (let i = 0; i < 400; i++) {
                const focused = (element) => element === document.activeElement;
                if (await target.evaluate(focused).catch(() => false)) return;
                await press('Tab');
            }
            assert.fail(`Tab never reached ${what}: ${steps.slice(-6).join(', ')}`);
        }
        async function expectFocusOn(target, what) {
            const element = await target.elementHandle();
            await page.waitForFunction((handle) => handle === document.activeElement, element);
            const focus = await focusState(page);
            assert.equal(focus.visible, true, `${what} took the focus without showing it`);
        }
        async function openTool(words, title) {
            await page.keyboard.press('Control+K');
            await page.keyboard.type(words);
            await tabTo(nav().getByRole('button', { name: title, exact: true }), title);
            await press('Enter');
            await expectFocusOn(page.getByRole('heading', { level: 1, name: title }), `the ${title} heading`);
        }

        await openTool('junk', 'Clean up space');
        const preset = page.getByRole('button', { name: /^Temporary files/ });
        await preset.waitFor();
        await page.waitForFunction((element) => !element.disabled, await preset.elementHandle());
        await tabTo(preset, 'the Temporary files preset');
        await press('Enter');
        // Forward from the presets: the scan button below the categories.
        await tabTo(page.getByRole('button', { name: 'Scan selected categories' }).last(), 'the scan button');
        await press('Enter');
        const review = page.getByRole('heading', { name: 'Review before cleanup' });
        await review.waitFor({ timeout: LongMs });
        await expectFocusOn(review, 'the review heading');

        // The mode is a radio group: Tab reaches the chosen mode, an arrow key changes it.
        await tabTo(page.getByRole('radio', { name: 'Delete permanently' }), 'the mode choice');
        await press('ArrowDown');
        assert.equal(await page.getByRole('radio', { name: 'Keep a recovery copy' }).isChecked(), true);
        const clean = page.getByRole('button', { name: `Clean ${before.count} selected items` });
        await tabTo(clean.last(), 'the clean button');
        await press('Enter');
        const dialog = page.getByRole('alertdialog', { name: 'Review this action' });
        await dialog.waitFor();
        await expectFocusOn(dialog.getByRole('button', { name: 'Cancel' }), 'Cancel');
        await press('Tab');
        await press('Enter');
        const finished = page.getByRole('heading', { name: /^Cleanup finished/ });
        await finished.waitFor({ timeout: LongMs });
        await expectFocusOn(finished, 'the result heading');
        const batch = (await backEnd('GetQuarantineInfo')).batches.find((b) => !earlier.has(b.batchId));
        const moved = before.bytes - batch.totalBytes;
        assert.equal((await tempCandidates()).bytes, moved, 'the files went to quarantine');

        await openTool('undo', 'History & recovery');
        const row = page.getByTestId('batch-row').filter({ hasText: batch.batchId });
        await tabTo(row.getByRole('button', { name: 'Restore' }), 'the batch’s Restore button');
        await press('Enter');
        await dialog.waitFor();
        await press('Tab');
        await press('Enter');
        await notice(`Restored ${batch.fileCount} files (`).waitFor({ timeout: LongMs });
        // Through the restore and the list read again after it, the focus stayed on the page, and shows.
        // The refresh button waits inert while the list is read again.
        const refresh = page.locator('button:not([aria-disabled])', { hasText: 'Refresh recovery information' });
        await refresh.waitFor();
        const after = await focusState(page);
        assert.equal(after.onBody, false, 'focus fell to the body during the restore');
        assert.equal(after.visible, true, `no visible focus on ${after.name}`);
        await press('Tab');
        assert.deepEqual(await tempCandidates(), before, 'every file is back');
    });

    test('switch a sign-in program and a scheduled task off; the history shows both', { skip: !onDemoPc }, async () => {
        await goTo('Startup & background');
        const discord = page.getByTestId('startup-entry').filter({ hasText: 'Discord' });
        await discord.getByRole('button', { name: 'Disable Startup' }).waitFor();
        await shoot('startup-apps');
        await discord.getByRole('button', { name: 'Disable Startup' }).click();
        await discord.getByRole('button', { name: 'Enable Startup' }).waitFor();
        const parked = (await backEnd('GetStartupEntries')).find((entry) => entry.id === 'HKCU Run:Discord');
        assert.equal(parked.enabled, false, 'Discord was moved to RunDisabled');

        await page.getByRole('tab', { name: /^Background Services/ }).click();
        await page.getByText('Administrator access required for service changes').waitFor();
        await page.getByTestId('service-row').first().waitFor();
        await shoot('startup-services');

        await page.getByRole('tab', { name: /^Scheduled Tasks/ }).click();
        const google = page.getByTestId('task-row').filter({ hasText: 'GoogleUpdateTaskMachineCore' });
        await google.getByRole('button', { name: 'Disable' }).click();
        await google.getByRole('button', { name: 'Enable' }).waitFor();
        await shoot('startup-tasks');

        await goTo('History & recovery');
        await page.getByTestId('history-entry').filter({ hasText: 'Disabled startup item: Discord' }).waitFor();
        await page.getByTestId('history-entry').filter({ hasText: /Disabled scheduled task: GoogleUpdateTaskMachineCore/ }).waitFor();
    });

    test('scan and delete permanently', async () => {
        const before = await tempCandidates();
        await scanTemporaryFiles();
        // The page starts in permanent mode and says so on every row.
        assert.equal(await page.getByRole('radio', { name: 'Delete permanently' }).isChecked(), true);
        await page.getByText('None', { exact: true }).first().waitFor();
        await page.getByRole('button', { name: `Delete ${before.count} selected items` }).first().click();
        await confirm('Delete permanently');
        await page.getByRole('heading', { name: /^Cleanup finished/ }).waitFor({ timeout: LongMs });
        await page
            .getByText('Deleted files were fully removed. No recovery copy was kept for those files.')
            .waitFor();
        await shoot('cleanup-permanent');
        assert.equal((await tempCandidates()).count, 0);

        await page.getByRole('button', { name: 'Scan selected categories' }).first().click();
        await page.getByText('No cleanup candidates were found in these categories.').waitFor({ timeout: LongMs });
    });

    test('a refusal of the maintenance gate reaches the user as an error notice', async () => {
        // Spotify is not running on the demo PC, so its cache is free to move; the temporary folder was
        // emptied by the road before.
        await seedTemporaryFiles(3);
        const preview = await backEnd('ScanSelectedRulesPreview', [onDemoPc ? 'spotify_cache' : 'user_temp']);
        assert.ok(preview.items.length >= 3);
        const made = await backEnd('ExecuteCleanupWithMode', preview.items.slice(0, 3), 'quarantine');
        assert.ok(made.quarantineBatchId);
        await backEnd('StartBellmarkCapture', 5, 'e2e stutter');

        await goTo('History & recovery');
        await page.getByRole('button', { name: 'Refresh recovery information' }).click();
        const row = page.getByTestId('batch-row').filter({ hasText: made.quarantineBatchId });
        await row.getByRole('button', { name: 'Restore' }).click();
        await confirm('Continue');
        const refusal = notice('Recovery action failed: maintenance is paused while diagnostic evidence is recorded');
        await refusal.waitFor();
        assert.match(await refusal.getAttribute('class'), /notice-error/);
        await shoot('gated-refusal');

        // The capture ends by itself; afterwards the same restore goes through.
        await page.getByTestId('status-line').getByText('Recording diagnostic evidence').waitFor();
        await page.getByTestId('status-line').getByText('Ready when you are').waitFor({ timeout: LongMs });
        await row.getByRole('button', { name: 'Restore' }).click();
        await confirm('Continue');
        await notice(`Restored ${made.filesQuarantined} files (`).waitFor({ timeout: LongMs });
    });

    test('leaving unsaved settings asks first; Cancel keeps the edits, Save keeps them for good', async () => {
        const original = await backEnd('GetSettings');
        // Whatever accent is saved, pick another, so the choice is an edit.
        const [label, id] = original.accentColor === 'rose' ? ['Amber', 'amber'] : ['Rose', 'rose'];
        try {
            await goTo('Settings');
            await page.getByRole('radio', { name: label, exact: true }).click();
            await page.getByText('You have unsaved preferences.').waitFor();

            await nav().getByRole('button', { name: 'History & recovery', exact: true }).click();
            const dialog = page.getByRole('alertdialog', { name: 'Review this action' });
            await dialog.getByText('Discard your unsaved preferences?').waitFor();
            await shoot('settings-leave');
            await dialog.getByRole('button', { name: 'Cancel' }).click();
            await page.getByRole('heading', { level: 1, name: 'Settings' }).waitFor();
            const chosen = page.getByRole('radio', { name: label, exact: true });
            assert.equal(await chosen.getAttribute('aria-checked'), 'true');

            await page.getByRole('button', { name: 'Save preferences' }).click();
            await page.getByText('Preferences are saved.').waitFor();
            await notice('Preferences saved.').waitFor();
            assert.equal((await backEnd('GetSettings')).accentColor, id);
            await shoot('settings');
            // Nothing unsaved: leaving asks nothing.
            await goTo('History & recovery');
            assert.equal(await page.getByRole('alertdialog').count(), 0);
        } finally {
            // The Windows run works on a real prefix: leave its settings as they were.
            await callInPage('SaveSettings', original);
        }
    });

    test('the tool search finds a tool by its words, Escape brings the list back', async () => {
        await page.keyboard.press('Control+K');
        const search = page.getByRole('searchbox', { name: 'Find a tool' });
        assert.equal(await search.evaluate((element) => element === document.activeElement), true);
        await search.fill('tasks');
        const items = nav().getByRole('button');
        assert.deepEqual(await items.allTextContents(), ['Startup & background']);
        await shoot('tool-search');
        await search.press('Escape');
        assert.equal(await search.inputValue(), '');
        assert.equal(await items.count(), 14);

        await search.fill('zzz');
        await nav().getByText('No tools match “zzz”.').waitFor();
        await search.fill('undo');
        await items.first().click();
        await page.getByRole('heading', { level: 1, name: 'History & recovery' }).waitFor();
        assert.equal(await search.inputValue(), '');

        // A tool this version does not have says so instead of pretending.
        await goTo('Gaming centre');
        await page.getByText('Gaming centre is not available in this version yet.').waitFor();
    });

    test('a theme and accent switch applies at once and stays after a reload', async () => {
        const original = await backEnd('GetSettings');
        try {
            await goTo('Settings');
            await page.getByRole('radio', { name: 'Charcoal' }).check();
            await page.getByRole('radio', { name: 'Violet', exact: true }).click();
            await page.getByRole('button', { name: 'Save preferences' }).click();
            // An earlier road left the same notice behind: the new look is what shows this save landed.
            await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'charcoal');
            const look = () =>
                page.evaluate(() => ({
                    theme: document.documentElement.getAttribute('data-theme'),
                    accent: document.documentElement.style.getPropertyValue('--accent'),
                }));
            assert.deepEqual(await look(), { theme: 'charcoal', accent: '#b5a4ff' });
            await shoot('theme-charcoal-violet');

            await page.reload();
            await page.getByRole('heading', { level: 1, name: 'Home' }).waitFor();
            await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'charcoal');
            assert.deepEqual(await look(), { theme: 'charcoal', accent: '#b5a4ff' });
            await shoot('home');
        } finally {
            // The Windows run works on a real prefix: leave its look as it was.
            await callInPage('SaveSettings', original);
        }
    });

    test('check for updates, follow one update as it runs, pin another', { skip: !onDemoPc }, async () => {
        await goTo('Apps & updates');
        const list = page.getByRole('region', { name: 'Software updates list' });
        const row = (id) => list.locator('.updates-row', { hasText: id });
        await row('Notepad++.Notepad++').waitFor({ timeout: LongMs });
        await row('VideoLAN.VLC').getByText('Pinned apps are skipped. Unpin when you are ready.').waitFor();
        await row('Valve.Steam').getByText('Close steam.exe normally, then check for updates again.').waitFor();
        await list.getByText('\u5fae\u4fe1 WeChat').waitFor();
        assert.equal(await row('Greenshot.Greenshot').count(), 0, 'an unknown version is not listed');
        await shoot('updates-list');

        await row('Notepad++.Notepad++').getByRole('button', { name: 'Review update' }).click();
        await confirm('Start updates');
        // The installer's lines arrive while it runs, pushed by the back end.
        await page.getByRole('heading', { name: 'Update queue' }).waitFor();
        await page.getByText(/^Live installer output \([1-9]\d* lines\)$/).waitFor({ timeout: LongMs });
        await page.getByLabel('Live installer output').getByText(/MB \/ 4\.8 MB/).waitFor({ timeout: LongMs });
        await shoot('updates-live');
        await page.getByRole('heading', { name: 'Update results' }).waitFor({ timeout: LongMs });
        const result = page.locator('.updates-outcome', { hasText: 'Notepad++' });
        await result.getByText('Version verified').waitFor();
        await result.locator('summary').click();
        await result.getByText('Installed version changed from 8.6.9 to 8.7.1.').waitFor();
        await shoot('updates-result');

        await row('Audacity.Audacity').getByRole('button', { name: 'Pin Audacity 3.5.1' }).click();
        await confirm('Pin app');
        await notice('Audacity 3.5.1 pinned.').waitFor({ timeout: LongMs });
        await row('Audacity.Audacity').getByRole('button', { name: 'Unpin Audacity 3.5.1' }).waitFor({ timeout: LongMs });
        const listed = await backEnd('GetAvailableSoftwareUpdates');
        assert.equal(listed.find((u) => u.id === 'Audacity.Audacity')?.isPinned, true);
        assert.equal(listed.find((u) => u.id === 'Notepad++.Notepad++'), undefined, 'updated, so no longer listed');
        const history = await backEnd('GetActionHistory');
        assert.ok(history.some((e) => e.summary === 'Software update result: Notepad++.Notepad++'));
    });

    test('scan registry references, clean three, restore one and export one', { skip: !onDemoPc }, async () => {
        await goTo('Registry cleanup');
        await page.getByText('No registry recovery records yet.').waitFor();
        await page.getByRole('button', { name: 'Scan registry references' }).click();
        await page.getByText(/^Checked /).waitFor();
        const rows = page.getByTestId('registry-finding');
        await rows.first().waitFor();
        await shoot('registry-findings');

        // Three of the user's own missing references: a sign-in command, an App Paths entry and a font.
        for (const name of ['RazerCortexUpdater', 'overlaytool.exe', 'Pixel Quest (TrueType)']) {
            await page.getByRole('checkbox', { name: `Select registry reference ${name}`, exact: true }).check();
        }
        // A machine-wide finding cannot be selected without elevation.
        assert.equal(await page.getByRole('checkbox', { name: 'Select registry reference vlc.exe', exact: true }).isDisabled(), true);
        await page.getByRole('button', { name: 'Review cleanup · 3' }).click();
        const dialog = page.getByRole('alertdialog', { name: 'Review this action' });
        await dialog.getByText('Clean 3 selected missing-file references?', { exact: false }).waitFor();
        await confirm('Clean selected references');
        await page.getByText('Cleanup finished · 3 / 3 processed').waitFor();
        await page.getByText('3 cleaned · 0 failed · 0 not processed.', { exact: false }).waitFor();
        const records = page.getByTestId('registry-record');
        await records.nth(2).waitFor();
        assert.equal(await records.count(), 3);
        await shoot('registry-cleaned');

        const run = await backEnd('GetStartupEntries');
        assert.equal(run.some((entry) => entry.name === 'RazerCortexUpdater'), false, 'the sign-in value is gone');

        const overlay = records.filter({ hasText: 'overlaytool.exe' });
        await overlay.getByRole('button', { name: 'Restore original' }).click();
        await confirm('Restore original');
        await overlay.getByRole('button', { name: 'Restored' }).waitFor();
        const listed = await backEnd('ListRegistryRecovery');
        assert.deepEqual(
            listed.map((record) => `${record.entry.name}:${record.state}`).sort(),
            ['Pixel Quest (TrueType):cleaned', 'RazerCortexUpdater:cleaned', 'overlaytool.exe:restored'],
        );

        // Without a desktop window there is no save dialog: the page says so.
        await records.filter({ hasText: 'RazerCortexUpdater' }).getByRole('button', { name: 'Export .reg' }).click();
        await page.getByRole('alert').filter({ hasText: 'dialogs need the desktop window' }).waitFor();
        await shoot('registry-recovery');

        await goTo('History & recovery');
        await page.getByTestId('history-entry').filter({ hasText: 'Restored original registry reference' }).waitFor();
        await page.getByTestId('history-entry').filter({ hasText: 'Cleaned missing Startup reference: RazerCortexUpdater' }).waitFor();
    });

    test('as administrator: switch a service to Manual and restore it; the history shows both', { skip: !onDemoPc }, async () => {
        // A session of its own, started elevated as after the user accepted the elevation prompt; the
        // shared demo PC stays unelevated for the other roads.
        const elevated = await openSession(which, { width: Sizes[0][0], height: Sizes[0][1] }, { elevated: true });
        try {
            const admin = elevated.page;
            admin.setDefaultTimeout(30_000);
            const go = async (title) => {
                await admin.getByRole('navigation', { name: 'Tools' }).getByRole('button', { name: title, exact: true }).click();
                await admin.getByRole('heading', { level: 1, name: title }).waitFor();
            };
            const agree = async (label) => {
                const dialog = admin.getByRole('alertdialog', { name: 'Review this action' });
                await dialog.getByRole('button', { name: label, exact: true }).click();
                await dialog.waitFor({ state: 'detached' });
            };
            const serviceType = async () =>
                (await callOperation(admin, 'GetServiceEntries')).value.find((row) => row.name === 'DiagTrack');
            await admin.getByRole('heading', { level: 1, name: 'Home' }).waitFor();
            assert.equal((await serviceType()).startType, 'Auto');

            await go('Startup & background');
            await admin.getByRole('tab', { name: /^Background Services/ }).click();
            const row = admin.getByTestId('service-row').filter({ hasText: 'Connected User Experiences and Telemetry' });
            await row.getByRole('button', { name: 'Manual', exact: true }).waitFor();
            assert.equal(await admin.getByText('Administrator access required for service changes').count(), 0);
            await row.getByRole('button', { name: 'Manual', exact: true }).click();
            await row.getByRole('button', { name: 'Restore Auto' }).waitFor();
            assert.equal(await row.getByRole('button', { name: 'Manual', exact: true }).getAttribute('aria-pressed'), 'true');
            assert.equal((await serviceType()).startType, 'Manual');
            await shoot('startup-service-manual', admin);

            await row.getByRole('button', { name: 'Restore Auto' }).click();
            await agree('Continue');
            await admin
                .locator('.notice', { hasText: 'Restored Connected User Experiences and Telemetry to its original startup type.' })
                .waitFor();
            await row.getByRole('button', { name: 'Restore Auto' }).waitFor({ state: 'detached' });
            const restored = await serviceType();
            assert.equal(restored.startType, 'Auto');
            assert.equal(restored.canRestore, false, 'the saved original was cleared');

            await go('History & recovery');
            await admin.getByTestId('history-entry').filter({ hasText: "Configured service 'DiagTrack' to manual" }).waitFor();
            await admin.getByTestId('history-entry').filter({ hasText: 'Restored original startup type for DiagTrack' }).waitFor();
            await shoot('startup-service-history', admin);
        } finally {
            await closeSession(elevated);
        }
        assert.deepEqual(elevated.pageErrors, [], 'the elevated page raised errors');
    });

    test('explore C:\\: scan with progress, drill in, treemap, duplicates, growth between checkpoints', { skip: !onDemoPc }, async () => {
        await goTo('Explore storage');
        // The scan's progress block, seen at any moment while it ran: the demo PC is small enough to be
        // read before a poll could be caught on purpose.
        await page.evaluate(() => {
            window.sawScanProgress = false;
            new MutationObserver(() => {
                if (document.querySelector('.storage-progress')) window.sawScanProgress = true;
            }).observe(document.body, { childList: true, subtree: true });
        });
        await page.getByRole('textbox', { name: 'Folder or drive to scan' }).fill('C:\\');
        await page.getByRole('button', { name: 'Scan', exact: true }).click();
        const table = page.locator('.storage-table');
        await table.getByRole('button', { name: 'Expand Games' }).waitFor({ timeout: LongMs });
        assert.equal(await page.evaluate(() => window.sawScanProgress), true, 'the scan showed its progress');
        await page.getByRole('button', { name: 'Rescan' }).waitFor();

        // Drill into the games folder, then through the treemap into its biggest tile.
        await table.getByRole('button', { name: 'Expand Games' }).click();
        await page.getByRole('heading', { name: /^Treemap · C:\\Games / }).waitFor();
        await table.getByRole('button', { name: 'Expand SteamLibrary' }).waitFor();
        assert.equal(await table.getByText('Link · skipped').count(), 1, 'the junction is shown, not entered');
        const map = page.getByRole('img', { name: 'Treemap of the current folder' });
        const box = await map.boundingBox();
        await map.click({ position: { x: box.width / 4, y: box.height / 2 } });
        await page.getByRole('heading', { name: /^Treemap · C:\\Games\\SteamLibrary / }).waitFor();
        await page.getByRole('navigation', { name: 'Viewing' }).getByRole('button', { name: 'SteamLibrary' }).waitFor();
        await shoot('storage-explorer');

        // The tools work on the scan's root.
        await page.getByText('More storage tools · checkpoints, duplicates and empty folders').click();
        // The demo PC's sparse files read as zeros, so every size it holds twice is a set of its own: the page
        // must show what the back end finds at the page's 10 MB floor, and that includes the three planted sets.
        const found = await backEnd('FindDuplicateCandidates', 'C:\\', 10);
        const sets = (found.groups ?? []).map((group) => (group.candidates ?? []).map((candidate) => candidate.path));
        for (const planted of ['GeForce_Experience_v3.27 (1).exe', 'Holiday 2024 copy.mkv', 'Mods backup\\old\\ImprovedUI-4.2.zip'])
            assert.ok(sets.some((paths) => paths.some((path) => path.endsWith(planted))), `a set holds ${planted}`);
        assert.equal(found.onlineOnlySkipped, 1, 'the online-only file is counted, not read');
        await page.getByRole('button', { name: 'Find Duplicates' }).click();
        const duplicates = page.getByRole('region', { name: 'Duplicate candidates' });
        await duplicates
            .getByRole('heading', { name: `Duplicate Candidates (${sets.length} Groups Found)` })
            .waitFor({ timeout: LongMs });
        await duplicates.getByText('GeForce_Experience_v3.27 (1).exe', { exact: false }).waitFor();
        await duplicates.getByText('1 online-only files not read').waitFor();
        await shoot('storage-duplicates');

        // Two checkpoints with 64 MiB more in Downloads between them, written as another program would.
        const label = page.getByRole('textbox', { name: 'Snapshot label' });
        await label.fill('Before the download');
        await page.getByRole('button', { name: '📸 Save Checkpoint' }).click();
        await notice("Storage snapshot 'Before the download' saved.").waitFor();
        const download = join(session.kelmira.pcFolder, 'drives/C/Users/Ann/Downloads/e2e-growth.bin');
        await writeFile(download, Buffer.alloc(64 * 1024 * 1024, 7));
        await page.getByRole('button', { name: 'Scan Storage' }).click();
        await page.getByRole('button', { name: 'Scan Storage' }).waitFor({ timeout: LongMs });
        await label.fill('After the download');
        await page.getByRole('button', { name: '📸 Save Checkpoint' }).click();
        await notice("Storage snapshot 'After the download' saved.").waitFor();
        const growth = page.getByRole('region', { name: 'Growth' });
        await growth.getByRole('button', { name: 'Calculate Growth' }).click();
        await growth.getByRole('cell', { name: 'C:\\Users\\Ann\\Downloads', exact: true }).waitFor();
        await growth.getByRole('cell', { name: '+64 MB' }).first().waitFor();
        await shoot('storage-growth');

        // An empty folder an uninstaller left behind goes; the others stay listed. The personal folders are
        // protected by default, so what is offered comes from the back end's own answer.
        const offered = (await backEnd('FindEmptyDirectories', 'C:\\', 100)).map((row) => row.path);
        assert.ok(offered.length > 0, 'the demo PC has empty folders outside the protected places');
        assert.equal(offered.includes('C:\\Users\\Ann\\Downloads\\New folder'), false, 'Downloads is protected');
        const gone = offered[0];
        const name = gone.slice(gone.lastIndexOf('\\') + 1);
        await page.getByRole('button', { name: 'Empty Folders' }).click();
        const empty = page.getByRole('region', { name: 'Empty folders' });
        await empty.getByRole('cell', { name: gone, exact: true }).waitFor({ timeout: LongMs });
        const row = empty.getByRole('row').filter({ has: page.getByRole('cell', { name: gone, exact: true }) });
        await row.getByRole('button', { name: `Remove ${name}` }).click();
        await confirm('Remove');
        await empty.getByRole('cell', { name: gone, exact: true }).waitFor({ state: 'detached' });
        await shoot('storage-empty-folders');
        const left = (await backEnd('FindEmptyDirectories', 'C:\\', 100)).map((row) => row.path);
        assert.equal(left.includes(gone), false, 'the folder is gone');
        assert.deepEqual(left, offered.slice(1), 'the other empty folders stay');
    });
    test('save a baseline, uninstall an app, compare: exactly that change is reported', { skip: !onDemoPc }, async () => {
        await goTo('What changed?');
        await page.getByRole('textbox', { name: 'Comparison snapshot name' }).fill('Before removing Discord');
        await page.getByRole('button', { name: 'Save snapshot' }).click();
        const saved = async () =>
            ((await backEnd('ListBaselines')) ?? []).find((b) => b.label === 'Before removing Discord');
        for (let i = 0; i < 100 && !(await saved()); i++) await page.waitForTimeout(100);
        const baseline = await saved();
        assert.ok(baseline, 'the baseline was saved');
        assert.ok(baseline.installedApps.some((app) => app.name === 'Discord'), 'Discord is in the baseline');

        await goTo('Apps & updates');
        await page.getByRole('tab', { name: 'Installed apps & leftovers' }).click();
        await page.getByRole('searchbox', { name: 'Search installed software' }).fill('discord');
        await page.getByRole('button', { name: /^Discord/ }).click();
        await page.getByRole('button', { name: 'Open vendor uninstaller' }).click();
        await confirm('Open uninstaller');
        await page.getByText('Uninstaller launched.', { exact: false }).waitFor();
        for (let i = 0; i < 100; i++) {
            const apps = await backEnd('GetInstalledSoftware');
            if (!apps.some((app) => app.name === 'Discord')) break;
            await page.waitForTimeout(100);
        }

        const delta = await backEnd('CompareWithBaseline', baseline.id);
        assert.deepEqual(
            { removed: delta.appsRemoved, installed: delta.appsInstalled, updated: delta.appsUpdated },
            { removed: delta.appsRemoved?.filter((app) => app.name === 'Discord'), installed: null, updated: null },
        );
        assert.equal(delta.appsRemoved?.length, 1);

        await goTo('What changed?');
        await page.getByRole('combobox', { name: 'Comparison snapshot' }).selectOption(baseline.id);
        await page.getByRole('button', { name: 'Compare with this PC' }).click();
        const comparison = page.getByRole('region', { name: 'Configuration comparison' });
        await comparison.getByText('Apps removed (1)').waitFor({ timeout: LongMs });
        await comparison.getByText('Discord · 1.0.9173').waitFor();
        for (const none of ['Apps installed (0)', 'Apps updated (0)', 'Startup entries added (0)', 'Startup entries removed (0)'])
            await comparison.getByText(none).waitFor();
        await comparison.getByText('Discord · 1.0.9173').scrollIntoViewIfNeeded();
        await shoot('what-changed');

    });
});
