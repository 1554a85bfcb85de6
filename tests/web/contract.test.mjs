// The backend contract (tests/contract) on the browser backend, in a page
// beside the real whiteout-page.js: built by scripts/build-web.sh --tests
// into build/web-contract (WHITEOUT_WEB_CONTRACT_DIR names another).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { serve, launch } from './lib.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const contractDir = process.env.WHITEOUT_WEB_CONTRACT_DIR ?? path.join(here, '..', '..', 'build', 'web-contract');

test('the browser backend keeps the backend contract', async t => {
    const server = await serve(contractDir);
    t.after(() => server.close());
    const browser = await launch();
    t.after(() => browser.close());
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', error => errors.push(error.message));
    await page.goto(`http://127.0.0.1:${server.address().port}/contract.html`);
    await page.waitForFunction(() => window.contractExit !== null, null, { timeout: 300_000 });
    const { code, output } = await page.evaluate(() => ({ code: window.contractExit, output: window.contractOutput }));
    assert.equal(code, 0, output.join('\n'));
    assert.deepEqual(errors, []);
});
