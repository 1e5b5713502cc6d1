// Benchmark (not a test): an order-15 tree in headless Chromium, from the Return key to the
// question on the canvas, against the native headless program from Return to the question (its
// end there, at the end of input), in the same run; the first prompt's time after the page's
// start; the sizes.
// Usage: node tests/web/bench.mjs [RUNS]  (bash scripts/bench-web.sh builds first)
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import * as h from './harness.mjs';

const runs = Number(process.argv[2] || 10);

function median(xs) {
    const s = [...xs].sort((a, b) => a - b);
    const m = s.length >> 1;
    return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

function range(xs) {
    return `${Math.min(...xs).toFixed(1)} to ${Math.max(...xs).toFixed(1)}`;
}

// The native program headless: once its mirror shows the prompt, "15" and Return, and its
// standard input closed, so that the question's wait for a key ends it at once (the end of
// input): the time from Return to its exit is the time to the question, and a fraction of a
// millisecond for the exit.
async function nativeOnce() {
    const child = spawn(h.nativeBinary, [], {
        env: { PATH: process.env.PATH, PC98_DISPLAY: 'headless' },
        stdio: ['pipe', 'pipe', 'ignore'],
    });
    let out = '';
    let sentAt = 0;
    const exited = new Promise((resolve) => child.on('exit', () => resolve(performance.now())));
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (d) => {
        out += d;
        if (sentAt === 0 && out.includes('以下')) {
            child.stdin.write('15');
            sentAt = performance.now();
            child.stdin.end('\r');
        }
    });
    const end = await exited;
    return end - sentAt;
}

// One order-15 tree from Return to the question: when the program began to wait there, and
// when that screen was on the canvas, both from the Return key's event.
async function tree(page) {
    await page.keyboard.press('1');
    await page.keyboard.press('5');
    await page.keyboard.press('Enter');
    await h.waitForWaits(page, 2, 60000);
    return page.evaluate(() => ({
        drawn: window.edamaruWaitsBegun[1] - window.edamaruKeyAt,
        shown: window.edamaruWaits[1] - window.edamaruKeyAt,
    }));
}

// A fresh page: the first prompt, the first tree (the engine's first tier of compiled code),
// then the program run again twice and the third tree (the code tiered up). The page draws
// flat out, as the native program does headless: at the page's own pace (4000 lines a
// second) the tree would take half a minute whatever the code costs.
async function browserOnce(browser, server) {
    const page = await h.open(browser, server, '?PC98_LINE_RATE=max');
    await h.waitForWaits(page, 1);
    const first = await page.evaluate(() => {
        const nav = performance.getEntriesByType('navigation')[0];
        return { prompt: window.edamaruWaits[0], dom: nav.domContentLoadedEventEnd };
    });
    const cold = await tree(page);
    let warm = null;
    for (let again = 0; again < 2; ++again) {
        await page.keyboard.press('n');
        await h.waitForStatus(page);
        await page.click('#again');
        await h.waitForWaits(page, 1);
        warm = await tree(page);
    }
    await page.context().close();
    return { cold, warm, ...first };
}

const server = await h.serve();
const browser = await h.launch();
try {
    await browserOnce(browser, server); // warm-up: caches, compilation
    await nativeOnce();
    const web = [];
    const native = [];
    for (let i = 0; i < runs; ++i) {
        web.push(await browserOnce(browser, server));
        native.push(await nativeOnce());
    }
    const figure = (xs) => `${median(xs).toFixed(1)} ms (${range(xs)})`;
    const nat = median(native);
    console.log(`runs: ${runs}; both flat out (the page with ?PC98_LINE_RATE=max); ` +
        'medians, and the range');
    console.log(`native headless, Return to the question: ${figure(native)}`);
    for (const phase of ['cold', 'warm']) {
        const drawn = web.map((r) => r[phase].drawn);
        const shown = web.map((r) => r[phase].shown);
        console.log(`Chromium, ${phase === 'cold' ? 'first tree after the page loads' :
            'third tree (run again twice)'}: drawn ${figure(drawn)}, on the canvas ` +
            `${figure(shown)}; drawn / native ${(median(drawn) / nat).toFixed(2)}, ` +
            `on the canvas / native ${(median(shown) / nat).toFixed(2)}`);
    }
    const prompt = web.map((r) => r.prompt);
    const afterDom = web.map((r) => r.prompt - r.dom);
    console.log(`first prompt on the canvas after the page's start: ${figure(prompt)}; ` +
        `after DOMContentLoaded: ${figure(afterDom)}`);
    const wasm = fs.statSync(path.join(h.site, 'edamaru.wasm')).size;
    const js = fs.statSync(path.join(h.site, 'edamaru.js')).size;
    console.log(`edamaru.wasm: ${wasm} bytes; edamaru.js: ${js} bytes`);
} finally {
    await browser.close();
    await server.close();
}
