// The README's picture of the page: headless Chromium at 1320 x 900 (the screen at twice its
// size), an order-12 tree at the question. Usage: node tests/web/screenshot.mjs OUT.png [ORDER]
import * as h from './harness.mjs';

const out = process.argv[2] || 'docs/web.png';
const order = process.argv[3] || '12';
const server = await h.serve();
const browser = await h.launch();
try {
    const page = await h.open(browser, server, '', { viewport: { width: 1320, height: 900 } });
    await h.waitForWaits(page, 1);
    for (const k of order) {
        await page.keyboard.press(k);
    }
    await page.keyboard.press('Enter');
    await h.waitForWaits(page, 2);
    await page.screenshot({ path: out });
    console.log(`screenshot: ${out}`);
} finally {
    await browser.close();
    await server.close();
}
