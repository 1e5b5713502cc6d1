// The docs' pictures of the page, made by the tests' browser (headless Chromium): a laptop
// (1366 x 768) and a phone held upright (390 x 844 at 3x, touched once, so that its soft keys
// show), each with an order-12 tree at the question.
// Usage: node tests/web/screenshot.mjs [LAPTOP.png] [PHONE.png] [ORDER]
import * as h from './harness.mjs';

const laptopOut = process.argv[2] || 'docs/web.png';
const phoneOut = process.argv[3] || 'docs/web-phone.png';
const order = process.argv[4] || '12';
const server = await h.serve();
const browser = await h.launch();
try {
    const shots = [
        [laptopOut, { viewport: { width: 1366, height: 768 } }],
        [phoneOut, { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true,
            isMobile: true }],
    ];
    for (const [out, options] of shots) {
        const page = await h.open(browser, server, '', options);
        await h.waitForWaits(page, 1);
        if (options.hasTouch) {
            await page.tap('#screen', { force: true });
        }
        for (const k of order) {
            await page.keyboard.press(k);
        }
        await page.keyboard.press('Enter');
        await h.waitForWaits(page, 2, 60000);
        await page.evaluate(() => document.activeElement.blur());
        await page.screenshot({ path: out });
        console.log(`screenshot: ${out}`);
        await page.context().close();
    }
} finally {
    await browser.close();
    await server.close();
}
