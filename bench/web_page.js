// kelvorn.html in headless Chromium beside the native kelvorn, on the
// example sheet: for the page, the time from opening it (from disk) until
// it is ready, and from handing it the example until the dump is ready to
// save (the check, the conversion and the overview, as the page runs them);
// for kelvorn, the whole conversion. Each the median of several runs, in a
// fresh tab and a fresh process.
//
// Usage: node bench/web_page.js [BUILD_DIR] [RUNS]
// puppeteer-core is taken from BUILD_DIR/web-test/node_modules (.ci/run puts
// it there); Chromium from KELVORN_CHROMIUM or /usr/bin/chromium.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const build = path.resolve(process.argv[2] || 'build');
const runs = Number(process.argv[3] || 7);
const source = path.resolve(__dirname, '..');
const example = path.join(source, 'examples/presets.csv');
const puppeteer = require(path.join(build, 'web-test/node_modules/puppeteer-core'));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => value.toFixed(1) + ' ms';

async function pageTimes() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvorn-bench-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.KELVORN_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: work,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const times = { ready: [], dump: [] };
  try {
    for (let i = 0; i < runs; i++) {
      const page = await browser.newPage();
      const opened = performance.now();
      await page.goto('file://' + path.join(build, 'kelvorn.html'));
      await page.waitForSelector('html[data-ready=true]');
      const ready = performance.now();
      const input = await page.$('#main-file');
      await input.uploadFile(example);
      await page.waitForSelector('#actions a[download="presets.syx"]');
      const dump = performance.now();
      times.ready.push(ready - opened);
      times.dump.push(dump - ready);
      await page.close();
    }
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  return times;
}

function nativeTimes() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvorn-bench-'));
  const times = [];
  try {
    for (let i = 0; i < runs; i++) {
      const start = performance.now();
      const run = spawnSync(path.join(build, 'kelvorn'), [example, path.join(work, 'presets.syx')], { input: '' });
      times.push(performance.now() - start);
      if (run.status !== 0) throw new Error('kelvorn failed: ' + run.stdout);
      fs.rmSync(path.join(work, 'presets.syx'));
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  return times;
}

(async () => {
  const page = await pageTimes();
  const native = nativeTimes();
  const size = fs.statSync(path.join(build, 'kelvorn.html')).size;
  console.log('kelvorn.html: ' + (size / 1024).toFixed(0) + ' KiB; median of ' + runs + ' runs');
  console.log('  page opened from disk until ready:        ' + ms(median(page.ready)));
  console.log('  example handed to the page until its dump: ' + ms(median(page.dump)));
  console.log('  together:                                  ' + ms(median(page.ready.map((r, i) => r + page.dump[i]))));
  console.log('native kelvorn, the whole run:              ' + ms(median(native)));
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
