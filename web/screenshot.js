// The README's pictures of the page: kelvorn.html in headless Chromium with
// the example sheet open, as a person sees it in a window 1280 pixels wide,
// and a preset being edited, one of its values refused.
//
// Usage: node web/screenshot.js [BUILD_DIR] [OUT.png] [EDIT.png]
//   (default: build, doc/web-page.png, doc/web-edit.png)
// puppeteer-core is taken from BUILD_DIR/web-test/node_modules (.ci/run puts
// it there); Chromium from KELVORN_CHROMIUM or /usr/bin/chromium.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const source = path.resolve(__dirname, '..');
const build = path.resolve(process.argv[2] || path.join(source, 'build'));
const out = path.resolve(process.argv[3] || path.join(source, 'doc/web-page.png'));
const editOut = path.resolve(process.argv[4] || path.join(source, 'doc/web-edit.png'));
const puppeteer = require(path.join(build, 'web-test/node_modules/puppeteer-core'));

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvorn-shot-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.KELVORN_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--hide-scrollbars'],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    await page.goto('file://' + path.join(build, 'kelvorn.html'));
    await page.waitForSelector('html[data-ready=true]');
    const input = await page.$('#main-file');
    await input.uploadFile(path.join(source, 'examples/presets.csv'));
    await page.waitForSelector('#actions a[download="presets.syx"]');
    // From the page's top: what it is and how to open a file, then the sheet.
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: out });
    // Bank 2, preset 1 chosen, its PC1 changed to 129: refused at its field.
    await page.click('#box-2-0');
    await page.waitForSelector('#field-22-2');
    await page.$eval('#field-22-2', (field) => {
      field.value = '129';
      field.dispatchEvent(new Event('change'));
    });
    await page.waitForSelector('#field-22-2[aria-invalid=true]');
    await page.evaluate(() => document.querySelector('#box-1-0').scrollIntoView({ block: 'start' }));
    await page.screenshot({ path: editOut });
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
