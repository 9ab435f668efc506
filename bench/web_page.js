// kelvorn.html in headless Chromium beside the native kelvorn, on the
// example sheet:
// - the time from opening the page (from disk) until it is ready;
// - opening the example in the loaded page: from the file input's change
//   until the findings and the dump are on the page and laid out (the
//   status, the check's report, the dump's link), until the next frame
//   begins, until the 100 boxes are laid out (the overview comes after
//   them), and until that frame is painted: what the owner sees;
// - editing: 200 values typed into a chosen preset's fields (a program
//   number, a controller's value, the name, and now and then a program
//   number out of range, refused at its field, then set right), each from
//   the field's change until its findings, the status and the new dump are
//   on the page and laid out, until the next frame begins, until that
//   frame is painted, and until the overview, made after the paint, is
//   back;
// - the native kelvorn's whole conversion of the example;
// - from navigation until ready, in fresh tabs: kelvorn.html from disk, the
//   site (BUILD_DIR/site, served on the loopback address by
//   tests/web/static-server.js, stopped by its process id) from its service
//   worker's cache after a first visit, and beside them a blank page from
//   disk until its load event, with the sizes of the file and of the site.
// Each the median: of RUNS fresh tabs for opening, of the 200 edits for
// editing. A bench, not a test: it judges nothing but that each step shows
// what it did.
//
// Usage: node bench/web_page.js [BUILD_DIR] [RUNS] [--profile]
// puppeteer-core is taken from BUILD_DIR/web-test/node_modules (.ci/run puts
// it there); Chromium from KELVORN_CHROMIUM or /usr/bin/chromium. With
// --profile, the functions that took the most of the edits' time.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');

const argv = process.argv.slice(2).filter((a) => a !== '--profile');
const profiling = process.argv.includes('--profile');
const build = path.resolve(argv[0] || 'build');
const runs = Number(argv[1] || 7);
const edits = 200;
const source = path.resolve(__dirname, '..');
const example = path.join(source, 'examples/presets.csv');
const puppeteer = require(path.join(build, 'web-test/node_modules/puppeteer-core'));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => value.toFixed(1) + ' ms';
const spread = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${ms(at(0.5))} (90 % within ${ms(at(0.9))}, slowest ${ms(sorted[sorted.length - 1])})`;
};

async function withBrowser(body) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvorn-bench-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.KELVORN_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: work,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  try {
    return await body(browser);
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// In the page: from the main file input's change until the dump's link is
// on the page (its task done), laid out, and the next frame begun.
function watchOpening() {
  window.__opening = new Promise((resolve) => {
    let start = 0;
    document.getElementById('main-file').addEventListener('change', () => (start = performance.now()), true);
    let times = null;
    const seen = new MutationObserver(() => {
      if (!start) return;
      if (!times) {
        if (!document.querySelector('#actions a[download="presets.syx"]')) return;
        const shown = performance.now();
        void document.body.offsetHeight;
        const laidOut = performance.now();
        times = { shown: shown - start, laidOut: laidOut - start };
        requestAnimationFrame(() => (times.drawn = performance.now() - start));
      }
      // The boxes, with the findings and the dump or after them.
      if (!document.querySelector('table.globals')) return;
      seen.disconnect();
      void document.body.offsetHeight;
      times.boxes = performance.now() - start;
      // What the owner sees: the frame that shows them laid out again where
      // it must be, and painted, taken by a task queued at its start ahead
      // of the page's own (the overview's).
      requestAnimationFrame(() => scheduler.postTask(() => {
        times.painted = performance.now() - start;
        resolve(times);
      }, { priority: 'user-blocking' }));
    });
    seen.observe(document.getElementById('result'), { childList: true, subtree: true });
  });
}

async function openingTimes(browser) {
  const times = { ready: [], laidOut: [], drawn: [], boxes: [], painted: [], link: [] };
  for (let i = 0; i < runs; i++) {
    const page = await browser.newPage();
    const opened = performance.now();
    await page.goto('file://' + path.join(build, 'kelvorn.html'));
    await page.waitForSelector('html[data-ready=true]');
    const ready = performance.now();
    // A person takes a moment to choose a file.
    await new Promise((resolve) => setTimeout(resolve, 500));
    await page.evaluate(watchOpening);
    const input = await page.$('#main-file');
    await input.uploadFile(example);
    await page.waitForSelector('#actions a[download="presets.syx"]');
    const link = performance.now();
    const inPage = await page.evaluate(() => window.__opening);
    times.ready.push(ready - opened);
    times.link.push(link - ready - 500);
    times.laidOut.push(inPage.laidOut);
    times.drawn.push(inPage.drawn);
    times.boxes.push(inPage.boxes);
    times.painted.push(inPage.painted);
    await page.close();
  }
  return times;
}

// The values typed, one after the other, into bank 2, preset 4's fields.
function editPlan(count) {
  const plan = [];
  for (let i = 0; i < count; i++) {
    if (i % 20 === 10) plan.push({ field: 'PC1', value: '200' });
    else if (i % 20 === 11) plan.push({ field: 'PC1', value: '24' });
    else if (i % 3 === 0) plan.push({ field: 'CC1 value', value: String(i % 128) });
    else if (i % 3 === 1) plan.push({ field: 'PC1', value: String(1 + (i % 128)) });
    else plan.push({ field: 'Name', value: 'Lead ' + i });
  }
  return plan;
}

// In the page: each value typed into its field and the field's change
// fired, then the time until the step is on the page (the undo button names
// it) and laid out, until the next frame begins, until it is painted, and
// until the overview is back. Between two edits the page rests a little, as
// between a person's.
async function typeEach(plan) {
  const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  // The overview's run, in the console pane, whether or not it made one.
  const overview = async () => {
    while (!document.querySelector('#console').textContent.includes('$ kelvorn-overview')) await tick();
  };
  const out = { laidOut: [], drawn: [], painted: [], overview: [], unseen: 0 };
  for (const { field, value } of plan) {
    const control = document.querySelector(`[aria-label="bank 2, preset 4, ${field}"]`);
    const before = control.value;
    control.value = value;
    const start = performance.now();
    control.dispatchEvent(new Event('change', { bubbles: true }));
    await tick();
    void document.body.offsetHeight;
    out.laidOut.push(performance.now() - start);
    await frame();
    out.drawn.push(performance.now() - start);
    await scheduler.postTask(() => {}, { priority: 'user-blocking' });
    out.painted.push(performance.now() - start);
    const undo = document.querySelector('#undo').textContent;
    if (before !== value && !undo.endsWith(`, ${field} to ${value}`)) out.unseen++;
    await overview();
    out.overview.push(performance.now() - start);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return out;
}

async function editTimes(browser) {
  const page = await browser.newPage();
  await page.goto('file://' + path.join(build, 'kelvorn.html'));
  await page.waitForSelector('html[data-ready=true]');
  const input = await page.$('#main-file');
  await input.uploadFile(example);
  await page.waitForSelector('#actions a[download="presets.syx"]');
  await page.click('#box-2-3');
  await page.waitForSelector('[aria-label="bank 2, preset 4, PC1"]');
  const session = profiling ? await page.target().createCDPSession() : null;
  if (session) {
    await session.send('Profiler.enable');
    await session.send('Profiler.setSamplingInterval', { interval: 100 });
    await session.send('Profiler.start');
  }
  const times = await page.evaluate(typeEach, editPlan(edits));
  if (session) printProfile((await session.send('Profiler.stop')).profile);
  await page.close();
  return times;
}

function printProfile(profile) {
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  profile.samples.forEach((id, i) => {
    const frame = nodes.get(id).callFrame;
    const key = `${frame.functionName || '(anonymous)'} ${frame.url.split('/').pop()}:${frame.lineNumber + 1}`;
    self.set(key, (self.get(key) || 0) + (profile.timeDeltas[i] || 0));
  });
  console.log('the edits\' time by function (self, ms):');
  for (const [key, micros] of [...self].filter(([k]) => !k.startsWith('(idle)')).sort((a, b) => b[1] - a[1]).slice(0, 25)) {
    console.log('  ' + (micros / 1000).toFixed(1).padStart(8) + '  ' + key);
  }
}

// From navigation until the page says it is ready (a blank page: until its
// load event), in the page's own clock, in RUNS fresh tabs.
async function readyTimes(browser, url, blank = false) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(noteReady);
    await page.goto(url);
    if (blank) {
      await page.waitForFunction(() => performance.getEntriesByType('navigation')[0].loadEventEnd > 0);
      times.push(await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd));
    } else {
      await page.waitForSelector('html[data-ready=true]');
      times.push(await page.evaluate(() => window.__readyAt));
    }
    await page.close();
  }
  return times;
}

// The moment the page says it is ready, taken in the page.
function noteReady() {
  new MutationObserver((changes, observer) => {
    if (!document.documentElement || document.documentElement.dataset.ready !== 'true') return;
    window.__readyAt = performance.now();
    observer.disconnect();
  }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-ready'] });
}

// The site served on the loopback address: ready times from its cache,
// after a first visit has let its service worker keep it.
async function siteTimes(browser) {
  const server = spawn(process.execPath, [path.join(source, 'tests/web/static-server.js'), path.join(build, 'site')],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const port = await new Promise((resolve, reject) => {
      server.stdout.once('data', (line) => resolve(Number(String(line).match(/(\d+)/)[1])));
      server.once('exit', () => reject(new Error('the web server ended at once')));
    });
    const home = `http://127.0.0.1:${port}/`;
    const first = await browser.newPage();
    await first.goto(home);
    await first.evaluate(() => navigator.serviceWorker.ready);
    await first.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await first.close();
    return await readyTimes(browser, home);
  } finally {
    server.kill('SIGKILL');
  }
}

async function startTimes(browser) {
  const blank = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kelvorn-bench-')), 'blank.html');
  fs.writeFileSync(blank, '<!DOCTYPE html><html lang="en"><title>blank</title><p>blank</p></html>\n');
  try {
    return {
      blank: await readyTimes(browser, 'file://' + blank, true),
      file: await readyTimes(browser, 'file://' + path.join(build, 'kelvorn.html')),
      site: await siteTimes(browser),
    };
  } finally {
    fs.rmSync(path.dirname(blank), { recursive: true, force: true });
  }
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
  const { opening, editing } = await withBrowser(async (browser) => ({
    opening: await openingTimes(browser),
    editing: await editTimes(browser),
  }));
  const starting = await withBrowser(startTimes);
  const native = nativeTimes();
  const kib = (file) => (fs.statSync(file).size / 1024).toFixed(0) + ' KiB';
  const siteDir = path.join(build, 'site');
  const siteSize = fs.readdirSync(siteDir).reduce((sum, name) => sum + fs.statSync(path.join(siteDir, name)).size, 0);
  console.log('kelvorn.html: ' + kib(path.join(build, 'kelvorn.html')) + '; the site: ' + (siteSize / 1024).toFixed(0) +
    ' KiB (index.html ' + kib(path.join(siteDir, 'index.html')) + ', kelvorn-core.wasm ' + kib(path.join(siteDir, 'kelvorn-core.wasm')) + ')');
  console.log(`from navigation until ready (median of ${runs} fresh tabs):`);
  console.log('  a blank page from disk, until its load event:    ' + ms(median(starting.blank)));
  console.log('  kelvorn.html from disk:                          ' + ms(median(starting.file)));
  console.log('  the site from its service worker\'s cache:       ' + ms(median(starting.site)));
  console.log(`opening (median of ${runs} runs):`);
  console.log('  the page from disk until ready:                   ' + ms(median(opening.ready)));
  console.log('  the example in the loaded page, findings and dump laid out: ' + ms(median(opening.laidOut)));
  console.log('    and the next frame begun:                      ' + ms(median(opening.drawn)));
  console.log('    and the 100 boxes laid out:                    ' + ms(median(opening.boxes)));
  console.log('    and that frame painted:                        ' + ms(median(opening.painted)));
  console.log('    and its link found by puppeteer:               ' + ms(median(opening.link)));
  console.log('  native kelvorn, the whole run:                   ' + ms(median(native)));
  console.log(`editing (${edits} values typed into bank 2, preset 4's fields):`);
  console.log('  findings, status and dump laid out: ' + spread(editing.laidOut));
  console.log('  and the next frame begun:           ' + spread(editing.drawn));
  console.log('  and that frame painted:             ' + spread(editing.painted));
  console.log('  and the overview back:              ' + spread(editing.overview));
  if (editing.unseen) console.log(`  ${editing.unseen} edits not named by the undo button afterwards`);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
