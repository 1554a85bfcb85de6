// What the browser tests share: a static server on 127.0.0.1 and Debian's
// Chromium, headless, with a fresh profile.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { chromium } from 'playwright-core';

const Types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Serves dir; paths in `missing` answer 404, paths in `held` only once
// their promise resolves (never, for a stalled request). `sent` counts the
// bytes of everything served.
export function serve(dir, missing = new Set(), held = new Map()) {
    const server = createServer(async (request, response) => {
        let file = decodeURIComponent(new URL(request.url, 'http://x').pathname);
        if (file.endsWith('/'))
            file += 'index.html';
        await held.get(file);
        try {
            if (missing.has(file) || file.includes('..'))
                throw new Error('missing');
            const body = await readFile(path.join(dir, file));
            response.writeHead(200, { 'Content-Type': Types[path.extname(file)] ?? 'application/octet-stream' });
            response.end(body);
            server.sent += body.length;
        } catch {
            response.writeHead(404);
            response.end();
        }
    });
    server.sent = 0;
    return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Switches Playwright adds that no visitor's browser has: without them the
// back/forward cache, background throttling and audio are as a visitor's.
const TestOnlySwitches = ['--disable-back-forward-cache', '--disable-background-timer-throttling',
    '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows', '--mute-audio'];

// A screen's device pixel ratio is the browser's own with `screenScale`:
// emulating one alone lays pages out in whole CSS pixels, as no screen does.
export function launch({ asVisitors = false, screenScale } = {}) {
    return chromium.launch({
        executablePath: '/usr/bin/chromium',
        headless: true,
        args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
            '--disable-sync', '--no-first-run', ...(screenScale ? [`--force-device-scale-factor=${screenScale}`] : [])],
        ignoreDefaultArgs: asVisitors ? TestOnlySwitches : [],
    });
}

// An init script for pages under test or measure: counts the frames put on
// the canvas and notes when the first was shown (page time), and taps the
// audio graph for the loudest sample that reaches the speakers and the time
// the first audible one did.
export function watchFramesAndSound() {
    window.loudest = 0;
    window.soundMs = null;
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
                for (const sample of samples) {
                    window.loudest = Math.max(window.loudest, Math.abs(sample));
                    if (Math.abs(sample) > 0.001)
                        window.soundMs ??= performance.now();
                }
            }, 10);
        }
        return connect.call(this, target, ...rest);
    };
}
