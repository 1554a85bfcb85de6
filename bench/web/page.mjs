// Figures for the web page as visitors meet it: bytes transferred before the
// first frame and in all, and the time to the first frame, for the served
// page and the single file; click-to-sound (the click 1 s after the first
// frame), also on a 10 Mbit/s link; and the
// renderer's CPU while the picture shimmers, beside a bare page that puts
// four 1-pixel strips every 60 ms.
//
//   node bench/web/page.mjs     (after scripts/build-web.sh and tests/web's npm ci)
// WHITEOUT_WEB_DIR names another build of the page.
import { fileURLToPath, pathToFileURL } from 'node:url';
import { stat, writeFile, mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { serve, launch, watchFramesAndSound } from '../../tests/web/lib.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const pageDir = process.env.WHITEOUT_WEB_DIR ?? path.join(here, '..', '..', 'build', 'web');
const CpuSeconds = 10;
const ClickAfterMs = 1000;

async function firstFrame(browser, url, server, link) {
    const context = await browser.newContext();
    const page = await context.newPage();
    if (link) {
        const cdp = await context.newCDPSession(page);
        await cdp.send('Network.enable');
        await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 20, ...link });
    }
    await page.addInitScript(watchFramesAndSound);
    await page.goto(url, { waitUntil: 'commit' });
    await page.waitForFunction(() => window.firstFrameMs !== null, null, { timeout: 120_000, polling: 10 });
    const frameMs = await page.evaluate(() => window.firstFrameMs);
    // What had come in when the first frame showed, by the page's own timings.
    const sentAtFrame = server && await page.evaluate(() => [...performance.getEntriesByType('navigation'),
        ...performance.getEntriesByType('resource')]
        .filter(entry => entry.responseEnd <= window.firstFrameMs)
        .reduce((sum, entry) => sum + entry.encodedBodySize, 0));
    return { context, page, frameMs, sentAtFrame };
}

async function cpuSeconds(page) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const taskSeconds = async () => (await cdp.send('Performance.getMetrics')).metrics
        .find(metric => metric.name === 'TaskDuration').value;
    // Start-up work settles first.
    await page.waitForTimeout(3000);
    const before = await taskSeconds();
    await page.waitForTimeout(CpuSeconds * 1000);
    return (await taskSeconds()) - before;
}

const BarePage = `<!DOCTYPE html><canvas width="320" height="320"></canvas><script>
const context = document.querySelector('canvas').getContext('2d');
const strips = [[320, 1, 0, 0], [320, 1, 0, 319], [1, 320, 0, 0], [1, 320, 319, 0]];
setInterval(() => {
    for (const [width, height, x, y] of strips) {
        const image = context.createImageData(width, height);
        for (let i = 0; i < image.data.length; ++i)
            image.data[i] = 208 + Math.floor(Math.random() * 47);
        context.putImageData(image, x, y);
    }
}, 60);
</script>`;

const browser = await launch();
const served = await serve(pageDir);
const base = `http://127.0.0.1:${served.address().port}/`;
const kb = bytes => `${(bytes / 1024).toFixed(0)} KB`;

// The served page over loopback.
{
    served.sent = 0;
    const { context, page, frameMs, sentAtFrame } = await firstFrame(browser, base, served);
    // A visitor clicks a moment after the picture shows.
    await page.waitForTimeout(ClickAfterMs);
    const clicked = await page.evaluate(() => performance.now());
    await page.click('#whiteout', { position: { x: 160, y: 160 } });
    await page.waitForFunction(() => window.soundMs !== null, null, { timeout: 60_000 });
    const soundMs = await page.evaluate(() => window.soundMs);
    console.log(`served page:  first frame ${frameMs.toFixed(0)} ms, ${kb(sentAtFrame)} before it, ${kb(served.sent)} in all; ` +
        `sound ${(soundMs - clicked).toFixed(0)} ms after the click`);
    const cpu = await cpuSeconds(page);
    console.log(`CPU while shimmering (the piece playing):   ${(cpu / CpuSeconds * 100).toFixed(1)} % of a core`);
    await context.close();
}
{
    const { context, page } = await firstFrame(browser, base, served);
    const cpu = await cpuSeconds(page);
    console.log(`CPU while shimmering (before the click):    ${(cpu / CpuSeconds * 100).toFixed(1)} % of a core`);
    await context.close();
}
{
    const folder = await mkdtemp(path.join(os.tmpdir(), 'whiteout-bench-'));
    await writeFile(path.join(folder, 'bare.html'), BarePage);
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(pathToFileURL(path.join(folder, 'bare.html')).href);
    const cpu = await cpuSeconds(page);
    console.log(`CPU of a bare page with four 1-px strips:   ${(cpu / CpuSeconds * 100).toFixed(1)} % of a core`);
    await context.close();
    await rm(folder, { recursive: true });
}

// The single file, from disk: all of it is read before the first frame.
{
    const single = path.join(pageDir, 'whiteout.html');
    const { context, page, frameMs } = await firstFrame(browser, pathToFileURL(single).href);
    // A visitor clicks a moment after the picture shows.
    await page.waitForTimeout(ClickAfterMs);
    const clicked = await page.evaluate(() => performance.now());
    await page.click('#whiteout', { position: { x: 160, y: 160 } });
    await page.waitForFunction(() => window.soundMs !== null, null, { timeout: 60_000 });
    const soundMs = await page.evaluate(() => window.soundMs);
    console.log(`single file:  first frame ${frameMs.toFixed(0)} ms, ${kb((await stat(single)).size)} read, no request; ` +
        `sound ${(soundMs - clicked).toFixed(0)} ms after the click`);
    await context.close();
}

// Click-to-sound on a 10 Mbit/s link.
{
    const link = { downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 };
    const { context, page, frameMs } = await firstFrame(browser, base, null, link);
    // A visitor clicks a moment after the picture shows.
    await page.waitForTimeout(ClickAfterMs);
    const clicked = await page.evaluate(() => performance.now());
    await page.click('#whiteout', { position: { x: 160, y: 160 } });
    await page.waitForFunction(() => window.soundMs !== null, null, { timeout: 120_000 });
    const soundMs = await page.evaluate(() => window.soundMs);
    console.log(`10 Mbit/s:    first frame ${frameMs.toFixed(0)} ms; ` +
        `sound ${(soundMs - clicked).toFixed(0)} ms after the click`);
    await context.close();
}

served.close();
await browser.close();
