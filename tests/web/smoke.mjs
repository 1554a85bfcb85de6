// The least the browser tests need from a machine: the locked browser driver,
// run by this Node.js, opens a page in Debian's Chromium and reads its title.
//
//   tests/web/run.sh --smoke
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { serve, launch } from './lib.mjs';

const Title = 'whiteout smoke';
const dir = await mkdtemp(path.join(os.tmpdir(), 'whiteout-smoke-'));
const server = await serve(dir);
let browser;
try {
    await writeFile(path.join(dir, 'index.html'), `<!doctype html><title>${Title}</title>`);
    browser = await launch();
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    const title = await page.title();
    if (title !== Title)
        throw new Error(`the page's title reads "${title}", not "${Title}"`);
    console.log(`ok   smoke: Node.js ${process.version} drove Chromium ${browser.version()} to a page titled "${title}"`);
} finally {
    await browser?.close();
    server.close();
    await rm(dir, { recursive: true, force: true });
}
