// The page in Debian's headless Chromium, driven by real key presses: its canvas against the
// native program's headless snapshots for the same keys, the STOP key, settings, input-method
// text, screenshots, the program's end and running again.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';

// Without the site there is nothing to test: ctest counts exit status 77 as skipped.
if (!fs.existsSync(path.join(h.site, 'index.html'))) {
    console.log(`skipped: ${h.site} is not built (bash scripts/web.sh build)`);
    process.exit(77);
}

let browser;
let server;

before(async () => {
    server = await h.serve();
    browser = await h.launch();
});

after(async () => {
    await browser?.close();
    await server?.close();
});

async function press(page, ...keys) {
    for (const k of keys) {
        await page.keyboard.press(k);
    }
}

async function traceOf(page) {
    return page.evaluate(() => window.edamaruTrace.slice());
}

// The canvas now equals the native snapshot after `keys`, and the page's trace so far is the
// native trace's beginning.
async function assertLikeNative(page, keys, what) {
    const native = h.nativeSnapshot(keys);
    const diff = h.compare(await h.canvasRgb(page), native);
    assert.equal(diff.differing, 0,
        `${what}: ${diff.differing} pixels differ, first at ${diff.first}`);
    const trace = await traceOf(page);
    assert.ok(trace.length > 0, `${what}: no trace`);
    assert.deepEqual(trace, native.trace.slice(0, trace.length), `${what}: the calls differ`);
}

test('a whole dialogue shows the native screens, pixel for pixel, and ends with status 1',
    { timeout: 90000 }, async () => {
        const page = await h.open(browser, server, '?PC98_TRACE=1');
        await h.waitForWaits(page, 1);
        await assertLikeNative(page, '', 'the first prompt');

        await press(page, '3', 'Enter');
        await h.waitForWaits(page, 2);
        await assertLikeNative(page, '3\r', 'the question after 3');
        assert.equal(await page.evaluate(() => window.edamaruBeeps), 3, 'three beeps');
        assert.equal(await page.evaluate(() => window.edamaruSounded), 3, 'through Web Audio');

        // Kana lock (the Menu key, as in the window) and the Y key: ン, a yes.
        await press(page, 'ContextMenu');
        assert.equal(await page.title(), 'edamaru [カナ]');
        await press(page, 'y');
        await h.waitForWaits(page, 3);
        assert.ok((await traceOf(page)).includes('getch 221'), 'the kana Y is getch 221');
        await assertLikeNative(page, '3\r\xdd', 'a new cycle after kana Y');

        // Kana lock off again: plain digits.
        await press(page, 'ContextMenu', '1', '6', 'Enter');
        await h.waitForWaits(page, 4);
        await assertLikeNative(page, '3\r\xdd16\r', 'the prompt again after a rejected 16');

        await press(page, '2', 'Enter');
        await h.waitForWaits(page, 5);
        await press(page, 'n');
        assert.equal(await h.waitForStatus(page), 1);
        assert.equal(await page.textContent('#status'), 'the program ended with status 1');
        assert.ok(await page.isVisible('#again'));
        const trace = await traceOf(page);
        assert.deepEqual(trace.slice(-5), ['exit 1', 'setvect 0 original',
            'setvect 4 original', 'setvect 5 original', 'setvect 6 original']);
        // The page keeps the last screen: the question over the order-2 tree.
        await assertLikeNative(page, '3\r\xdd16\r2\rn', 'the last screen');
        assert.deepEqual(page.problems, []);
        // Self-contained: every request went to the page's own server, and no cookie was set.
        const elsewhere = page.requests.filter((u) => !u.startsWith(server.url));
        assert.deepEqual(elsewhere, []);
        assert.ok(page.requests.some((u) => u.endsWith('/edamaru.wasm')));
        assert.deepEqual(await page.context().cookies(), []);
        assert.equal(await page.evaluate(() => document.cookie), '');
    });

test('every order draws the native tree: the same lines, the same pixels', { timeout: 120000 },
    async () => {
        for (const order of ['15', '12', '7', '1']) {
            const page = await h.open(browser, server, '?PC98_TRACE=1');
            await h.waitForWaits(page, 1);
            await press(page, ...order, 'Enter');
            await h.waitForWaits(page, 2, 60000);
            await assertLikeNative(page, order + '\r', `order ${order}`);
            const lines = (await traceOf(page)).filter((l) => l.startsWith('line ')).length;
            assert.equal(lines, 4 * (2 ** Number(order) - 1), `order ${order}: every line`);
            await page.context().close();
        }
    });

test('a rejected 16 at the first prompt asks again, as natively', { timeout: 60000 }, async () => {
    const page = await h.open(browser, server, '?PC98_TRACE=1');
    await h.waitForWaits(page, 1);
    await press(page, '1', '6', 'Enter');
    await h.waitForWaits(page, 2);
    await assertLikeNative(page, '16\r', 'after 16');
});

test('keys translate as in the window: Backspace, Ctrl+letter, Esc, Tab, the kana layout',
    { timeout: 60000 }, async () => {
        const page = await h.open(browser, server, '?PC98_TRACE=1');
        await h.waitForWaits(page, 1);
        await press(page, '1', '9', 'Backspace', 'Control+a', 'Escape', 'Tab', 'ContextMenu',
            'Shift+Digit3', 'Digit3', 'ContextMenu', '2', 'Enter');
        await h.waitForWaits(page, 2);
        await assertLikeNative(page, '19\b\x01\x1b\t\xa7\xb12\r', 'the reply line');
    });

test('the Katakana/Hiragana key turns the kana lock on and off', { timeout: 60000 }, async () => {
    const page = await h.open(browser, server, '?PC98_TRACE=1');
    await h.waitForWaits(page, 1);
    // Playwright's keyboard has no such key: the browser's own key event, through DevTools.
    const cdp = await page.context().newCDPSession(page);
    const kanaKey = async () => {
        for (const type of ['rawKeyDown', 'keyUp']) {
            await cdp.send('Input.dispatchKeyEvent',
                { type, code: 'KanaMode', key: 'KanaMode', windowsVirtualKeyCode: 21 });
        }
    };
    await kanaKey();
    assert.equal(await page.title(), 'edamaru [カナ]');
    await press(page, 'q', 'Shift+KeyE');
    await kanaKey();
    assert.equal(await page.title(), 'edamaru');
    await press(page, '5', 'Enter');
    await h.waitForWaits(page, 2);
    await assertLikeNative(page, '\xc0\xa85\r', 'タ, the small ィ and 5');
});

test('STOP while a paced order-15 tree is drawn ends it with status 1, as natively',
    { timeout: 60000 }, async () => {
        const native = await h.nativeStopTail();
        assert.equal(native.status, 1);
        for (const how of ['End', 'Pause', 'button']) {
            const page = await h.open(browser, server, '?PC98_LINE_RATE=2000&PC98_TRACE=1');
            await h.waitForWaits(page, 1);
            await press(page, '1', '5', 'Enter');
            await page.waitForTimeout(400);
            if (how === 'button') {
                await page.click('#stop');
            } else {
                await press(page, how);
            }
            assert.equal(await h.waitForStatus(page), 1, how);
            const trace = await traceOf(page);
            const lines = trace.filter((l) => l.startsWith('line ')).length;
            assert.ok(lines > 0 && lines < 131068, `${how}: ${lines} lines drawn`);
            assert.deepEqual(trace.slice(trace.indexOf('stop-key')), native.tail, how);
            await page.context().close();
        }
    });

test('STOP at a prompt does nothing', { timeout: 60000 }, async () => {
    const page = await h.open(browser, server, '?PC98_TRACE=1');
    await h.waitForWaits(page, 1);
    await press(page, '3', 'End', 'Pause');
    await page.click('#stop');
    await press(page, 'Enter');
    await h.waitForWaits(page, 2);
    const trace = await traceOf(page);
    assert.equal(trace.filter((l) => l === 'stop-key').length, 3);
    assert.ok(trace.includes('gets 33'), 'the reply kept what was typed');
    assert.equal(await page.evaluate(() => window.edamaruStatus), null, 'still running');
    const diff = h.compare(await h.canvasRgb(page), h.nativeSnapshot('3\r'));
    assert.equal(diff.differing, 0, `${diff.differing} pixels differ, first at ${diff.first}`);
});

test('a bad setting shows the native message and never starts the program',
    { timeout: 60000 }, async () => {
        const cases = [
            { name: 'PC98_LINE_RATE', value: '-1' }, // 0 is flat out
            { name: 'PC98_COLORS', value: '7' },
            { name: 'PC98_SCALE', value: 'x' },
        ];
        for (const c of cases) {
            const native = h.nativeErrors({ [c.name]: c.value });
            assert.equal(native.status, 2);
            const page = await h.open(browser, server,
                `?PC98_TRACE=1&${c.name}=${encodeURIComponent(c.value)}`);
            assert.equal(await h.waitForStatus(page), 2, c.name);
            assert.equal(await page.textContent('#status'), native.err.trim(), c.name);
            assert.deepEqual(await traceOf(page), [], `${c.name}: nothing was called`);
            assert.equal(await page.evaluate(() => window.edamaruWaits.length), 0);
            const screen = await h.canvasRgb(page);
            assert.ok(screen.rgb.every((b) => b === 0), `${c.name}: the screen stays black`);
            await page.context().close();
        }
    });

test('input-method text reaches the machine as Shift-JIS', { timeout: 60000 }, async () => {
    const page = await h.open(browser, server, '?PC98_TRACE=1');
    await h.waitForWaits(page, 1);
    const cdp = await page.context().newCDPSession(page);
    await page.focus('#keys');
    await cdp.send('Input.imeSetComposition', { text: '１', selectionStart: 1, selectionEnd: 1 });
    await cdp.send('Input.imeSetComposition', { text: '１２', selectionStart: 2, selectionEnd: 2 });
    await cdp.send('Input.insertText', { text: '１２' });
    await press(page, 'Enter');
    await h.waitForWaits(page, 2);
    assert.ok((await traceOf(page)).includes('gets 82508251'), 'the reply is １２ in Shift-JIS');
    await assertLikeNative(page, '\x82\x50\x82\x51\r', 'after １２');
    // A character Shift-JIS lacks is dropped; the full-width forms come out as in the window.
    await cdp.send('Input.imeSetComposition', { text: '＼€￢', selectionStart: 3, selectionEnd: 3 });
    await cdp.send('Input.insertText', { text: '＼€￢' });
    await press(page, 'Enter');
    await h.waitForWaits(page, 3);
    assert.ok((await traceOf(page)).includes('gets 815f81ca'), 'the reply is ＼￢');
    await assertLikeNative(page, '\x82\x50\x82\x51\r\x81\x5f\x81\xca\r', 'after ＼€￢');
});

test('PC98_MUTE=1 starts with the beeper muted, and the mute button turns it on',
    { timeout: 60000 }, async () => {
        const page = await h.open(browser, server, '?PC98_MUTE=1');
        await h.waitForWaits(page, 1);
        assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true');
        await press(page, '2', 'Enter');
        await h.waitForWaits(page, 2);
        assert.deepEqual(await page.evaluate(() => [window.edamaruBeeps, window.edamaruSounded]),
            [3, 0]);
        await page.click('#mute');
        assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'false');
        await press(page, 'y');
        await h.waitForWaits(page, 3);
        await press(page, '2', 'Enter');
        await h.waitForWaits(page, 4);
        assert.deepEqual(await page.evaluate(() => [window.edamaruBeeps, window.edamaruSounded]),
            [6, 3]);
    });

test('F12 and the button save the screen as edamaru-NNNN.png, 640 x 400',
    { timeout: 60000 }, async () => {
        const page = await h.open(browser, server, '');
        await h.waitForWaits(page, 1);
        await press(page, '5', 'Enter');
        await h.waitForWaits(page, 2);
        const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'edamaru-shot-'));
        try {
            const screen = await h.canvasRgb(page);
            const cases = [['edamaru-0001.png', () => press(page, 'F12')],
                ['edamaru-0002.png', () => page.click('#shot')]];
            for (const [name, take] of cases) {
                const [download] = await Promise.all([page.waitForEvent('download'), take()]);
                assert.equal(download.suggestedFilename(), name);
                const file = path.join(dir, name);
                await download.saveAs(file);
                const png = h.readPng(file);
                assert.equal(png.width, 640);
                assert.equal(png.height, 400);
                assert.equal(h.compare(png, screen).differing, 0, name);
            }
        } finally {
            fs.rmSync(dir, { recursive: true, force: true });
        }
    });

test('the screen takes the largest whole factor that fits, and F11 makes it fullscreen',
    { timeout: 60000 }, async () => {
        const cases = [
            { viewport: { width: 800, height: 600 }, width: 640 },
            { viewport: { width: 1400, height: 1000 }, width: 1280 },
            { viewport: { width: 2000, height: 1400 }, width: 1920 },
        ];
        for (const c of cases) {
            const page = await h.open(browser, server, '', { viewport: c.viewport });
            await h.waitForWaits(page, 1);
            const box = await page.evaluate(() => {
                const s = document.getElementById('screen');
                return { w: s.width, h: s.height, cssW: s.getBoundingClientRect().width,
                    cssH: s.getBoundingClientRect().height };
            });
            assert.deepEqual(box, { w: 640, h: 400, cssW: c.width, cssH: c.width * 400 / 640 },
                `${c.viewport.width} x ${c.viewport.height}`);
            await page.context().close();
        }
        // Too small for one pixel a pixel: as large as fits, the shape kept.
        const small = await h.open(browser, server, '', { viewport: { width: 500, height: 300 } });
        await h.waitForWaits(small, 1);
        const fit = await small.evaluate(() => {
            const r = document.getElementById('screen').getBoundingClientRect();
            const bar = document.getElementById('buttons').getBoundingClientRect();
            return { w: r.width, h: r.height, bottom: bar.bottom };
        });
        assert.ok(fit.w < 500 && fit.bottom <= 300, JSON.stringify(fit));
        assert.ok(Math.abs(fit.w / fit.h - 1.6) < 0.01, JSON.stringify(fit));
        await small.context().close();

        const page = await h.open(browser, server, '');
        await h.waitForWaits(page, 1);
        await press(page, 'F11');
        await page.waitForFunction(() => document.fullscreenElement?.id === 'machine');
    });

test('run again starts the program afresh', { timeout: 60000 }, async () => {
    const page = await h.open(browser, server, '?PC98_TRACE=1');
    await h.waitForWaits(page, 1);
    await press(page, '1', 'Enter');
    await h.waitForWaits(page, 2);
    await press(page, 'x');
    assert.equal(await h.waitForStatus(page), 1);
    await page.click('#again');
    await h.waitForWaits(page, 1);
    assert.equal(await page.isVisible('#end'), false);
    await assertLikeNative(page, '', 'the first prompt of the new run');
    await press(page, '4', 'Enter');
    await h.waitForWaits(page, 2);
    await assertLikeNative(page, '4\r', 'the question of the new run');
});

test('on a touch screen a tap brings up the keyboard, and the buttons give Return, y, n, kana',
    { timeout: 60000 }, async () => {
        const page = await h.open(browser, server, '?PC98_TRACE=1', { hasTouch: true });
        await h.waitForWaits(page, 1);
        assert.equal(await page.isVisible('#return'), false, 'no touch buttons before a touch');
        await page.tap('#screen');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'keys');
        for (const id of ['return', 'yes', 'no', 'stop', 'kana']) {
            assert.ok(await page.isVisible('#' + id), id);
        }
        // A soft keyboard's text arrives as input to the focused field, with no key codes.
        await page.keyboard.insertText('3');
        await page.tap('#return');
        await h.waitForWaits(page, 2);
        await assertLikeNative(page, '3\r', 'the question after a tapped 3');
        await page.tap('#yes');
        await h.waitForWaits(page, 3);
        assert.ok((await traceOf(page)).includes('getch 121'));
        await page.tap('#kana');
        assert.equal(await page.title(), 'edamaru [カナ]');
        await page.tap('#kana');
        assert.equal(await page.title(), 'edamaru');
        await page.keyboard.insertText('2');
        await page.tap('#return');
        await h.waitForWaits(page, 4);
        await page.tap('#no');
        assert.equal(await h.waitForStatus(page), 1);
        assert.ok((await traceOf(page)).includes('getch 110'));
    });
