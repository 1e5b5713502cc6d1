// Benchmark (not a test): an order-15 tree in headless Chromium, from the Return key to the
// question on the canvas, against the native headless program from Return to the question (its
// end there, at the end of input), in the same run; the first prompt's time after the page's
// start; the sizes.
// Flat out (?PC98_LINE_RATE=max), as native headless draws; EDAMARU_BENCH_BEFORE=DIR measures
// another build's site (an earlier one) too, round by round beside this one, and a return
// visit (the site and its compiled code from the service worker's cache) for each.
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
const query = '?PC98_LINE_RATE=max';

async function browserOnce(browser, server) {
    const page = await h.open(browser, server, query);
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

// A return visit: the site visited once in a context with its service worker (which caches
// the site; the browser caches the module's compiled code with it), then the first tree of a
// new visit.
async function returnOnce(browser, server, dir) {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    const first = await context.newPage();
    await first.goto(server.url + query);
    await h.waitForWaits(first, 1);
    if (fs.existsSync(path.join(dir, 'sw.js'))) {
        await first.evaluate(() => navigator.serviceWorker.ready);
    }
    await tree(first);
    // The browser writes the module's compiled code to the cache a while after its hot code
    // was optimised (two seconds in Chromium).
    await new Promise((r) => setTimeout(r, 3000));
    await first.close();
    const page = await context.newPage();
    await page.goto(server.url + query);
    await h.waitForWaits(page, 1);
    // A site without a service worker (an earlier build) is fetched afresh: its figure is
    // that of a second first visit.
    const r = await tree(page);
    r.served = await page.evaluate(() => navigator.serviceWorker.controller !== null);
    await context.close();
    return r;
}

const sites = [['this build', h.site]];
if (process.env.EDAMARU_BENCH_BEFORE) {
    sites.unshift(['before', process.env.EDAMARU_BENCH_BEFORE]);
}
const servers = [];
for (const [name, dir] of sites) {
    // An earlier build may have inline script, which the page's policy refuses.
    servers.push(await h.serve(dir, name === 'before' ? { policy: null } : {}));
}
const browser = await h.launch();
try {
    for (const server of servers) {
        await browserOnce(browser, server); // warm-up: caches, compilation
    }
    await nativeOnce();
    const web = sites.map(() => []);
    const back = sites.map(() => []);
    const native = [];
    for (let i = 0; i < runs; ++i) {
        for (let s = 0; s < sites.length; ++s) {
            web[s].push(await browserOnce(browser, servers[s]));
            back[s].push(await returnOnce(browser, servers[s], sites[s][1]));
        }
        native.push(await nativeOnce());
    }
    const figure = (xs) => `${median(xs).toFixed(1)} ms (${range(xs)})`;
    const nat = median(native);
    console.log(`runs: ${runs}; both flat out (the page with ${query}); ` +
        'medians, and the range');
    console.log(`native headless, Return to the question: ${figure(native)}`);
    for (let s = 0; s < sites.length; ++s) {
        console.log(`${sites[s][0]} (${sites[s][1]}):`);
        const phases = [['first tree after a first visit', web[s].map((r) => r.cold)],
            [back[s].every((r) => r.served) ? 'first tree after a return visit' :
                'first tree after a return visit (no service worker)', back[s]],
            ['third tree (run again twice)', web[s].map((r) => r.warm)]];
        for (const [what, rs] of phases) {
            const drawn = rs.map((r) => r.drawn);
            const shown = rs.map((r) => r.shown);
            console.log(`  ${what}: drawn ${figure(drawn)}, on the canvas ${figure(shown)}; ` +
                `drawn / native ${(median(drawn) / nat).toFixed(2)}, ` +
                `on the canvas / native ${(median(shown) / nat).toFixed(2)}`);
        }
        const prompt = web[s].map((r) => r.prompt);
        const afterDom = web[s].map((r) => r.prompt - r.dom);
        console.log(`  first prompt on the canvas after the page's start: ${figure(prompt)}; ` +
            `after DOMContentLoaded: ${figure(afterDom)}`);
        const wasm = fs.statSync(path.join(sites[s][1], 'edamaru.wasm')).size;
        const js = fs.statSync(path.join(sites[s][1], 'edamaru.js')).size;
        console.log(`  edamaru.wasm: ${wasm} bytes; edamaru.js: ${js} bytes`);
    }
} finally {
    await browser.close();
    for (const server of servers) {
        await server.close();
    }
}
