// The page in Debian's headless Chromium, driven by real key presses: its canvas against the
// native program's headless snapshots for the same keys, the STOP key, settings, input-method
// text, screenshots, the program's end and running again.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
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
        assert.equal(await page.textContent('#status'), 'The program ended (status 1).');
        assert.ok(await page.isVisible('#again'));
        const trace = await traceOf(page);
        assert.deepEqual(trace.slice(-5), ['exit 1', 'setvect 0 original',
            'setvect 4 original', 'setvect 5 original', 'setvect 6 original']);
        // The page keeps the machine's last screen, as the window shows it: the graphics off,
        // the text screen with the last prompt and reply (the native question's top left).
        // The text cursor's cell under the reply's line is left out: where it shows is the
        // machine's own.
        const last = h.compare(await h.canvasRgb(page),
            h.textScreenOf(h.nativeSnapshot('3\r\xdd16\r2\r')), { x: 0, y: 16, w: 8, h: 16 });
        assert.equal(last.differing, 0,
            `the last screen: ${last.differing} pixels differ, first at ${last.first}`);
        assert.deepEqual(trace, h.nativeSnapshot('3\r\xdd16\r2\rn').trace, 'every call');
        assert.deepEqual(page.problems, []);
        // Under the strict content policy nothing was refused.
        assert.deepEqual(await page.evaluate(() => window.edamaruRefused), []);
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

// The number of lines the page has drawn so far (the trace is written out at every wait and
// whenever its buffer fills).
async function linesOf(page) {
    return (await traceOf(page)).filter((l) => l.startsWith('line ')).length;
}

test('the window\'s pace keys: F8, F7, F10 and F9 step the pace from 4,000 lines a second, ' +
    'and the title says it', { timeout: 90000 }, async () => {
    const cases = [
        { query: '', keys: [], title: 'edamaru' },
        { query: '', keys: ['F8'], title: 'edamaru [8000 lines/s] (F1: keys)' },
        { query: '', keys: ['F7', 'F7'], title: 'edamaru [1000 lines/s] (F1: keys)' },
        { query: '', keys: ['F10'], title: 'edamaru [flat out] (F1: keys)' },
        { query: '', keys: ['F10', 'F10'], title: 'edamaru' },
        { query: '?PC98_LINE_RATE=300', keys: ['F8'], title: 'edamaru [600 lines/s] (F1: keys)' },
        { query: '?PC98_LINE_RATE=max', keys: ['F7'],
            title: 'edamaru [4194304 lines/s] (F1: keys)' },
    ];
    for (const c of cases) {
        const page = await h.open(browser, server, c.query);
        await h.waitForWaits(page, 1);
        await press(page, ...c.keys);
        await page.waitForFunction((t) => document.title === t, c.title, { timeout: 5000 })
            .catch(() => {});
        assert.equal(await page.title(), c.title, `${c.query} ${c.keys.join(' ')}`);
        await page.context().close();
    }

    // F9 holds a drawing between two lines and lets it go on; a pause at a prompt holds
    // nothing. The tree still comes out as natively.
    const page = await h.open(browser, server, '?PC98_LINE_RATE=500&PC98_TRACE=1');
    await h.waitForWaits(page, 1);
    await press(page, 'F9');
    assert.equal(await page.title(), 'edamaru', 'no pause at the prompt');
    await press(page, '9', 'Enter');
    const drawn = () => page.evaluate(() => {
        const c = document.getElementById('screen');
        const d = c.getContext('2d').getImageData(0, 17, 640, 383).data;
        let lit = 0;
        for (let i = 0; i < d.length; i += 4) {
            lit += d[i] + d[i + 1] + d[i + 2] > 0 ? 1 : 0;
        }
        return lit;
    });
    await page.waitForFunction(() => {
        const c = document.getElementById('screen');
        return c.getContext('2d').getImageData(367 - 48, 300 - 2, 96, 4).data.some((b) => b > 0);
    });
    await press(page, 'F9');
    await page.waitForFunction(() => document.title === 'edamaru [paused] (F1: keys)');
    // Paused: the screen stays as it is, the question does not come.
    await page.evaluate(() => new Promise((r) => setTimeout(r, 200)));
    const held = await drawn();
    await page.evaluate(() => new Promise((r) => setTimeout(r, 600)));
    assert.equal(await drawn(), held, 'nothing drawn while paused');
    assert.equal(await page.evaluate(() => window.edamaruWaits.length), 1);
    await press(page, 'F9', 'F10');
    await h.waitForWaits(page, 2);
    assert.equal(await page.title(), 'edamaru [flat out] (F1: keys)');
    await assertLikeNative(page, '9\r', 'the tree after a pause');
});

test('F1 and the help button show the keys: the overlay over the screen, the same text in a ' +
    'dialog', { timeout: 60000 }, async () => {
    const page = await h.open(browser, server, '?PC98_TRACE=1');
    await h.waitForWaits(page, 1);
    await press(page, '4', 'Enter');
    await h.waitForWaits(page, 2);
    const native = h.nativeSnapshot('4\r');
    await press(page, 'F1');
    await page.waitForFunction(() => {
        const c = document.getElementById('screen');
        const d = c.getContext('2d').getImageData(320, 200, 1, 1).data;
        return d[2] >= 48; // the box's blue
    });
    const over = h.compare(await h.canvasRgb(page), native);
    assert.ok(over.differing > 2000, `the help is over the screen (${over.differing} pixels)`);
    // The machine never sees F1: the screen under it is the native one again without it.
    await press(page, 'F1');
    await page.waitForFunction(() => {
        const c = document.getElementById('screen');
        return c.getContext('2d').getImageData(320, 200, 1, 1).data[2] < 48;
    });
    assert.equal(h.compare(await h.canvasRgb(page), native).differing, 0);
    assert.ok(!(await traceOf(page)).some((l) => l.startsWith('getch')), 'no key for the machine');

    await page.click('#helpbutton');
    assert.ok(await page.isVisible('#help'));
    const dialog = await page.evaluate(() => document.getElementById('helptitle').textContent +
        '\n' + document.getElementById('helptext').textContent);
    for (const line of ['edamaru: the host\'s keys (the machine never sees them)',
        'F1               this help, on or off',
        'F7 / F8          draw slower / faster (half, twice the pace)',
        'Shift+F12        start or stop recording edamaru-NNNN.gif',
        'Pause, End       the STOP key']) {
        assert.ok(dialog.split('\n').includes(line), `the dialog says "${line}"`);
    }
    // Keys typed while the dialog is open are the dialog's, not the machine's.
    await press(page, 'y', 'Escape');
    assert.equal(await page.isVisible('#help'), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'helpbutton');
    assert.ok(!(await traceOf(page)).some((l) => l.startsWith('getch')), 'no key for the machine');
});

test('the text screen is read out: the prompt, what was typed and the question, in an ' +
    'aria-live region; the canvas has a text alternative', { timeout: 60000 }, async () => {
    const page = await h.open(browser, server, '');
    await h.waitForWaits(page, 1);
    const said = () => page.evaluate(() => {
        const live = document.getElementById('said');
        return { live: live.getAttribute('aria-live'),
            line: document.getElementById('said-line').textContent,
            question: document.getElementById('said-question').textContent };
    });
    // The native mirror's lines for the same keys: the prompt with the reply, the question.
    const mirror = spawnSync(h.nativeBinary, [], { input: '12\rn',
        env: { PATH: process.env.PATH, PC98_DISPLAY: 'headless' } }).stdout.toString('utf8')
        .split('\n');
    const prompt = mirror[0].replace(/12$/, '');
    assert.deepEqual(await said(), { live: 'polite', line: prompt, question: '' });
    await press(page, '1', '2');
    await page.waitForFunction((l) => document.getElementById('said-line').textContent === l,
        mirror[0]);
    await press(page, 'Enter');
    await h.waitForWaits(page, 2);
    assert.deepEqual(await said(), { live: 'polite', line: mirror[0], question: mirror[1] });
    await press(page, 'n');
    assert.equal(await h.waitForStatus(page), 1);
    // The graphics are off at the end: the question is gone, the text screen stays.
    assert.deepEqual(await said(), { live: 'polite', line: mirror[0], question: '' });
    const alt = await page.evaluate(() => {
        const c = document.getElementById('screen');
        return { role: c.getAttribute('role'), label: c.getAttribute('aria-label'),
            described: c.getAttribute('aria-describedby') };
    });
    assert.equal(alt.role, 'img');
    assert.ok(alt.label.length > 10);
    assert.equal(alt.described, 'said');
});

test('keyboard alone: Shift+Tab reaches the buttons, each is worked by Return or Space with a ' +
    'visible focus, and Tab goes back to the screen', { timeout: 60000 }, async () => {
    const page = await h.open(browser, server, '?PC98_TRACE=1');
    await h.waitForWaits(page, 1);
    const focused = () => page.evaluate(() => {
        const a = document.activeElement;
        return { id: a.id, outline: getComputedStyle(a).outlineStyle };
    });
    await press(page, 'Shift+Tab');
    assert.deepEqual(await focused(), { id: 'full', outline: 'solid' });
    await press(page, 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab');
    assert.deepEqual(await focused(), { id: 'helpbutton', outline: 'solid' });
    await press(page, 'Enter');
    assert.ok(await page.isVisible('#help'), 'Return opens the help');
    await press(page, 'Escape');
    assert.equal(await page.isVisible('#help'), false);
    // The closed dialog gives the focus back to its button (the browser does so in a task
    // of its own, which a loaded machine may run after the next key).
    await page.waitForFunction(() => document.activeElement.id === 'helpbutton');
    await press(page, 'Tab');
    assert.deepEqual(await focused(), { id: 'mute', outline: 'solid' });
    await press(page, 'Space');
    assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true', 'Space mutes');
    // The kana button by Space: the lock on, the focus kept on the button.
    await page.focus('#kana');
    await press(page, 'Space');
    await page.waitForFunction(() => document.title === 'edamaru [カナ]');
    assert.equal((await focused()).id, 'kana');
    await press(page, 'Space');
    await page.waitForFunction(() => document.title === 'edamaru');
    // Tab from the last button goes back to the screen's keys.
    await page.focus('#full');
    await press(page, 'Tab');
    assert.equal((await focused()).id, 'keys');
    await press(page, '3', 'Enter');
    await h.waitForWaits(page, 2);
    await assertLikeNative(page, '3\r', 'the question after keys typed at the screen');
    await press(page, 'n');
    assert.equal(await h.waitForStatus(page), 1);
    // At the end the run-again button has the focus: Return runs the program again.
    assert.equal((await focused()).id, 'again');
    await press(page, 'Enter');
    await h.waitForWaits(page, 1);
    await assertLikeNative(page, '', 'the first prompt of the new run');
});

// Where the page's parts lie, in CSS pixels.
async function layout(page) {
    return page.evaluate(() => {
        const box = (id) => {
            const r = document.getElementById(id).getBoundingClientRect();
            return { x: r.x, y: r.y, w: r.width, h: r.height, bottom: r.bottom, right: r.right };
        };
        const sharp = document.getElementById('sharp');
        return { screen: box('screen'), shown: sharp.hidden ? box('screen') : box('sharp'),
            sharp: sharp.hidden ? null : { w: sharp.width, h: sharp.height },
            soft: box('softkeys'), top: box('top'), howto: box('howto'),
            vw: document.documentElement.clientWidth, vh: document.documentElement.clientHeight };
    });
}

test('a phone: upright the screen spans the width with the soft keys below it, sideways it is ' +
    'as tall as the page; fractional factors drawn sharp; the soft keys type', { timeout: 90000 },
async () => {
    const phone = { deviceScaleFactor: 3, hasTouch: true, isMobile: true };
    const up = await h.open(browser, server, '?PC98_TRACE=1',
        { ...phone, viewport: { width: 390, height: 844 } });
    await h.waitForWaits(up, 1);
    await up.tap('#screen', { force: true });
    let l = await layout(up);
    assert.ok(Math.abs(l.shown.w - 390) <= 390 * 0.02, `upright: ${l.shown.w} of 390 wide`);
    assert.ok(Math.abs(l.shown.w / l.shown.h - 1.6) < 0.01, JSON.stringify(l.shown));
    // A fractional factor (1.83 device pixels a pixel): a whole one above it, scaled down.
    assert.deepEqual(l.sharp, { w: 1280, h: 800 });
    assert.ok(l.soft.y >= l.shown.bottom - 1 && l.soft.bottom <= l.vh, JSON.stringify(l));
    assert.ok(l.shown.y >= 0 && l.top.y >= 0, 'nothing above the page');
    // The sharp copy is the screen at twice its size, pixel for pixel.
    const same = await up.evaluate(() => {
        const s = document.getElementById('screen').getContext('2d')
            .getImageData(0, 0, 640, 16).data;
        const b = document.getElementById('sharp').getContext('2d')
            .getImageData(0, 0, 1280, 32).data;
        for (let y = 0; y < 32; ++y) {
            for (let x = 0; x < 1280; ++x) {
                const i = ((y >> 1) * 640 + (x >> 1)) * 4;
                const j = (y * 1280 + x) * 4;
                if (s[i] !== b[j] || s[i + 1] !== b[j + 1] || s[i + 2] !== b[j + 2]) {
                    return `(${x}, ${y})`;
                }
            }
        }
        return 'same';
    });
    assert.equal(same, 'same');
    // The soft keys: the order's digits, Return, then y at the question.
    await up.tap('#digits button:nth-child(1)');
    await up.tap('#digits button:nth-child(2)');
    await up.tap('#return');
    await h.waitForWaits(up, 2);
    await assertLikeNative(up, '12\r', 'the question after the soft keys 1, 2 and Return');
    await up.tap('#yes');
    await h.waitForWaits(up, 3);
    await up.context().close();

    const side = await h.open(browser, server, '',
        { ...phone, viewport: { width: 844, height: 390 } });
    await h.waitForWaits(side, 1);
    await side.tap('#screen', { force: true });
    l = await layout(side);
    assert.ok(Math.abs(l.shown.h - 390) <= 390 * 0.02, `sideways: ${l.shown.h} of 390 high`);
    assert.ok(l.shown.y >= 0 && l.shown.right <= l.soft.x + 1, JSON.stringify(l));
    assert.ok(l.soft.right <= l.vw && l.soft.bottom <= l.vh, JSON.stringify(l));
    await side.context().close();

    // A laptop: a whole factor, the screen in the middle, the page's parts centred as a whole.
    const laptop = await h.open(browser, server, '', { viewport: { width: 1366, height: 768 } });
    await h.waitForWaits(laptop, 1);
    l = await layout(laptop);
    assert.deepEqual([l.shown.w, l.shown.h, l.sharp], [640, 400, null]);
    assert.ok(Math.abs(l.shown.x - (1366 - 640) / 2) <= 1, JSON.stringify(l.shown));
    assert.ok(Math.abs(l.top.y - (768 - l.howto.bottom)) <= 2, JSON.stringify(l));
    await laptop.context().close();
});

test('offline after one visit, under any path: the service worker keeps the site, and a new ' +
    'build replaces it on the next visit', { timeout: 90000 }, async () => {
    // The site deployed as it is under a path of its own.
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'edamaru-site-'));
    const dir = path.join(root, 'some/where');
    fs.mkdirSync(path.dirname(dir), { recursive: true });
    fs.cpSync(h.site, dir, { recursive: true });
    const own = await h.serve(root);
    try {
        const page = await h.open(browser, own, 'some/where/index.html?PC98_TRACE=1',
            { serviceWorkers: 'allow' });
        await h.waitForWaits(page, 1);
        await page.evaluate(() => navigator.serviceWorker.ready);
        const first = await page.evaluate(() => caches.keys());
        assert.equal(first.length, 1);
        own.offline = true;
        await page.reload();
        await h.waitForWaits(page, 1);
        await press(page, '5', 'Enter');
        await h.waitForWaits(page, 2);
        await assertLikeNative(page, '5\r', 'offline, the question after 5');

        // A new build: another version in the service worker, another page.
        own.offline = false;
        const sw = path.join(dir, 'sw.js');
        fs.writeFileSync(sw, fs.readFileSync(sw, 'utf8').replace(/edamaru-[0-9a-f]+/,
            'edamaru-0123456789abcdef'));
        const html = path.join(dir, 'index.html');
        fs.writeFileSync(html, fs.readFileSync(html, 'utf8').replace('<h1>edamaru</h1>',
            '<h1>edamaru, rebuilt</h1>'));
        await page.reload();
        // The new service worker in charge, with its whole site cached, the old cache gone.
        const replaced = async () => page.evaluate(async () => {
            const k = await caches.keys();
            const r = await navigator.serviceWorker.getRegistration();
            return k.length === 1 && k[0] === 'edamaru-0123456789abcdef' &&
                r.active !== null && r.active.state === 'activated';
        });
        for (let i = 0; i < 200 && !(await replaced()); ++i) {
            await new Promise((r) => setTimeout(r, 100));
        }
        assert.ok(await replaced(), 'the new build\'s cache replaced the old one');
        own.offline = true;
        await page.reload();
        await h.waitForWaits(page, 1);
        assert.equal(await page.textContent('h1'), 'edamaru, rebuilt');
        await page.context().close();
    } finally {
        await own.close();
        fs.rmSync(root, { recursive: true, force: true });
    }
});

test('installable: Chromium finds no installability errors', { timeout: 60000 }, async () => {
    // An installable page is checked outside incognito: a profile of the test's own.
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'edamaru-profile-'));
    const context = await h.launchProfile(profile);
    try {
        const page = await context.newPage();
        await page.goto(server.url);
        await h.waitForWaits(page, 1);
        await page.evaluate(() => navigator.serviceWorker.ready);
        const cdp = await context.newCDPSession(page);
        const manifest = await cdp.send('Page.getAppManifest');
        assert.deepEqual(manifest.errors, []);
        const parsed = JSON.parse(manifest.data);
        assert.equal(parsed.display, 'standalone');
        assert.deepEqual(parsed.icons.map((i) => i.sizes), ['192x192', '512x512']);
        const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors, []);
        // The icons are the program's own: PNGs of their size, the tree on black.
        for (const size of [192, 512]) {
            const icon = h.readPng(path.join(h.site, `icon-${size}.png`));
            assert.deepEqual([icon.width, icon.height], [size, size]);
        }
    } finally {
        await context.close();
        fs.rmSync(profile, { recursive: true, force: true });
    }
});

test('the strict content policy: no inline script or style, and `web.sh serve` sends the policy',
    { timeout: 60000 }, async () => {
        const html = fs.readFileSync(path.join(h.site, 'index.html'), 'utf8');
        assert.ok(!/<script(?![^>]*\bsrc=)[^>]*>/.test(html), 'a script without src');
        assert.ok(!/<style|\sstyle=|\son[a-z]+=/.test(html), 'inline style or handler');
        // Relative URLs only: the site works under any path.
        assert.ok(!/(src|href)="\//.test(html), 'a URL from the host\'s root');
        const port = 20000 + Math.floor(Math.random() * 20000);
        const { spawn } = await import('node:child_process');
        const served = spawn('bash', [path.join(h.root, 'scripts/web.sh'), 'serve'], {
            env: { ...process.env, EDAMARU_WEB_PORT: String(port), EDAMARU_WEB_SITE: h.site },
            stdio: 'ignore',
        });
        try {
            let answer = null;
            for (let i = 0; i < 100 && answer === null; ++i) {
                answer = await fetch(`http://127.0.0.1:${port}/index.html`).catch(() => null);
                if (answer === null) {
                    await new Promise((r) => setTimeout(r, 100));
                }
            }
            assert.ok(answer !== null, 'web.sh serve answers');
            assert.equal(answer.headers.get('content-security-policy'), h.policy);
            assert.equal(await answer.text(), html);
        } finally {
            served.kill();
        }
    });

// A GIF's frames as whole screens (RGB), and how long each is shown (centiseconds), decoded by
// ImageMagick.
function decodeGif(file) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'edamaru-frames-'));
    try {
        const made = spawnSync('convert', [file, '-coalesce', 'PNG24:' + path.join(dir, 'f-%04d.png')]);
        assert.equal(made.status, 0, made.stderr.toString());
        const delays = spawnSync('identify', ['-format', '%T\n', file]).stdout.toString()
            .trim().split('\n').map(Number);
        const frames = fs.readdirSync(dir).sort().map((f) => h.readPng(path.join(dir, f)));
        return { frames, delays };
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

test('Shift+F12 and the record button record what the canvas shows as edamaru-NNNN.gif: from ' +
    'the screen when it started to the screen when it stopped, each frame as long as it was ' +
    'shown; a note over the picture says what was saved', { timeout: 90000 }, async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'edamaru-rec-'));
    try {
        const page = await h.open(browser, server, '?PC98_LINE_RATE=2000');
        await h.waitForWaits(page, 1);
        await press(page, 'Shift+F12');
        await page.waitForFunction(() => document.title === 'edamaru [REC] (F1: keys)');
        assert.equal(await page.getAttribute('#record', 'aria-pressed'), 'true');
        // The screen at the start is seen for a while: a screen shown for less than a GIF
        // player shows (20 ms) is folded into the next, as natively.
        const seen = () => page.evaluate(() => new Promise((r) => setTimeout(r, 200)));
        await seen();
        await press(page, '8', 'Enter');
        await h.waitForWaits(page, 2);
        await page.evaluate(() => new Promise((r) => setTimeout(r, 1000)));
        const [download] = await Promise.all([page.waitForEvent('download'),
            press(page, 'Shift+F12')]);
        assert.equal(download.suggestedFilename(), 'edamaru-0001.gif');
        const file = path.join(dir, 'first.gif');
        await download.saveAs(file);
        assert.equal(await page.title(), 'edamaru');
        assert.equal(await page.getAttribute('#record', 'aria-pressed'), 'false');
        // The note over the picture, the page's own: the canvas is the machine's screen.
        assert.equal(await page.textContent('#note'), 'Saved edamaru-0001.gif');
        assert.ok(await page.isVisible('#note'));
        assert.equal(h.compare(await h.canvasRgb(page), h.nativeSnapshot('8\r')).differing, 0);

        const gif = decodeGif(file);
        assert.ok(gif.frames.length > 2, `${gif.frames.length} frames`);
        const first = h.compare(gif.frames[0], h.nativeSnapshot(''));
        assert.equal(first.differing, 0, `the first frame, first at ${first.first}`);
        const last = h.compare(gif.frames.at(-1), h.nativeSnapshot('8\r'));
        assert.equal(last.differing, 0, `the last frame, first at ${last.first}`);
        // The question was shown for the second the test waited, and more.
        assert.ok(gif.delays.at(-1) >= 100, `the last frame's delay: ${gif.delays.at(-1)} cs`);
        assert.ok(gif.delays.every((d) => d > 0), gif.delays.join(' '));

        // The button: a second recording, numbered on, over "y" and the next prompt.
        await page.click('#record');
        await page.waitForFunction(() => document.title === 'edamaru [REC] (F1: keys)');
        await seen();
        await press(page, 'y');
        await h.waitForWaits(page, 3);
        await seen();
        const [second] = await Promise.all([page.waitForEvent('download'),
            page.click('#record')]);
        assert.equal(second.suggestedFilename(), 'edamaru-0002.gif');
        await second.saveAs(path.join(dir, 'second.gif'));
        const again = decodeGif(path.join(dir, 'second.gif'));
        assert.equal(h.compare(again.frames[0], h.nativeSnapshot('8\r')).differing, 0);
        assert.equal(h.compare(again.frames.at(-1), h.nativeSnapshot('8\ry')).differing, 0);
        // A screenshot's note too.
        const [shot] = await Promise.all([page.waitForEvent('download'), press(page, 'F12')]);
        assert.equal(shot.suggestedFilename(), 'edamaru-0001.png');
        assert.equal(await page.textContent('#note'), 'Saved edamaru-0001.png');
        assert.deepEqual(page.problems, []);
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
});
