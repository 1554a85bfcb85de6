// The web page end to end in headless Chromium: the picture with its
// shimmering border, the title ticking after a click, the tune sounding, the
// error box for a missing picture, and nothing fetched from anywhere but the
// page's own server.
//
//   tests/web/run.sh      (after scripts/build-web.sh --tests)
// WHITEOUT_WEB_DIR names another build of the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { serve, launch } from './lib.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const pageDir = process.env.WHITEOUT_WEB_DIR ?? path.join(here, '..', '..', 'build', 'web');
const Size = 320;
const TickMs = 2300;

let browser;
before(async () => { browser = await launch(); });
after(async () => await browser?.close());

// Opens the page on a fresh server and profile; every request that leaves
// 127.0.0.1 is refused and kept in `foreign`. A tap on the audio graph keeps
// the loudest sample that reaches the speakers.
async function open(t, missing) {
    const server = await serve(pageDir, missing);
    t.after(() => server.close());
    const context = await browser.newContext();
    t.after(() => context.close());
    const foreign = [];
    await context.route('**/*', route => {
        const url = new URL(route.request().url());
        if (url.protocol === 'data:' || url.hostname === '127.0.0.1')
            return route.continue();
        foreign.push(url.href);
        return route.abort();
    });
    await context.addInitScript(() => {
        window.loudest = 0;
        window.firstFrameMs = null;
        window.frames = 0;
        window.shownFrames = 0;
        const put = CanvasRenderingContext2D.prototype.putImageData;
        CanvasRenderingContext2D.prototype.putImageData = function (...args) {
            if (!this.canvas.hidden) {
                window.firstFrameMs ??= performance.now();
                ++window.shownFrames;
            }
            ++window.frames;
            return put.apply(this, args);
        };
        const connect = AudioNode.prototype.connect;
        AudioNode.prototype.connect = function (target, ...rest) {
            if (target instanceof AudioDestinationNode) {
                const tap = this.context.createAnalyser();
                connect.call(this, tap);
                const samples = new Float32Array(tap.fftSize);
                setInterval(() => {
                    tap.getFloatTimeDomainData(samples);
                    for (const sample of samples)
                        window.loudest = Math.max(window.loudest, Math.abs(sample));
                }, 20);
            }
            return connect.call(this, target, ...rest);
        };
    });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', error => errors.push(error.message));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    return { page, foreign, errors, server };
}

const canvasPixels = page => page.evaluate(() => {
    const canvas = document.getElementById('whiteout');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
});

const isEdge = (x, y) => x === 0 || y === 0 || x === Size - 1 || y === Size - 1;

// Two looks at the canvas a quarter second apart: only the one-pixel edge
// changes, and stays pale. Returns the inside, which must hold a picture.
async function checkShimmer(page) {
    // The first frame shows the picture whole; the border's noise follows.
    await page.waitForFunction(() => !document.getElementById('whiteout').hidden && window.shownFrames > 2);
    const first = await canvasPixels(page);
    await page.waitForTimeout(250);
    const second = await canvasPixels(page);
    let edgeChanges = 0;
    const inside = [];
    for (let y = 0; y < Size; ++y) {
        for (let x = 0; x < Size; ++x) {
            const i = (y * Size + x) * 4;
            const rgb = [0, 1, 2].map(c => first[i + c]);
            const changed = [0, 1, 2].some(c => first[i + c] !== second[i + c]);
            if (isEdge(x, y)) {
                for (const value of [...rgb, ...[0, 1, 2].map(c => second[i + c])])
                    assert.ok(value >= 208 && value <= 254, `edge pixel (${x},${y}) is ${rgb}, not pale noise`);
                edgeChanges += changed ? 1 : 0;
            } else {
                assert.ok(!changed, `pixel (${x},${y}) inside the border changed`);
                inside.push(...rgb);
            }
        }
    }
    assert.ok(edgeChanges > 100, `only ${edgeChanges} edge pixels shimmered`);
    assert.ok(new Set(inside).size > 50, 'the inside shows no picture');
    return inside;
}

const sameInside = (a, b) => a.length === b.length && a.every((value, i) => value === b[i]);
let demoInside = null;

test('the picture shimmers at its edge, and a click starts the ticks and the tune', async t => {
    const { page, foreign, errors, server } = await open(t);
    demoInside = await checkShimmer(page);
    // The browser's own decoder may round differently from libjpeg, but not
    // by much, and never swaps colours.
    const sentBefore = server.sent;
    const decoded = await page.evaluate(async () => {
        const picture = await createImageBitmap(await (await fetch('%5B%5D/sketch5421365.jpg')).blob());
        const canvas = new OffscreenCanvas(picture.width, picture.height);
        const context = canvas.getContext('2d');
        context.drawImage(picture, 0, 0);
        return Array.from(context.getImageData(0, 0, picture.width, picture.height).data);
    });
    let difference = 0;
    for (let y = 1, at = 0; y < Size - 1; ++y) {
        for (let x = 1; x < Size - 1; ++x)
            for (let c = 0; c < 3; ++c)
                difference += Math.abs(demoInside[at++] - decoded[(y * Size + x) * 4 + c]);
    }
    difference /= demoInside.length;
    const testBytes = server.sent - sentBefore;
    assert.ok(difference < 3, `the picture differs from the demo picture by ${difference} on average`);
    console.log(`first frame shown ${Math.round(await page.evaluate(() => window.firstFrameMs))} ms after the page started`);
    assert.equal(await page.evaluate(() => document.querySelector('title').textContent), '');

    // Every change of the title, timed from the click.
    await page.evaluate(() => {
        window.titles = [];
        const title = document.querySelector('title');
        new MutationObserver(() => window.titles.push([performance.now() - window.clickedAt, title.textContent]))
            .observe(title, { childList: true, characterData: true, subtree: true });
        document.getElementById('whiteout').addEventListener('pointerdown', () => { window.clickedAt = performance.now(); });
    });
    await page.click('#whiteout', { position: { x: 160, y: 160 } });
    await page.waitForTimeout(3 * TickMs + 600);
    const titles = await page.evaluate(() => window.titles);
    const ticks = new Set();
    for (const [ms, text] of titles) {
        const tick = Math.round(ms / TickMs);
        assert.ok(tick >= 1 && Math.abs(ms - tick * TickMs) < 500, `the title changed ${Math.round(ms)} ms after the click`);
        if (text !== '')
            ticks.add(tick);
    }
    assert.ok(ticks.size >= 2, `the title filled on ticks ${[...ticks]} only`);
    assert.ok(await page.evaluate(() => window.loudest) > 0.001, 'no sound reached the speakers');
    // Everything is loaded once the tune plays: the whole page fits its budget.
    const pageBytes = server.sent - testBytes;
    console.log(`the page transferred ${pageBytes} bytes`);
    assert.ok(pageBytes <= 8_000_000, `the page transferred ${pageBytes} bytes`);
    assert.deepEqual(foreign, []);
    assert.deepEqual(errors, []);
});

test('a missing picture gives the error box first, then the built-in picture', async t => {
    const { page, foreign, errors } = await open(t, new Set(['/[]/sketch5421365.jpg']));
    const box = page.locator('dialog[open]');
    await box.waitFor();
    assert.match(await box.textContent(), /whiteout/);
    const text = await box.textContent();
    assert.ok(text.includes('ファイル []\\sketch5421365.jpg は開けません.'), text);
    // The program waits in the box until OK, however long it stays up,
    // while its timers go on drawing the border.
    const hidden = () => page.evaluate(() => document.getElementById('whiteout').hidden);
    const frames = () => page.evaluate(() => window.frames);
    assert.ok(await hidden(), 'the picture came before the box');
    const framesBefore = await frames();
    await page.waitForTimeout(500);
    assert.ok(await hidden(), 'the picture came while the box was up');
    assert.ok(await frames() > framesBefore, 'the timers stopped while the box was up');
    await box.getByRole('button', { name: 'OK' }).click();
    const inside = await checkShimmer(page);
    if (demoInside)
        assert.ok(!sameInside(inside, demoInside), 'the demo picture shows although it is missing');
    assert.deepEqual(foreign, []);
    assert.deepEqual(errors, []);
});

test('without the tune the piece runs on in silence', async t => {
    const { page, foreign, errors } = await open(t, new Set(['/[]/;;;;;.mid']));
    await checkShimmer(page);
    await page.click('#whiteout', { position: { x: 160, y: 160 } });
    // The ticks go on: the title fills within a few of them.
    await page.waitForFunction(() => document.querySelector('title').textContent !== '', null,
        { timeout: 6 * TickMs });
    assert.equal(await page.evaluate(() => window.loudest), 0);
    assert.deepEqual(foreign, []);
    assert.deepEqual(errors, []);
});
