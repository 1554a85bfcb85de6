// The web page end to end in headless Chromium: the picture with its
// shimmering border, the title ticking after a click, the tune sounding, the
// error box for a missing picture, and nothing fetched from anywhere but the
// page's own server; and the page as visitors meet it: requests that stall,
// the back button, phones and scaled screens, the keyboard, and the single
// file opened from disk.
//
//   tests/web/run.sh      (after scripts/build-web.sh --tests)
// WHITEOUT_WEB_DIR names another build of the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { copyFile, mkdtemp, readFile, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { serve, launch, watchFramesAndSound } from './lib.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const pageDir = process.env.WHITEOUT_WEB_DIR ?? path.join(here, '..', '..', 'build', 'web');
const Size = 320;
const TickMs = 2300;
// How long the page waits for a request that brings nothing (whiteout-page.js).
const StallMs = 5000;

let browser;
// Chromium without the switches Playwright adds for tests.
let visitors;
before(async () => { [browser, visitors] = await Promise.all([launch(), launch({ asVisitors: true })]); });
after(async () => await Promise.all([browser?.close(), visitors?.close()]));

const never = new Promise(() => {});

// Opens the page on a fresh server and profile; every request that leaves
// 127.0.0.1 is refused and kept in `foreign`, and the paths of requests that
// failed (the page gave them up) in `failed`. A tap on the audio graph keeps
// the loudest sample that reaches the speakers, and the synthesizer is kept
// in window.synth. `url` opens another address than the server's page.
async function open(t, { missing, held, options = {}, on = browser, url, init } = {}) {
    const server = await serve(pageDir, missing, held);
    t.after(() => {
        server.close();
        server.closeAllConnections();
    });
    const context = await on.newContext(options);
    t.after(() => context.close());
    const foreign = [];
    const requests = [];
    const failed = [];
    await context.route('**/*', route => {
        const url = new URL(route.request().url());
        if (url.protocol === 'data:' || url.protocol === 'file:' || url.hostname === '127.0.0.1')
            return route.continue();
        foreign.push(url.href);
        return route.abort();
    });
    await context.addInitScript(watchFramesAndSound);
    await context.addInitScript(() => {
        // js-synthesizer, whichever way it plays, as soon as it is made.
        let synthesizer;
        Object.defineProperty(window, 'JSSynth', {
            configurable: true,
            get: () => synthesizer,
            set: value => {
                synthesizer = value;
                for (const kind of [value.Synthesizer, value.AudioWorkletNodeSynthesizer]) {
                    const init = kind.prototype.init;
                    kind.prototype.init = function (...args) {
                        window.synth = this;
                        return init.apply(this, args);
                    };
                }
            },
        });
        addEventListener('pageshow', event => {
            if (event.persisted)
                sessionStorage.setItem('restored', 'yes');
        });
    });
    if (init)
        await context.addInitScript(init);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', error => errors.push(error.message));
    page.on('request', request => requests.push(request.url()));
    page.on('requestfailed', request => failed.push(decodeURIComponent(new URL(request.url()).pathname)));
    const base = `http://127.0.0.1:${server.address().port}/`;
    await page.goto(url ?? base);
    return { page, foreign, errors, server, requests, failed, base };
}

// The canvas's pixels, and how many frames had been shown when they were read.
const canvasPixels = page => page.evaluate(() => {
    const canvas = document.getElementById('whiteout');
    const pixels = Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
    return { pixels, shown: window.shownFrames };
});

// A noise pass puts the border's four strips on the canvas, one every 60 ms:
// this many frames are about four passes, a quarter of a second.
const ShimmerFrames = 16;

const isEdge = (x, y) => x === 0 || y === 0 || x === Size - 1 || y === Size - 1;

// Two looks at the canvas a few noise passes apart: only the one-pixel edge
// changes, and stays pale. Returns the inside, which must hold a picture.
async function checkShimmer(page) {
    // The first frame shows the picture whole; the border's noise follows.
    await page.waitForFunction(() => !document.getElementById('whiteout').hidden && window.shownFrames > 2);
    const { pixels: first, shown } = await canvasPixels(page);
    await page.waitForFunction(enough => window.shownFrames >= enough, shown + ShimmerFrames);
    const { pixels: second } = await canvasPixels(page);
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
    // Until the title has filled on two ticks and changed on the third or a
    // later one: the ticks below are checked over three of them at least. A
    // tick may leave the title empty, so this may take a few more.
    await page.waitForFunction(tickMs => {
        const tickOf = ms => Math.round(ms / tickMs);
        const filled = new Set(window.titles.filter(([, text]) => text !== '').map(([ms]) => tickOf(ms)));
        return filled.size >= 2 && window.titles.some(([ms]) => tickOf(ms) >= 3);
    }, TickMs, { timeout: 12 * TickMs });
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
    assert.equal(await page.evaluate(() => window.synth?.constructor === window.JSSynth.AudioWorkletNodeSynthesizer),
        true, 'the tune does not play in an audio worklet');
    // Everything is loaded once the tune plays: the whole page fits its budget.
    const pageBytes = server.sent - testBytes;
    console.log(`the page transferred ${pageBytes} bytes`);
    assert.ok(pageBytes <= 8_000_000, `the page transferred ${pageBytes} bytes`);
    assert.deepEqual(foreign, []);
    assert.deepEqual(errors, []);
});

test('a missing picture gives the error box first, then the built-in picture', async t => {
    const { page, foreign, errors } = await open(t, { missing: new Set(['/[]/sketch5421365.jpg']) });
    const box = page.locator('dialog[open]');
    await box.waitFor();
    assert.match(await box.textContent(), /whiteout/);
    const text = await box.textContent();
    assert.ok(text.includes('ファイル []\\sketch5421365.jpg は開けません.'), text);
    // Named by its caption, for a screen reader; OK has the focus.
    const caption = await box.locator('h1').textContent();
    assert.equal(await page.getByRole('dialog', { name: caption, exact: true }).count(), 1);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'OK');
    // The program waits in the box until OK, however long it stays up,
    // while its timers go on drawing the border: the picture stays hidden
    // over some eight noise passes drawn behind the box.
    const hidden = () => page.evaluate(() => document.getElementById('whiteout').hidden);
    assert.ok(await hidden(), 'the picture came before the box');
    const framesBefore = await page.evaluate(() => window.frames);
    await page.waitForFunction(enough => window.frames >= enough, framesBefore + 2 * ShimmerFrames, { timeout: 10_000 })
        .catch(() => assert.fail('the timers stopped while the box was up'));
    assert.ok(await hidden(), 'the picture came while the box was up');
    await box.getByRole('button', { name: 'OK' }).click();
    const inside = await checkShimmer(page);
    if (demoInside)
        assert.ok(!sameInside(inside, demoInside), 'the demo picture shows although it is missing');
    assert.deepEqual(foreign, []);
    assert.deepEqual(errors, []);
});

test('without the tune the piece runs on in silence', async t => {
    const { page, foreign, errors } = await open(t, { missing: new Set(['/[]/;;;;;.mid']) });
    await checkShimmer(page);
    await page.click('#whiteout', { position: { x: 160, y: 160 } });
    // The ticks go on: the title fills within a few of them.
    await page.waitForFunction(() => document.querySelector('title').textContent !== '', null,
        { timeout: 6 * TickMs });
    assert.equal(await page.evaluate(() => window.loudest), 0);
    assert.deepEqual(foreign, []);
    assert.deepEqual(errors, []);
});

// Waits for the title to fill: the first tick after a click.
const ticksStarted = page => page.waitForFunction(() => document.querySelector('title').textContent !== '', null,
    { timeout: 3 * TickMs });

test('requests that stall or fail hold nothing up: no picture gives the box, no tune or SoundFont silence', async t => {
    const cases = [
        { name: 'stalled picture', held: new Map([['/[]/sketch5421365.jpg', never]]), box: true },
        { name: 'stalled tune', held: new Map([['/[]/;;;;;.mid', never]]) },
        { name: 'stalled SoundFont', held: new Map([['/TimGM6mb.sf2', never]]) },
        { name: 'missing SoundFont', missing: new Set(['/TimGM6mb.sf2']) },
        { name: 'stalled synthesizer', held: new Map([['/libfluidsynth-2.4.6.js', never]]) },
    ];
    for (const { name, held, missing, box } of cases) {
        await t.test(name, async t => {
            const started = Date.now();
            const { page, errors, failed } = await open(t, { held, missing, on: visitors });
            if (box) {
                const dialog = page.locator('dialog[open]');
                await dialog.waitFor({ timeout: StallMs + 3000 });
                assert.ok(Date.now() - started < StallMs + 3000, `the box came after ${Date.now() - started} ms`);
                await dialog.getByRole('button', { name: 'OK' }).click();
            }
            await checkShimmer(page);
            await page.click('#whiteout', { position: { x: 160, y: 160 } });
            await ticksStarted(page);
            // The page gives a held request up once it has brought nothing
            // for StallMs, which shows as the request failing; the silence
            // is checked from the click until then.
            const pending = () => [...(held?.keys() ?? [])].filter(where => !failed.includes(where));
            for (const giveUpBy = Date.now() + StallMs + 5000; pending().length > 0 && Date.now() < giveUpBy;)
                await new Promise(resolve => setTimeout(resolve, 50));
            assert.deepEqual(pending(), [], 'held requests were not given up');
            if (!box)
                assert.ok(await page.evaluate(() => window.loudest) < 0.001, 'the piece was not silent');
            assert.deepEqual(errors, []);
        });
    }
});

test('back to the page from the back/forward cache, the piece is alive again', async t => {
    const { page, errors, base } = await open(t, { on: visitors });
    await checkShimmer(page);
    await page.click('#whiteout', { position: { x: 160, y: 160 } });
    await ticksStarted(page);
    await page.goto('data:text/html,<p>elsewhere</p>');
    await page.goBack();
    assert.equal(await page.evaluate(() => sessionStorage.getItem('restored')), 'yes',
        'the page did not come from the back/forward cache');
    await checkShimmer(page);
    assert.equal(await page.evaluate(() => document.querySelector('title').textContent), '');
    await page.click('#whiteout', { position: { x: 160, y: 160 } });
    await ticksStarted(page);
    await page.waitForFunction(() => window.loudest > 0.001, null, { timeout: 10_000 });
    assert.deepEqual(errors, []);
});

test('a tap, Enter or Space on the focused picture starts the piece like a click', async t => {
    const cases = [
        { name: 'tap', options: { hasTouch: true, isMobile: true }, start: page => page.tap('#whiteout') },
        { name: 'Enter', start: async page => { await page.keyboard.press('Tab'); await page.keyboard.press('Enter'); } },
        { name: 'Space', start: async page => { await page.keyboard.press('Tab'); await page.keyboard.press(' '); } },
    ];
    for (const { name, options, start } of cases) {
        await t.test(name, async t => {
            const { page, errors } = await open(t, { options });
            await checkShimmer(page);
            const picture = page.getByRole('img', { name: /whiteout/ });
            assert.equal(await picture.count(), 1, 'the picture has no text alternative');
            await start(page);
            await ticksStarted(page);
            assert.deepEqual(errors, []);
        });
    }
});

// Screens: each canvas pixel must be shown as k × k device pixels of its own
// colour, k the whole number nearest the pixel ratio that fits the viewport.
test('on phones and scaled screens each pixel is a whole number of device pixels, never blended', async t => {
    const cases = [
        { ratio: 1, viewport: { width: 800, height: 600 }, k: 1 },
        { ratio: 1.25, viewport: { width: 800, height: 600 }, k: 1 },
        { ratio: 1.5, viewport: { width: 800, height: 600 }, k: 2 },
        { ratio: 2, viewport: { width: 800, height: 600 }, k: 2 },
        { ratio: 2.625, viewport: { width: 412, height: 915 }, k: 3, phone: true },
        { ratio: 3, viewport: { width: 360, height: 740 }, k: 3, phone: true },
        { ratio: 2, viewport: { width: 500, height: 300 }, k: 1 },
    ];
    for (const { ratio, viewport, k, phone } of cases) {
        await t.test(`devicePixelRatio ${ratio}, ${viewport.width}×${viewport.height}${phone ? ', phone' : ''}`, async t => {
            const screen = await launch({ screenScale: ratio });
            t.after(() => screen.close());
            const options = { viewport, deviceScaleFactor: ratio, isMobile: !!phone, hasTouch: !!phone };
            const { page, errors } = await open(t, { options, on: screen });
            await checkShimmer(page);
            const shot = (await page.screenshot({ scale: 'device' })).toString('base64');
            const found = await page.evaluate(async ({ shot, k }) => {
                const canvas = document.getElementById('whiteout');
                const box = canvas.getBoundingClientRect();
                const ratio = devicePixelRatio;
                const own = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
                const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${shot}`)).blob());
                const screen = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
                screen.drawImage(bitmap, 0, 0);
                const shown = screen.getImageData(0, 0, bitmap.width, bitmap.height);
                const at = (x, y) => (y * shown.width + x) * 4;
                let wrong = null;
                // The edge shimmers between the two looks; the inside is still.
                for (let y = 1; y < canvas.height - 1 && !wrong; ++y) {
                    for (let x = 1; x < canvas.width - 1 && !wrong; ++x) {
                        const i = (y * canvas.width + x) * 4;
                        for (let dy = 0; dy < k; ++dy) {
                            for (let dx = 0; dx < k; ++dx) {
                                const j = at(x * k + dx, y * k + dy);
                                if ([0, 1, 2].some(c => Math.abs(shown.data[j + c] - own[i + c]) > 1))
                                    wrong = `canvas pixel (${x},${y}) is ${[...own.slice(i, i + 3)]}, shown as ${[...shown.data.slice(j, j + 3)]} at device pixel (${x * k + dx},${y * k + dy})`;
                            }
                        }
                    }
                }
                // Beyond the canvas the page is plain white.
                const right = at(canvas.width * k, 100 * k);
                const beyond = [...shown.data.slice(right, right + 3)];
                return {
                    wrong, beyond, left: box.left * ratio, top: box.top * ratio, width: box.width * ratio,
                    height: box.height * ratio, screen: [shown.width, shown.height],
                    scrolls: document.documentElement.scrollWidth > innerWidth || document.documentElement.scrollHeight > innerHeight,
                };
            }, { shot, k });
            assert.equal(found.wrong, null);
            assert.deepEqual(found.beyond, [255, 255, 255], 'the canvas is shown wider than k × its size');
            assert.equal(found.left, 0);
            assert.equal(found.top, 0);
            assert.ok(Math.abs(found.width - Size * k) < 0.5 && Math.abs(found.height - Size * k) < 0.5,
                `shown ${found.width}×${found.height} device pixels`);
            assert.ok(found.width <= found.screen[0] && found.height <= found.screen[1], 'the canvas is not inside the viewport');
            assert.ok(!found.scrolls, 'the page scrolls');
            assert.deepEqual(errors, []);
        });
    }
});

// The tune's tick after `ms` of playing, from its one tempo.
async function tuneTickAt(ms) {
    const tune = await readFile(path.join(pageDir, '[]', ';;;;;.mid'));
    const division = tune.readUInt16BE(12);
    const tempos = [];
    for (let i = tune.indexOf(Buffer.from([0xff, 0x51, 0x03])); i >= 0; i = tune.indexOf(Buffer.from([0xff, 0x51, 0x03]), i + 1))
        tempos.push(tune.readUIntBE(i + 3, 3));
    assert.equal(tempos.length, 1, 'the demo tune changes its tempo: this check needs its tempo map');
    return ms * 1000 / tempos[0] * division;
}

test('a SoundFont that comes after the click still puts the tune where it would be', async t => {
    const LateMs = 2000;
    let release;
    const font = new Promise(resolve => { release = resolve; });
    const { page, errors } = await open(t, { held: new Map([['/TimGM6mb.sf2', font]]) });
    // The SoundFont is asked for once the picture shows; the click comes at
    // once, so that it is held for less than the page waits for it.
    await page.waitForFunction(() => window.shownFrames > 0);
    await page.click('#whiteout', { position: { x: 160, y: 160 } });
    const clicked = await page.evaluate(() => performance.now());
    // Time is what is tested: the SoundFont comes LateMs after the click.
    await page.waitForTimeout(LateMs);
    release();
    // It sounds at once, with the notes held at that point, not only from
    // the next note on.
    await page.waitForFunction(() => window.loudest > 0.001, null, { timeout: 6000 });
    const { tick, at } = await page.evaluate(async () => {
        const tick = await window.synth.retrievePlayerCurrentTick();
        return { tick, at: performance.now() };
    });
    const expected = await tuneTickAt(at - clicked);
    const slack = await tuneTickAt(500);
    assert.ok(Math.abs(tick - expected) < slack,
        `the tune is at tick ${tick}, ${Math.round(at - clicked)} ms after the click, where it should be near ${Math.round(expected)}`);
    assert.deepEqual(errors, []);
});

test('the single file opened from disk plays with no request at all; the served page from disk says to serve it', async t => {
    const folder = await mkdtemp(path.join(os.tmpdir(), 'whiteout-'));
    t.after(() => rm(folder, { recursive: true, force: true }));
    await copyFile(path.join(pageDir, 'whiteout.html'), path.join(folder, 'whiteout.html'));
    const single = pathToFileURL(path.join(folder, 'whiteout.html')).href;
    const { page, errors, requests } = await open(t, { url: single });
    await checkShimmer(page);
    await page.click('#whiteout', { position: { x: 160, y: 160 } });
    await ticksStarted(page);
    await page.waitForFunction(() => window.loudest > 0.001, null, { timeout: 10_000 });
    assert.deepEqual(requests, [single]);
    assert.deepEqual(errors, []);

    const served = await open(t, { url: pathToFileURL(path.join(pageDir, 'index.html')).href });
    const note = served.page.locator('p.note');
    await note.waitFor();
    assert.match(await note.textContent(), /whiteout\.html/);
    assert.deepEqual(served.errors, []);
});

test('without audio worklets the tune plays on the page itself', async t => {
    const { page, errors } = await open(t, { init: () => { delete BaseAudioContext.prototype.audioWorklet; } });
    await checkShimmer(page);
    await page.click('#whiteout', { position: { x: 160, y: 160 } });
    await page.waitForFunction(() => window.loudest > 0.001, null, { timeout: 10_000 });
    assert.equal(await page.evaluate(() => window.synth?.constructor === window.JSSynth.Synthesizer), true);
    assert.deepEqual(errors, []);
});
