// What the browser tests and the benchmark share: the site served on a loopback port, Debian's
// Chromium headless through playwright-core, the canvas read back, the native program's
// snapshots and a small PNG reader for them.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const site = process.env.EDAMARU_WEB_SITE || path.join(root, 'build-web/site');
export const nativeBinary = process.env.EDAMARU_BINARY || path.join(root, 'build/edamaru');

export const W = 640;
export const H = 400;

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript',
    '.css': 'text/css',
    '.wasm': 'application/wasm',
    '.png': 'image/png',
    '.webmanifest': 'application/manifest+json',
};

// The content policy the page runs under (scripts/web.sh serve sends it too): no inline script
// or style, no eval; WebAssembly may be compiled.
export const policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

// Serves the site's files (and nothing outside it) on 127.0.0.1 at a free port, with the
// page's content policy (`options.policy`: another one, or null for none, as an earlier build
// with inline script needs). `server.offline = true` makes it answer nothing (the network
// gone).
export async function serve(dir = site, options = {}) {
    const sent = options.policy === undefined ? policy : options.policy;
    const server = http.createServer((req, res) => {
        if (server.offline) {
            req.socket.destroy();
            return;
        }
        const url = new URL(req.url, 'http://127.0.0.1');
        const name = url.pathname === '/' ? '/index.html' : decodeURIComponent(url.pathname);
        const file = path.resolve(dir, '.' + name);
        if (!file.startsWith(path.resolve(dir) + path.sep)) {
            res.writeHead(403).end();
            return;
        }
        fs.readFile(file, (err, data) => {
            if (err) {
                res.writeHead(404).end();
                return;
            }
            const headers = {
                'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                'Cache-Control': 'no-store',
            };
            if (sent !== null) {
                headers['Content-Security-Policy'] = sent;
            }
            res.writeHead(200, headers);
            res.end(data);
        });
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return {
        url: `http://127.0.0.1:${server.address().port}/`,
        set offline(on) { server.offline = on; },
        close: () => new Promise((resolve) => {
            server.close(resolve);
            server.closeAllConnections();
        }),
    };
}

export const chromiumFlags = [
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
];

export async function launch(extraFlags = []) {
    return chromium.launch({
        executablePath: process.env.EDAMARU_CHROMIUM || '/usr/bin/chromium',
        headless: true,
        args: [...chromiumFlags, ...extraFlags],
    });
}

// A browser with a profile of its own in `dir` (not incognito), as a context.
export async function launchProfile(dir, extraFlags = []) {
    return chromium.launchPersistentContext(dir, {
        executablePath: process.env.EDAMARU_CHROMIUM || '/usr/bin/chromium',
        headless: true,
        args: [...chromiumFlags, ...extraFlags],
    });
}

// A fresh page at the site with `query` (such as '?PC98_TRACE=1'); the page's console errors
// and uncaught exceptions are collected in `page.problems`.
export async function open(browser, server, query = '', options = {}) {
    const context = await browser.newContext({
        viewport: options.viewport || { width: 800, height: 600 },
        acceptDownloads: true,
        deviceScaleFactor: options.deviceScaleFactor || 1,
        hasTouch: options.hasTouch || false,
        isMobile: options.isMobile || false,
        serviceWorkers: options.serviceWorkers || 'block',
    });
    const page = await context.newPage();
    // What the content policy refused, as the page saw it.
    await page.addInitScript(() => {
        window.edamaruRefused = [];
        document.addEventListener('securitypolicyviolation', (e) => {
            window.edamaruRefused.push(`${e.violatedDirective} ${e.blockedURI}`);
        });
    });
    page.problems = [];
    page.requests = [];
    page.on('request', (r) => page.requests.push(r.url()));
    page.on('pageerror', (e) => page.problems.push(String(e)));
    await page.goto(server.url + query);
    return page;
}

// Waits until the program has started its `n`-th wait for a key with its screen on the canvas.
export async function waitForWaits(page, n, timeout = 20000) {
    await page.waitForFunction((k) => window.edamaruWaits && window.edamaruWaits.length >= k, n,
        { timeout, polling: 10 });
}

export async function waitForStatus(page, timeout = 20000) {
    await page.waitForFunction(() => window.edamaruStatus !== null, null,
        { timeout, polling: 20 });
    return page.evaluate(() => window.edamaruStatus);
}

// The canvas's backing store, RGB, read with getImageData.
export async function canvasRgb(page) {
    const data = await page.evaluate(() => {
        const c = document.getElementById('screen');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let s = '';
        for (let i = 0; i < d.length; i += 8192) {
            s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
        }
        return { w: c.width, h: c.height, b64: btoa(s) };
    });
    const rgba = Buffer.from(data.b64, 'base64');
    const rgb = Buffer.alloc(data.w * data.h * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
        rgb[j] = rgba[i];
        rgb[j + 1] = rgba[i + 1];
        rgb[j + 2] = rgba[i + 2];
    }
    return { width: data.w, height: data.h, rgb };
}

// Reads a non-interlaced PNG of 8-bit RGB or RGBA, or of a palette of 1 to 8 bits a pixel
// (what the native program writes), as RGB.
export function readPng(file) {
    const buf = fs.readFileSync(file);
    const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    if (!buf.subarray(0, 8).equals(signature)) {
        throw new Error(`${file}: not a PNG file`);
    }
    let width = 0;
    let height = 0;
    let depth = 0;
    let channels = 0;
    let palette = null;
    const idat = [];
    for (let p = 8; p < buf.length;) {
        const len = buf.readUInt32BE(p);
        const type = buf.toString('latin1', p + 4, p + 8);
        const body = buf.subarray(p + 8, p + 8 + len);
        if (type === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            depth = body[8];
            const colour = body[9];
            const rgb = depth === 8 && (colour === 2 || colour === 6);
            const indexed = colour === 3 && [1, 2, 4, 8].includes(depth);
            if (!(rgb || indexed) || body[12] !== 0) {
                throw new Error(
                    `${file}: only 8-bit RGB(A) or palette non-interlaced PNG is read here`);
            }
            channels = colour === 2 ? 3 : colour === 6 ? 4 : 1;
        } else if (type === 'PLTE') {
            palette = body;
        } else if (type === 'IDAT') {
            idat.push(body);
        } else if (type === 'IEND') {
            break;
        }
        p += 12 + len;
    }
    if (channels === 1 && palette === null) {
        throw new Error(`${file}: a palette image without PLTE`);
    }
    const raw = zlib.inflateSync(Buffer.concat(idat));
    const bits = depth * channels;
    const bpp = Math.max(1, bits >> 3); // the filters' byte distance
    const stride = Math.ceil((width * bits) / 8);
    const out = Buffer.alloc(stride * height);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let x = 0; x < stride; ++x) {
            const a = x >= bpp ? out[y * stride + x - bpp] : 0;
            const b = y > 0 ? out[(y - 1) * stride + x] : 0;
            const c = x >= bpp && y > 0 ? out[(y - 1) * stride + x - bpp] : 0;
            let v = line[x];
            if (filter === 1) {
                v += a;
            } else if (filter === 2) {
                v += b;
            } else if (filter === 3) {
                v += (a + b) >> 1;
            } else if (filter === 4) {
                const pa = Math.abs(b - c);
                const pb = Math.abs(a - c);
                const pc = Math.abs(a + b - 2 * c);
                v += pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
            }
            out[y * stride + x] = v & 0xff;
        }
    }
    const rgb = Buffer.alloc(width * height * 3);
    if (channels === 1) {
        const perByte = 8 / depth;
        const mask = (1 << depth) - 1;
        for (let y = 0; y < height; ++y) {
            for (let x = 0; x < width; ++x) {
                const byte = out[y * stride + Math.floor(x / perByte)];
                const shift = 8 - depth * (x % perByte + 1);
                const i = (byte >> shift) & mask;
                palette.copy(rgb, (y * width + x) * 3, i * 3, i * 3 + 3);
            }
        }
        return { width, height, rgb };
    }
    if (channels === 3) {
        return { width, height, rgb: out };
    }
    for (let i = 0, j = 0; i < out.length; i += 4, j += 3) {
        out.copy(rgb, j, i, i + 3);
    }
    return { width, height, rgb };
}

// The native program's headless snapshot after `keys` (the bytes of its standard input):
// the screen of its last wait for a key. Also its trace.
export function nativeSnapshot(keys, env = {}) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'edamaru-web-'));
    try {
        const snapshot = path.join(dir, 'snapshot.png');
        const traceFile = path.join(dir, 'trace');
        const r = spawnSync(nativeBinary, [], {
            input: Buffer.from(keys, 'latin1'),
            env: {
                PATH: process.env.PATH,
                PC98_DISPLAY: 'headless',
                PC98_SNAPSHOT: snapshot,
                PC98_TRACE: traceFile,
                ...env,
            },
            timeout: 20000,
        });
        if (r.error) {
            throw r.error;
        }
        const trace = fs.readFileSync(traceFile, 'utf8').split('\n').filter((l) => l !== '');
        return { ...readPng(snapshot), status: r.status, trace };
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

// The text screen alone, out of a screen at the question: its top text row left of the
// question (x 0 to 339, y 0 to 15; the tree never reaches it) holds the prompt and the reply,
// and the rest is black, as the screen is once the graphics are off.
export function textScreenOf(screen) {
    const rgb = Buffer.alloc(screen.rgb.length);
    for (let y = 0; y < 16; ++y) {
        screen.rgb.copy(rgb, y * screen.width * 3, y * screen.width * 3,
            (y * screen.width + 340) * 3);
    }
    return { width: screen.width, height: screen.height, rgb };
}

// Where two screens differ: the number of pixels and the first one; pixels in the rectangle
// `ignore` ({x, y, w, h}) are not compared.
export function compare(a, b, ignore = null) {
    if (a.width !== b.width || a.height !== b.height) {
        const sizes = `size ${a.width}x${a.height} against ${b.width}x${b.height}`;
        return { differing: -1, first: sizes };
    }
    let differing = 0;
    let first = null;
    for (let i = 0; i < a.rgb.length; i += 3) {
        const x = (i / 3) % a.width;
        const y = Math.floor(i / 3 / a.width);
        if (ignore !== null && x >= ignore.x && x < ignore.x + ignore.w && y >= ignore.y &&
            y < ignore.y + ignore.h) {
            continue;
        }
        if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] ||
            a.rgb[i + 2] !== b.rgb[i + 2]) {
            if (first === null) {
                const p = i / 3;
                first = `(${p % a.width}, ${Math.floor(p / a.width)})`;
            }
            ++differing;
        }
    }
    return { differing, first };
}

// The native program's trace when STOP comes while it draws a paced order-15 tree: its lines
// from `stop-key` on (SIGINT is the STOP key headless).
export async function nativeStopTail() {
    const { spawn } = await import('node:child_process');
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'edamaru-web-'));
    try {
        const traceFile = path.join(dir, 'trace');
        const child = spawn(nativeBinary, [], {
            env: { PATH: process.env.PATH, PC98_DISPLAY: 'headless', PC98_LINE_RATE: '2000',
                PC98_TRACE: traceFile },
            stdio: ['pipe', 'ignore', 'ignore'],
        });
        child.stdin.write('15\r');
        await new Promise((resolve) => setTimeout(resolve, 400));
        const ended = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
        child.kill('SIGINT');
        const status = await ended;
        child.stdin.destroy();
        const trace = fs.readFileSync(traceFile, 'utf8').split('\n').filter((l) => l !== '');
        return { status, tail: trace.slice(trace.indexOf('stop-key')) };
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

// The native program's standard error and status with `env` and no keys.
export function nativeErrors(env) {
    const r = spawnSync(nativeBinary, [], {
        input: '',
        env: { PATH: process.env.PATH, PC98_DISPLAY: 'headless', ...env },
        timeout: 20000,
    });
    return { status: r.status, err: r.stderr.toString('utf8') };
}
