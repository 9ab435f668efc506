// kelvorn.html in headless Chromium, opened from disk and used as a person
// would, by keyboard and by clicks: the example opened and its dump saved
// (kelvorn's, byte for byte), a sheet with errors and its cells marked, a
// dump opened and its sheet saved (kelvorn-decode's), the overview opened
// and printed to PDF (11 pages), the page at 200 % zoom, and MIDI through a
// stand-in for Web MIDI (tests/web/midi-stand-in.js): no Web MIDI, access
// refused, no ports, Send, Receive, Verify and the loopback test, with and
// without a weak interface. No request leaves the page, and the page logs
// no error (a Content-Security-Policy violation would be one).
//
// Environment: KELVORN_BUILD_DIR, KELVORN_SOURCE_DIR, KELVORN_NODE_MODULES
// (where puppeteer-core is installed), KELVORN_CHROMIUM (default
// /usr/bin/chromium). Exits 77 (skipped) with its reason where the page,
// Chromium, puppeteer-core or pdfinfo is missing, unless
// KELVORN_REQUIRE_CHROMIUM=1. Chromium is started once, bounded in time, and
// stopped by its process id on every path.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { nativeRun } = require('./native.js');
const { build, source, pagePath, skipOrFail, useChromium } = require('./chromium.js');
const { read, bytesEqual, aria, byName, focusedName, tabToName, replaceValue, openFile, waitForDownload, saveByKeyboard } =
  require('./page-use.js');

const example = path.join(source, 'examples/presets.csv');
const deviceDump = path.join(source, 'tests/fixtures/example-device-settings.syx');
const librarianFile = path.join(source, 'tests/fuzz/corpus/dump/librarian-stream.syx');

if (spawnSync('pdfinfo', ['-v']).error) skipOrFail('no pdfinfo (Debian package poppler-utils)');
const chromium = useChromium({ what: 'the browser test', folderPrefix: 'kelvorn-browser-', limitMs: 600000 });
const { work, openPage } = chromium;
const native = (program, args, files) => nativeRun(build, program, args, files);
// Nothing but the page itself and what it made: no network, no error, and
// nothing that its Content-Security-Policy had to block.
async function assertQuiet(page, home = 'file:') {
  const outside = page.seen.requests.filter((url) => !url.startsWith(home) && !/^(data|blob):/.test(url));
  assert.deepEqual(outside, [], 'requests that leave the page');
  assert.deepEqual(page.seen.errors, [], 'errors in the page');
  assert.deepEqual(await page.evaluate(() => window.__violations), [], 'blocked by the page\'s policy');
}

const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

// Presses Tab until `selector` has the focus: the page is used by keyboard.
async function tabTo(page, selector) {
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press('Tab');
    if (await page.evaluate((s) => document.activeElement === document.querySelector(s), selector)) return;
  }
  throw new Error('Tab never reaches ' + selector);
}

test('by keyboard alone: the example opened, its check shown, its dump saved as kelvorn writes it', async () => {
  const page = await openPage();
  await tabTo(page, '#main-open');
  // The file dialog that Enter opens, answered once it is open.
  await page.session.send('Page.enable');
  await page.session.send('Page.setInterceptFileChooserDialog', { enabled: true });
  const chooser = new Promise((resolve) => page.session.once('Page.fileChooserOpened', resolve));
  await page.keyboard.press('Enter');
  const { backendNodeId } = await chooser;
  await page.session.send('DOM.setFileInputFiles', { files: [example], backendNodeId });
  await page.waitForSelector('#actions a[download="presets.syx"]');
  await tabTo(page, '#actions a[download="presets.syx"]');
  await page.keyboard.press('Enter');
  const saved = await waitForDownload(page, 'presets.syx');
  const files = { 'presets.csv': read(example) };
  const kelvorn = native('kelvorn', ['presets.csv', 'presets.syx'], files);
  assert.ok(bytesEqual(saved, kelvorn.files['presets.syx']), 'the saved dump is kelvorn\'s');
  const check = native('kelvorn', ['--check', 'presets.csv'], files);
  assert.equal(await text(page, '#check-report'), Buffer.from(check.console).toString());
  assert.match(await text(page, '#status'), /^No problems found: kelvorn converts this sheet$/);
  assert.match(await text(page, '#divider'), /commas/);
  assert.match(await text(page, '#console'), /^\$ kelvorn --check presets\.csv\n/);
  assert.ok((await text(page, '#console')).includes(Buffer.from(kelvorn.console).toString()), 'the console pane holds kelvorn\'s text');
  await assertQuiet(page);
  await page.close();
});

test('from a web server as from disk: the page alone is fetched, and the example\'s dump is kelvorn\'s', async () => {
  const http = require('node:http');
  const server = http.createServer((request, response) => {
    if (request.url !== '/kelvorn.html') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(fs.readFileSync(pagePath));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    const home = 'http://127.0.0.1:' + server.address().port + '/';
    const page = await openPage({}, undefined, home + 'kelvorn.html');
    await openFile(page, 'main-file', example);
    await page.waitForSelector('#actions a[download="presets.syx"]');
    await page.click('#actions a[download="presets.syx"]');
    const saved = await waitForDownload(page, 'presets.syx');
    const kelvorn = native('kelvorn', ['presets.csv', 'presets.syx'], { 'presets.csv': read(example) });
    assert.ok(bytesEqual(saved, kelvorn.files['presets.syx']), 'the saved dump is kelvorn\'s');
    assert.deepEqual(page.seen.requests.filter((url) => url.startsWith('http')), [home + 'kelvorn.html']);
    await assertQuiet(page, home);
    await page.close();
  } finally {
    server.close();
  }
});

test('the device\'s settings kept from its dump beside the sheet, as kelvorn --settings-from', async () => {
  const page = await openPage();
  await openFile(page, 'settings-file', deviceDump);
  await openFile(page, 'main-file', example);
  await page.waitForSelector('#actions a[download="presets.syx"]');
  await page.click('#actions a[download="presets.syx"]');
  const saved = await waitForDownload(page, 'presets.syx');
  const files = { 'presets.csv': read(example), 'example-device-settings.syx': read(deviceDump) };
  const kelvorn = native('kelvorn', ['--settings-from', 'example-device-settings.syx', 'presets.csv', 'presets.syx'], files);
  assert.ok(bytesEqual(saved, kelvorn.files['presets.syx']), 'the saved dump is kelvorn --settings-from\'s');
  assert.ok(!bytesEqual(saved, native('kelvorn', ['presets.csv', 'x.syx'], files).files['x.syx']), 'the settings were kept');
  await assertQuiet(page);
  await page.close();
});

// The example with a program number out of range at bank 4, switch 6 (C48),
// a word where bank 7, switch 2 wants a number (H74), and MIDI channel 0 in
// the global row (A105).
function brokenSheet() {
  const lines = fs.readFileSync(example, 'latin1').split('\n');
  const set = (line, column, value) => {
    const cells = lines[line].split(',');
    cells[column] = value;
    lines[line] = cells.join(',');
  };
  set(47, 2, '200');
  set(73, 7, 'loud');
  set(104, 0, '0');
  const file = path.join(work, 'broken.csv');
  fs.writeFileSync(file, lines.join('\n'), 'latin1');
  return file;
}

test('a sheet with errors: no dump, the check\'s words, and each cell at fault marked in its preset', async () => {
  const page = await openPage();
  const file = brokenSheet();
  await openFile(page, 'main-file', file);
  await page.waitForSelector('#check-report');
  const check = native('kelvorn', ['--check', 'broken.csv'], { 'broken.csv': read(file) });
  const report = Buffer.from(check.console).toString();
  assert.equal(await text(page, '#check-report'), report);
  assert.equal(await page.$('#actions a[download$=".syx"]'), null, 'no dump to save');
  assert.equal(await text(page, '#status'), report.trim().split('\n').pop());
  const marked = await page.$$eval('table.presets td.error, table.presets td.warning', (cells) =>
    cells.map((cell) => ({ kind: ['error', 'warning'].find((k) => cell.classList.contains(k)), findings: [...cell.querySelectorAll('.finding')].map((f) => f.textContent) }))
  );
  const lineOf = (cell) => report.split('\n').find((l) => l.startsWith(cell + ': '));
  assert.deepEqual(marked, [
    { kind: 'error', findings: [lineOf('C48')] },
    { kind: 'error', findings: [lineOf('H74')] },
    { kind: 'error', findings: [lineOf('A105')] },
  ]);
  // Bank 4, switch 6 is the cell marked for C48.
  const c48 = await page.$$eval('table.presets:not(.globals) tbody tr', (rows) => rows[4].children[6].classList.contains('error'));
  assert.ok(c48);
  const conversion = native('kelvorn', ['broken.csv', 'broken.syx'], { 'broken.csv': read(file) });
  assert.ok((await text(page, '#console')).includes(Buffer.from(conversion.console).toString()), 'kelvorn\'s refusal in the console pane');
  // The refusal itself, without the banner and the closing prompt around it.
  const said = Buffer.from(conversion.console).toString();
  const lines = said.split('\n');
  // The banner: the name line between four rule lines above and four and a
  // blank line below.
  const nameLine = lines.findIndex((l) => l.startsWith('Kelvorn v'));
  assert.deepEqual(lines.slice(nameLine + 1, nameLine + 6), [...Array(4).fill('-'.repeat(79)), '']);
  const afterBanner = lines.slice(nameLine + 6).join('\n');
  assert.ok(afterBanner.endsWith('Press ENTER to quit\n'));
  assert.equal(await text(page, '#conversion-text'), afterBanner.slice(0, -'Press ENTER to quit\n'.length));
  await assertQuiet(page);
  await page.close();
});

// A finding at a cell marks the line of the box that shows it: for each
// case, a cell of the example (0-based line and column) written as a number
// Kelvorn reads with a warning, and the line of its preset's box marked.
test('a finding is shown in the box of its preset, the switches\' (AB, AC) among them', async () => {
  // Every cell that is no whole number of its column is refused: the box of
  // its preset is marked and says the check's own line, and the line of the
  // box that shows the cell is marked, with "?" for what could not be read.
  const cases = [
    { line: 2, column: 27, value: '1.0', box: [0, 0], cell: 'AB3', fault: ['SW1?'] },
    { line: 3, column: 28, value: '2', box: [0, 1], cell: 'AC4', fault: ['SW2?'] },
    { line: 4, column: 7, value: '80.0', box: [0, 2], cell: 'H5', fault: ['CC1?=0'] },
  ];
  const lines = fs.readFileSync(example, 'latin1').split('\n');
  for (const c of cases) {
    const cells = lines[c.line].split(',');
    cells[c.column] = c.value;
    lines[c.line] = cells.join(',');
  }
  const file = path.join(work, 'marked.csv');
  fs.writeFileSync(file, lines.join('\n'), 'latin1');
  const check = native('kelvorn', ['--check', 'marked.csv'], { 'marked.csv': fs.readFileSync(file) });
  const page = await openPage();
  await openFile(page, 'main-file', file);
  await page.waitForSelector('table.presets td.error');
  for (const c of cases) {
    const shown = await page.$$eval('table.presets:not(.globals) tbody tr', (rows, [bank, sw]) => {
      const box = rows[bank].children[sw + 1];
      return {
        error: box.classList.contains('error'),
        lines: [...box.querySelectorAll('p.finding.error')].map((p) => p.textContent),
        fault: [...box.querySelectorAll('.lines .fault')].map((line) => line.textContent.replace(/\s+/g, '')),
      };
    }, c.box);
    const expected = Buffer.from(check.console).toString('latin1').split('\n').filter((l) => l.startsWith(c.cell + ': error: '));
    assert.equal(expected.length, 1, c.cell + ': kelvorn --check names it');
    assert.ok(shown.error, 'bank ' + c.box[0] + ', switch ' + (c.box[1] + 1) + ' is marked');
    assert.deepEqual(shown.lines, expected, 'bank ' + c.box[0] + ', switch ' + (c.box[1] + 1));
    assert.deepEqual(shown.fault, c.fault, 'the marked line of bank ' + c.box[0] + ', switch ' + (c.box[1] + 1));
  }
  await assertQuiet(page);
  await page.close();
});

test('a librarian\'s file opened by a drop: its sheet saved as kelvorn-decode writes it', async () => {
  const page = await openPage();
  const bytes = read(librarianFile);
  // A drop as the browser delivers it: a DataTransfer with the file.
  await page.evaluate((data, name) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], name));
    for (const type of ['dragenter', 'dragover', 'drop']) {
      document.body.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, Array.from(bytes), 'librarian-stream.syx');
  await page.waitForSelector('#actions a[download="librarian-stream.csv"]');
  await page.click('#actions a[download="librarian-stream.csv"]');
  const saved = await waitForDownload(page, 'librarian-stream.csv');
  const decode = native('kelvorn-decode', ['librarian-stream.syx', 'librarian-stream.csv'], { 'librarian-stream.syx': bytes });
  assert.ok(bytesEqual(saved, decode.files['librarian-stream.csv']), 'the saved sheet is kelvorn-decode\'s');
  assert.equal((await text(page, '#result-heading')), 'Dump: librarian-stream.syx');
  assert.equal(await page.$$eval('table.presets:not(.globals) tbody td', (cells) => cells.length), 100);
  await assertQuiet(page);
  await page.close();
});

test('a dump with the names from its sheet beside it: the sheet saved as kelvorn-decode --names-from writes it', async () => {
  const page = await openPage();
  const sheet = read(example);
  const dump = native('kelvorn', ['presets.csv', 'presets.syx'], { 'presets.csv': sheet }).files['presets.syx'];
  const dumpFile = path.join(work, 'presets.syx');
  fs.writeFileSync(dumpFile, dump);
  await openFile(page, 'names-file', example);
  await openFile(page, 'main-file', dumpFile);
  await page.waitForSelector('#actions a[download="presets.csv"]');
  await page.click('#actions a[download="presets.csv"]');
  const saved = await waitForDownload(page, 'presets.csv');
  assert.ok(bytesEqual(saved, sheet), 'the example comes back byte for byte');
  const names = await page.$$eval('table.presets:not(.globals) td .name', (cells) => cells.slice(0, 2).map((c) => c.textContent));
  assert.deepEqual(names, ['Clean', 'Clean Chorus']);
  await assertQuiet(page);
  await page.close();
});

test('a dump with a preset that kelvorn refuses: the preset marked with kelvorn-decode\'s notice', async () => {
  const page = await openPage();
  const file = path.join(source, 'tests/fuzz/corpus/dump/reversed-pedal-range.syx');
  await openFile(page, 'main-file', file);
  await page.waitForSelector('#decode-text');
  const marked = await page.$$eval('table.presets td.error .finding', (f) => f.map((e) => e.textContent));
  assert.ok(marked.length > 0, 'a preset marked');
  const decode = Buffer.from(native('kelvorn-decode', ['d.syx', 'd.csv'], { 'd.syx': read(file) }).console).toString();
  for (const line of marked) assert.ok(decode.includes('Notice: ' + line + '\n'), line);
  await assertQuiet(page);
  await page.close();
});

test('the overview: saved as kelvorn-overview writes it, opened and printed to 11 pages', async () => {
  const page = await openPage();
  await openFile(page, 'main-file', example);
  await page.waitForSelector('#overview-open');
  await page.click('#actions a[download="presets.html"]');
  const saved = await waitForDownload(page, 'presets.html');
  const overview = native('kelvorn-overview', ['presets.csv', 'presets.html'], { 'presets.csv': read(example) });
  assert.ok(bytesEqual(saved, overview.files['presets.html']), 'the saved page is kelvorn-overview\'s');
  const opened = chromium.browser().waitForTarget((target) => target.opener() === page.target() && target.url().startsWith('blob:'), { timeout: 20000 });
  await page.click('#overview-open');
  const printable = await (await opened).page();
  await printable.waitForFunction(() => document.readyState === 'complete');
  const pdf = path.join(work, 'overview.pdf');
  await printable.pdf({ path: pdf, preferCSSPageSize: true, printBackground: true });
  const info = spawnSync('pdfinfo', [pdf], { encoding: 'utf8' });
  assert.match(info.stdout, /^Pages:\s+11$/m);
  await printable.close();
  await assertQuiet(page);
  await page.close();
});

// While a step's overview is being made, the last one keeps its place out
// of sight and out of reach: nothing below the links moves at each step, and
// what is saved afterwards is the edited sheet's overview.
test('an edit moves nothing below the links, and the overview saved after it is the edited sheet\'s', async () => {
  const page = await openPage();
  await openFile(page, 'main-file', example);
  await page.waitForSelector('#overview-open');
  await page.click('#box-0-0');
  await page.waitForSelector('[aria-label="bank 0, preset 1, PC1"]');
  const during = await page.evaluate(async () => {
    const top = () => document.getElementById('table-area').getBoundingClientRect().top;
    const before = top();
    const field = document.querySelector('[aria-label="bank 0, preset 1, PC1"]');
    field.value = '17';
    field.dispatchEvent(new Event('change', { bubbles: true }));
    // The step is shown in a task of its own, before this one.
    await new Promise((resolve) => setTimeout(resolve));
    if (!document.getElementById('undo').textContent.endsWith('PC1 to 17')) return 'the step not shown';
    const links = [...document.querySelectorAll('#actions a[download="presets.html"], #overview-open')];
    return { moved: top() - before, links: links.length, seen: links.filter((a) => getComputedStyle(a).visibility !== 'hidden').length };
  });
  assert.deepEqual(during, { moved: 0, links: 2, seen: 0 });
  await page.waitForSelector('#actions .contents:not(.stale) a[download="presets.html"]');
  await page.click('#actions a[download="presets.html"]');
  const saved = await waitForDownload(page, 'presets.html');
  const lines = fs.readFileSync(example, 'latin1').split('\n');
  lines[2] = lines[2].replace(/^0,1,1,/, '0,1,17,');
  const edited = Buffer.from(lines.join('\n'), 'latin1');
  const overview = native('kelvorn-overview', ['presets.csv', 'presets.html'], { 'presets.csv': edited });
  assert.ok(bytesEqual(saved, overview.files['presets.html']), 'the saved page is kelvorn-overview\'s of the edited sheet');
  await assertQuiet(page);
  await page.close();
});

test('at 200 % zoom the page reflows: nothing but the preset table scrolls sideways', async () => {
  // A window 1280 pixels wide at 200 % is 640 CSS pixels wide.
  const page = await openPage({}, { width: 640, height: 900, deviceScaleFactor: 2 });
  await openFile(page, 'main-file', example);
  await page.waitForSelector('table.presets');
  const widths = await page.evaluate(() => ({ page: document.documentElement.scrollWidth, window: window.innerWidth }));
  assert.ok(widths.page <= widths.window, 'the page is ' + widths.page + ' px wide in a window of ' + widths.window);
  await page.close();
});

// A file larger than the programs read, as a sparse file: the page says the
// programs' line from its size alone, and nothing of what was open before
// stays on screen.
test('a file larger than the programs read: refused at once with the programs\' line', async () => {
  const limit = 64 * 1024 * 1024;
  for (const size of [limit + 1, 3 * 1024 * 1024 * 1024]) {
    const file = path.join(work, 'huge.csv');
    fs.writeFileSync(file, '');
    fs.truncateSync(file, size);
    const page = await openPage();
    await openFile(page, 'main-file', example);
    await page.waitForSelector('#actions a[download="presets.syx"]');
    await openFile(page, 'main-file', file);
    await page.waitForFunction(() => document.querySelector('#result-heading').textContent === 'Not opened: huge.csv');
    const status = await text(page, '#status');
    assert.equal(status, expectedTooLarge('huge.csv'), size + ' bytes');
    assert.equal(await page.$('table.presets'), null, 'the previous sheet is gone');
    assert.equal(await page.$('#actions a'), null, 'nothing to save');
    assert.equal(await page.$eval('#midi-send', (b) => b.disabled), true, 'nothing to send');
    await assertQuiet(page);
    await page.close();
    fs.rmSync(file);
  }
});

// What kelvorn prints for a sheet larger than it reads, run on a real one.
let tooLargeLine = null;
function expectedTooLarge(name) {
  if (tooLargeLine === null) {
    const folder = fs.mkdtempSync(path.join(work, 'large-'));
    const file = path.join(folder, name);
    fs.writeFileSync(file, '');
    fs.truncateSync(file, 64 * 1024 * 1024 + 1);
    const run = spawnSync(path.join(build, 'kelvorn'), ['--check', name], { cwd: folder, input: '' });
    tooLargeLine = run.stdout.toString().split('\n').find((line) => line.startsWith("'" + name + "' is no preset sheet"));
    fs.rmSync(folder, { recursive: true, force: true });
  }
  return tooLargeLine;
}

test('a refused sheet shows the global values it could read', async () => {
  const page = await openPage();
  await openFile(page, 'main-file', brokenSheet());
  await page.waitForSelector('table.globals');
  const shown = await page.$$eval('table.globals td', (cells) => cells.map((c) => (c.querySelector('.lines') ? c.querySelector('.lines').textContent : null)));
  const line105 = fs.readFileSync(example, 'latin1').split('\n')[104].split(',');
  assert.deepEqual(shown, [null, ...line105.slice(1, 10).map((v) => 'ch ' + Number(v))]);
  await assertQuiet(page);
  await page.close();
});

// Files dropped as the browser delivers them: a DataTransfer with the files.
async function drop(page, files) {
  await page.evaluate((given) => {
    const transfer = new DataTransfer();
    for (const [name, data] of given) transfer.items.add(new File([new Uint8Array(data)], name));
    for (const type of ['dragenter', 'dragover', 'drop']) {
      document.body.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, files.map((f) => [path.basename(f), Array.from(read(f))]));
}

test('two files dropped: the page says it opened the first one', async () => {
  const page = await openPage();
  await drop(page, [example, librarianFile]);
  await page.waitForSelector('#actions a[download="presets.syx"]');
  assert.equal(await text(page, '#result-heading'), 'Sheet: presets.csv');
  assert.match(await text(page, '#opened-note'), /^2 files were dropped: the page opened the first one, presets\.csv\./);
  // One file opened afterwards: the note goes.
  await openFile(page, 'main-file', example);
  await page.waitForFunction(() => document.querySelector('#opened-note').hidden);
  await assertQuiet(page);
  await page.close();
});

test('a dump with the device\'s settings: the page points at its own button, which keeps them as --settings-from', async () => {
  const page = await openPage();
  await openFile(page, 'main-file', deviceDump);
  await page.waitForSelector('#decode-text');
  assert.doesNotMatch(await text(page, '#decode-text'), /--settings-from/, 'no command line to type');
  assert.match(await text(page, '#console'), /--settings-from/, 'the console pane keeps kelvorn-decode\'s words');
  const keep = await page.waitForSelector('aria/Keep the settings of example-device-settings.syx[role="button"]');
  assert.ok(keep);
  await keep.click();
  await page.waitForSelector('aria/Forget example-device-settings.syx[role="button"]');
  await openFile(page, 'main-file', example);
  await page.waitForSelector('#actions a[download="presets.syx"]');
  await page.click('#actions a[download="presets.syx"]');
  const saved = await waitForDownload(page, 'presets.syx');
  const files = { 'presets.csv': read(example), 'example-device-settings.syx': read(deviceDump) };
  const kelvorn = native('kelvorn', ['--settings-from', 'example-device-settings.syx', 'presets.csv', 'presets.syx'], files);
  assert.ok(bytesEqual(saved, kelvorn.files['presets.syx']), 'the saved dump is kelvorn --settings-from\'s');
  await assertQuiet(page);
  await page.close();
});

// Each word of each preset's name on one line: no name broken inside a word
// ("Shoegaz e"), at the usual width, at 200 % zoom and on a phone.
test('names break between words at any width; at 200 % zoom the Bank column stays in view', async () => {
  for (const viewport of [
    { width: 1400, height: 1000 },
    { width: 640, height: 900, deviceScaleFactor: 2 },
    { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true },
  ]) {
    const page = await openPage({}, viewport);
    await openFile(page, 'main-file', example);
    await page.waitForSelector('table.presets td .name');
    const broken = await page.$$eval('table.presets td .name', (names) => {
      const found = [];
      for (const name of names) {
        const node = name.firstChild;
        // A compound breaks after its hyphen, between its words.
        const words = node.textContent.matchAll(/[^\s-]+-?/g);
        for (const word of words) {
          const range = document.createRange();
          range.setStart(node, word.index);
          range.setEnd(node, word.index + word[0].length);
          const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
          if (tops.size > 1) found.push(word[0]);
        }
      }
      return found;
    });
    assert.deepEqual(broken, [], 'words broken at ' + viewport.width + ' px');
    // A phone shows one bank at a time, with no Bank column (phone.test.js).
    if (viewport.width < 1000 && viewport.width > 600) {
      const inView = await page.evaluate(() => {
        const scroller = document.querySelector('.table-scroll');
        scroller.scrollLeft = scroller.scrollWidth;
        const box = scroller.getBoundingClientRect();
        return [...scroller.querySelectorAll('tbody th.bank')].every((th) => {
          const r = th.getBoundingClientRect();
          return r.left >= box.left - 1 && r.right <= box.right + 1 && r.width > 0;
        }) && scroller.scrollLeft > 0;
      });
      assert.ok(inView, 'the Bank column in view at ' + viewport.width + ' px, the table scrolled to its end');
    }
    await assertQuiet(page);
    await page.close();
  }
});

test('a text file chosen as the device\'s dump: the status is the check\'s own summary, not "No problems found"', async () => {
  const page = await openPage();
  const notes = path.join(work, 'notes.txt');
  fs.writeFileSync(notes, 'Set list for Friday\n');
  await openFile(page, 'settings-file', notes);
  await openFile(page, 'main-file', example);
  await page.waitForSelector('#check-report');
  const check = Buffer.from(native('kelvorn', ['--check', '--settings-from', 'notes.txt', 'presets.csv'], { 'presets.csv': read(example), 'notes.txt': read(notes) }).console).toString();
  assert.equal(await text(page, '#check-report'), check);
  const status = await text(page, '#status');
  assert.equal(status, check.trim().split('\n').pop());
  assert.doesNotMatch(status, /No problems found/);
  assert.equal(await page.$eval('#status', (e) => e.className), 'status bad');
  assert.equal(await page.$('#actions a[download="presets.syx"]'), null, 'no dump to save');
  await assertQuiet(page);
  await page.close();
});

test('a file the browser cannot read: what was open before leaves the screen, and the page says why', async () => {
  const page = await openPage();
  await openFile(page, 'main-file', example);
  await page.waitForSelector('#actions a[download="presets.syx"]');
  // A file chosen, then removed from the disk before the page reads it.
  const gone = path.join(work, 'gone.csv');
  fs.copyFileSync(example, gone);
  await page.evaluate(() => {
    const input = document.createElement('input');
    input.type = 'file';
    input.id = 'test-chooser';
    input.hidden = true;
    document.body.append(input);
  });
  await openFile(page, 'test-chooser', gone);
  fs.rmSync(gone);
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(document.querySelector('#test-chooser').files[0]);
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  });
  await page.waitForFunction(() => document.querySelector('#result-heading').textContent === 'Not opened: gone.csv');
  assert.match(await text(page, '#status'), /^The browser could not read gone\.csv \((NotFoundError|NotReadableError): .*\): check that the file is still there/);
  assert.equal(await page.$('table.presets'), null, 'the previous sheet is gone');
  assert.equal(await page.$('#actions a'), null, 'nothing to save');
  await assertQuiet(page);
  await page.close();
});

test('a file dropped before the page is ready is opened once it is', async () => {
  const bytes = Array.from(read(example));
  // Dropped as soon as the page's script has run, on a machine slow to
  // start the WebAssembly, before the core is up.
  const early = 'const instantiate = WebAssembly.instantiate;' +
    'WebAssembly.instantiate = (...args) => new Promise((resolve) => setTimeout(resolve, 1000)).then(() => instantiate(...args));' +
    'document.addEventListener("DOMContentLoaded", () => {' +
    'window.__droppedBeforeReady = document.documentElement.dataset.ready !== "true";' +
    'const transfer = new DataTransfer();' +
    'transfer.items.add(new File([new Uint8Array(' + JSON.stringify(bytes) + ')], "presets.csv"));' +
    'document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));' +
    '});';
  const page = await openPage({}, undefined, undefined, early);
  assert.equal(await page.evaluate(() => window.__droppedBeforeReady), true, 'dropped before the page was ready');
  await page.waitForSelector('#actions a[download="presets.syx"]');
  assert.equal(await text(page, '#result-heading'), 'Sheet: presets.csv');
  await assertQuiet(page);
  await page.close();
});

test('the page runs its own script only, by its hash; the overview has a policy of its own that runs none', async () => {
  const page = await openPage();
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content);
  assert.match(policy, /script-src 'sha256-[A-Za-z0-9+/]{43}=' 'wasm-unsafe-eval';/);
  assert.doesNotMatch(policy, /script-src[^;]*unsafe-inline/);
  await openFile(page, 'main-file', example);
  await page.waitForSelector('#overview-open');
  // A slip in the markup that would run a script: blocked.
  const ran = await page.evaluate(async () => {
    const script = document.createElement('script');
    script.textContent = 'window.__slipRan = true;';
    document.body.append(script);
    await new Promise((resolve) => setTimeout(resolve, 50));
    return window.__slipRan === true;
  });
  assert.equal(ran, false, 'an inline script that is not the page\'s own ran');
  assert.deepEqual(await page.evaluate(() => window.__violations.map((v) => v.split(' ')[0])), ['script-src-elem']);
  await page.click('#actions a[download="presets.html"]');
  const overview = Buffer.from(await waitForDownload(page, 'presets.html')).toString();
  const own = overview.match(/<meta http-equiv="Content-Security-Policy" content="([^"]*)">/);
  assert.ok(own, 'the overview carries a policy');
  assert.equal(own[1], "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'");
  await page.close();
});

// ---- MIDI ------------------------------------------------------------------

// Presses Tab until `selector` has the focus, however far down the page it
// is: the MIDI section comes after the sheet's boxes and fields.
async function tabFarTo(page, selector) {
  for (let i = 0; i < 250; i++) {
    if (await page.evaluate((s) => document.activeElement === document.querySelector(s), selector)) return;
    await page.keyboard.press('Tab');
  }
  throw new Error('Tab never reaches ' + selector);
}

async function connect(page) {
  assert.equal(await page.evaluate(() => window.__standIn.asked), undefined, 'MIDI asked for before Connect');
  await tabFarTo(page, '#midi-connect');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('#midi-status').textContent !== '');
  return text(page, '#midi-status');
}

test('MIDI: no Web MIDI, access refused, no ports: each said in words, asked for only on Connect', async () => {
  for (const [config, expected] of [
    [{ access: 'absent' }, /has no Web MIDI: open the page in Chrome, Edge or Opera/],
    [{ access: 'refused' }, /refused the page access to MIDI devices \(NotAllowedError: Permission denied\.\): allow MIDI devices/],
    [{ access: 'no-system' }, /^The browser has no MIDI system to offer the page \(InvalidStateError: Platform dependent initialization failed\.\): check that the computer's MIDI system runs/],
    [{ ports: false }, /sees no MIDI ports: connect the MIDI interface/],
  ]) {
    const page = await openPage(config);
    const status = config.access === 'absent'
      ? (await page.click('#midi-connect'), await page.waitForFunction(() => document.querySelector('#midi-status').textContent), await text(page, '#midi-status'))
      : await connect(page);
    assert.match(status, expected);
    if (config.access !== 'absent') assert.equal(await page.evaluate(() => window.__standIn.askedSysex), true);
    // The FCB1010's modes, in kelvorn-midi's words, under each action.
    assert.deepEqual(await page.$$eval('.midi-action p', (ps) => ps.map((p) => p.textContent.replace(/\s+/g, ' ')).filter((t) => /holding DOWN/.test(t))), [
      'Saves device.syx when the whole preset dump has arrived. Press SYSEX SEND on the FCB1010 (switch it on holding DOWN, then CONFIG, then switch 6).',
      'Before Send: receives the FCB1010\'s dump and shows where it differs from the sheet open above, preset by preset and field by field; nothing is written to the device. Press SYSEX SEND on the FCB1010 (switch it on holding DOWN, then CONFIG, then switch 6).',
      'The FCB1010 must be in SYSEX RCV mode: switch it on holding DOWN, then CONFIG, then switch 7.',
      'Receives the FCB1010\'s dump and compares it with the dump in this page, preset by preset and field by field: before Send, where the device differs from your edits; after Send, that it holds them. Press SYSEX SEND on the FCB1010 (switch it on holding DOWN, then CONFIG, then switch 6).',
    ]);
    await assertQuiet(page);
    await page.close();
  }
});

// The ports chosen by keyboard: each list reached with Tab, and the first
// word of the port's name typed there.
async function choose(page, output, input) {
  for (const [list, id] of [['#midi-output', output], ['#midi-input', input]]) {
    const name = await page.$eval(`${list} option[value="${id}"]`, (option) => option.textContent);
    await tabFarTo(page, list);
    await page.keyboard.type(name.split(' ')[0]);
    assert.equal(await page.$eval(list, (select) => select.value), id, 'chosen by typing in ' + list);
  }
}

async function logHas(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(document.querySelector('#midi-log').textContent), { timeout: 60000 }, pattern.source);
  return text(page, '#midi-log');
}

test('MIDI to the device: the dump sent whole, then verified the same and different; the ports remembered', async () => {
  const page = await openPage({ timeScale: 0.01 });
  assert.match(await connect(page), /^Connected: 2 MIDI outputs, 2 MIDI inputs\.$/);
  await choose(page, 'out-usb', 'in-usb');
  assert.equal(await page.$eval('#midi-send', (b) => b.disabled), true, 'nothing to send before a sheet is open');
  await openFile(page, 'main-file', example);
  await page.waitForSelector('#actions a[download="presets.syx"]');
  const dump = native('kelvorn', ['presets.csv', 'presets.syx'], { 'presets.csv': read(example) }).files['presets.syx'];
  await page.click('#midi-send');
  await logHas(page, /Sent 2352 bytes to 'USB MIDI Interface MIDI 1'/);
  await page.waitForFunction(() => window.__standIn.device.received.length === 2352);
  const received = await page.evaluate(() => window.__standIn.device.received);
  assert.ok(bytesEqual(received, dump), 'the device got kelvorn\'s dump');
  assert.deepEqual(await page.evaluate(() => window.__standIn.sends), [2352], 'sent as one whole message');

  await page.click('#midi-verify');
  await logHas(page, /Waiting up to 60 s for the dump on 'USB MIDI Interface MIDI 1'/);
  await page.evaluate((bytes) => window.__standIn.play(bytes), Array.from(dump));
  await logHas(page, /The FCB1010 holds 'presets\.syx': its dump is the same, byte for byte\./);

  const changed = Uint8Array.from(dump);
  changed[0x400] ^= 0x05;
  await page.waitForFunction(() => !document.querySelector('#midi-verify').disabled);
  await page.click('#midi-verify');
  await page.evaluate((bytes) => window.__standIn.play(bytes), Array.from(changed));
  const log = await logHas(page, /the FCB1010 does not hold 'presets\.syx': send it/);
  assert.match(log, /The FCB1010's dump differs from 'presets\.syx' in 1 byte, in bank 5, preset 6:\nbank 5, preset 6 \(M58, ExpA min\): 0 in the file, 5 on the device\n/);

  // Chosen once, chosen again when the page is opened next time.
  await page.reload();
  await page.waitForSelector('html[data-ready=true]');
  await connect(page);
  assert.deepEqual(await page.evaluate(() => [document.querySelector('#midi-output').value, document.querySelector('#midi-input').value]), ['out-usb', 'in-usb']);
  await assertQuiet(page);
  await page.close();
});

test('MIDI Send listens as kelvorn-midi does: the dump coming back, the device\'s empty answer, an interface owners report', async () => {
  const sendExample = async (config) => {
    const page = await openPage(config);
    await connect(page);
    await choose(page, 'out-usb', 'in-usb');
    await openFile(page, 'main-file', example);
    await page.waitForSelector('#actions a[download="presets.syx"]');
    await page.click('#midi-send');
    return page;
  };
  let page = await sendExample({ merge: true });
  let log = await logHas(page, /MIDI merge is on/);
  assert.equal(
    log.slice(log.indexOf("Sending 'presets.syx'")),
    "Sending 'presets.syx' to 'USB MIDI Interface MIDI 1' whole, 2352 bytes in one message.\n" +
      "The dump came back on 'USB MIDI Interface MIDI 1' as it went out: MIDI merge is on in the FCB1010's global setup, or a MIDI thru or a cable loop sends it back. Switch merge off in the global setup (switch the FCB1010 on holding DOWN, then CONFIG), take out any loop, and send again: the FCB1010 may hold a garbled dump.\n"
  );
  await assertQuiet(page);
  await page.close();

  page = await sendExample({ answer: true, name: 'ESI MIDIMATE eX MIDI 1' });
  log = await logHas(page, /The FCB1010 answered/);
  const port = "'ESI MIDIMATE eX MIDI 1'";
  assert.equal(
    log.slice(log.indexOf(port + ' looks like')),
    port + " looks like the ESI MIDIMATE eX: owners report that it cannot carry the FCB1010's dump. If the FCB1010 does not take the dump, test the interface with the Loopback test, or send through another MIDI interface.\n" +
      "Sending 'presets.syx' to " + port + ' whole, 2352 bytes in one message.\n' +
      'Sent 2352 bytes to ' + port + '; check what the FCB1010 holds with Verify. If it did not take the dump, try the Loopback test, or send it with kelvorn-midi, which sends it in paced blocks.\n' +
      'The FCB1010 answered on ' + port + " with an empty SysEx message (F0 F7). Owners report this answer each time the device did not take a dump; that is their experience, not the maker's word. Check that SYSEX RCV was chosen, that MIDI merge is off, that the device's MIDI IN was connected only once it was in its configuration mode, and that you leave the configuration mode with DOWN; then send again and check with Verify.\n"
  );
  await assertQuiet(page);
  await page.close();
});

test('MIDI receive: other messages passed over with their reason, the dump saved as device.syx, a timeout said', async () => {
  const page = await openPage({ timeScale: 0.01 });
  await connect(page);
  await choose(page, 'out-usb', 'in-usb');
  await page.click('#midi-receive');
  await logHas(page, /switch it on holding DOWN, then CONFIG, then switch 6/);
  const device = read(deviceDump);
  // An identity reply first, then the dump.
  await page.evaluate((bytes) => window.__standIn.play(bytes), [0xf0, 0x7e, 0x00, 0x06, 0x02, 0xf7, ...device]);
  const log = await logHas(page, /Received the FCB1010's dump \(2352 bytes\)/);
  assert.match(log, /\. Still waiting: press SYSEX SEND on the FCB1010\./);
  assert.ok(bytesEqual(await waitForDownload(page, 'device.syx'), device), 'device.syx holds what the device sent');
  await page.click('#midi-saved button');
  await page.waitForSelector('#actions a[download="device.csv"]');
  assert.equal(await text(page, '#result-heading'), 'Dump: device.syx');
  // Opened in the page, it can still be saved from the MIDI section.
  fs.rmSync(path.join(page.seen.downloads, 'device.syx'));
  await page.click('#midi-saved a');
  assert.ok(bytesEqual(await waitForDownload(page, 'device.syx'), device), 'saved again');
  await page.click('#midi-receive');
  await logHas(page, /No preset dump arrived on 'USB MIDI Interface MIDI 1' within 60 s; nothing saved: press SYSEX SEND on the FCB1010 while the page waits\./);
  await assertQuiet(page);
  await page.close();
});

// What kelvorn-midi says when something else arrives, said by the page from
// the same code: each case plays bytes as the device would, and the log
// holds kelvorn-midi's lines for them, then the end of the wait.
test('MIDI receive: what arrives instead of a dump is said as kelvorn-midi says it', async () => {
  const dump = read(deviceDump);
  const still = '. Still waiting: press SYSEX SEND on the FCB1010.';
  const playing = (kind) => kind + ' arrived instead of a SysEx message: the device is playing, not sending its dump' + still;
  const cases = [
    { name: 'the device playing', play: [0xb0, 7, 100, 0xb0, 7, 90, 0x90, 60, 100], lines: [playing('A Control Change')] },
    { name: 'a note first', play: [0x92, 60, 100, 0xb0, 7, 90], lines: [playing('A Note On')] },
    // The interface lost the middle of the dump; its end came through.
    { name: 'a dump cut short', play: [...dump.slice(0, 1000), 0xf7], lines: null },
  ];
  const page = await openPage({ timeScale: 0.01 });
  await connect(page);
  await choose(page, 'out-usb', 'in-usb');
  for (const c of cases) {
    await page.evaluate(() => (document.querySelector('#midi-log').textContent = ''));
    await page.waitForFunction(() => !document.querySelector('#midi-receive').disabled);
    await page.click('#midi-receive');
    await logHas(page, /Waiting up to 60 s/);
    await page.evaluate((bytes) => window.__standIn.play(bytes), c.play);
    const log = await logHas(page, /No preset dump arrived on 'USB MIDI Interface MIDI 1' within 60 s/);
    const said = log.split('\n').slice(1, -2);
    if (c.lines) assert.deepEqual(said, c.lines, c.name);
    else assert.match(said.join('\n'), /^Not a preset dump: .*1001 bytes.*\. Still waiting: press SYSEX SEND on the FCB1010\.$/, c.name);
  }
  await assertQuiet(page);
  await page.close();

  // Stopped by the person waiting, at the page's real pace.
  const waiting = await openPage();
  await connect(waiting);
  await choose(waiting, 'out-usb', 'in-usb');
  await waiting.click('#midi-receive');
  await (await waiting.waitForSelector('aria/Stop waiting[role="button"]')).click();
  await logHas(waiting, /\nInterrupted while waiting for the dump; nothing saved\.\n$/);
  await assertQuiet(waiting);
  await waiting.close();
});

test('MIDI loopback: whole through a cable; through a weak interface nothing whole comes back, and a dump sent whole does not arrive whole', async () => {
  let page = await openPage({ cable: 'loopback', timeScale: 0.5 });
  await connect(page);
  await choose(page, 'out-usb', 'in-usb');
  const verdict = () => text(page, '#midi-verdict');
  assert.match(await verdict(), /^The Loopback test has not tried 'USB MIDI Interface MIDI 1' in this browser/);
  await page.click('#midi-loopback');
  let log = await logHas(page, /came back whole: the interface takes a dump sent whole/);
  assert.match(log, /Testing 'USB MIDI Interface MIDI 1' to 'USB MIDI Interface MIDI 1'/);
  assert.deepEqual(await page.evaluate(() => window.__standIn.sends), [2352]);
  // The verdict is kept for this interface, and said before Send, also
  // when the page is opened again; another interface has none.
  const today = new Date().toISOString().slice(0, 10);
  const whole = "The Loopback test on " + today + " found that 'USB MIDI Interface MIDI 1' takes a dump sent whole: the message came back whole.";
  await page.waitForFunction((expected) => document.querySelector('#midi-verdict').textContent === expected, {}, whole);
  await page.select('#midi-output', 'out-through');
  assert.match(await verdict(), /^The Loopback test has not tried 'Midi Through Port-0' in this browser/);
  await page.reload();
  await page.waitForSelector('html[data-ready=true]');
  await connect(page);
  await choose(page, 'out-usb', 'in-usb');
  assert.equal(await verdict(), whole);
  await assertQuiet(page);
  await page.close();

  // An interface that loses part of the message: its verdict is kept and
  // said before Send.
  page = await openPage({ cable: 'loopback', lossy: true, timeScale: 0.5 });
  await connect(page);
  await choose(page, 'out-through', 'in-usb');
  await page.select('#midi-output', 'out-usb');
  await page.click('#midi-loopback');
  log = await logHas(page, /It did not come back whole: the interface loses SysEx sent whole/);
  await page.waitForFunction(() => document.querySelector('#midi-verdict').className === 'status bad');
  assert.match(await verdict(), new RegExp("^The Loopback test on " + today + " found that 'USB MIDI Interface MIDI 1' loses SysEx sent whole \\(.+\\): a dump sent from this page may not arrive whole\\. Send it with kelvorn-midi"));
  await assertQuiet(page);
  await page.close();

  page = await openPage({ cable: 'loopback', weak: true, timeScale: 0.5 });
  await connect(page);
  await choose(page, 'out-usb', 'in-usb');
  await page.click('#midi-loopback');
  log = await logHas(page, /Nothing came back on 'USB MIDI Interface MIDI 1' within 2 s: cable the interface's MIDI OUT to its own MIDI IN/);
  assert.match(log, /kelvorn-midi, which sends it in paced blocks/);
  await assertQuiet(page);
  await page.close();

  page = await openPage({ cable: 'device', weak: true });
  await connect(page);
  await choose(page, 'out-usb', 'in-usb');
  await openFile(page, 'main-file', example);
  await page.waitForSelector('#actions a[download="presets.syx"]');
  await page.click('#midi-send');
  await logHas(page, /Sent 2352 bytes/);
  await page.waitForFunction(() => window.__standIn.device.received.length === 64 && window.__standIn.dropped === 2352 - 64);
  await assertQuiet(page);
  await page.close();
});

// ---- the page as the editor -------------------------------------------------

const undoText = (page) => page.$eval('#undo', (e) => e.textContent);
const fieldValue = (page, name) => page.$eval(aria(name), (e) => (e.type === 'checkbox' ? String(e.checked) : e.value));

test('the page is the editor, by keyboard alone: a value refused then accepted, bank 2 onto bank 5 undone and redone, a bank-wide set, a pasted line, the sheet saved, kept and brought back', async () => {
  const page = await openPage();
  const dialogs = [];
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.type());
    dialog.accept();
  });
  await page.browserContext().overridePermissions('file://', ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']).catch(() => {});
  await openFile(page, 'main-file', example);
  await page.waitForSelector('#save-sheet');

  // A preset box chosen with the arrow keys and Enter.
  await tabToName(page, 'bank 0, preset 1');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focusedName(page), 'bank 2, preset 1');
  await page.keyboard.press('Enter');
  await byName(page, 'bank 2, preset 1, PC1');
  assert.equal(await focusedName(page), 'bank 2, preset 1, PC1');
  assert.equal(await fieldValue(page, 'bank 2, preset 1, PC1'), '21');
  assert.equal(await page.$eval(aria('bank 2, preset 1, PC1'), (e) => e.title), 'Write a program number from 1 to 128');

  // Refused at its field with the check's line, the dump not to be saved;
  // then accepted.
  await replaceValue(page, '200');
  await page.waitForSelector('[aria-invalid=true][aria-label="bank 2, preset 1, PC1"]');
  const lines = fs.readFileSync(example, 'latin1').split('\n');
  const refused = lines.slice();
  refused[22] = refused[22].replace(/^2,1,21,/, '2,1,200,');
  const check = native('kelvorn', ['--check', 'presets.csv'], { 'presets.csv': Buffer.from(refused.join('\n'), 'latin1') });
  const checkLine = Buffer.from(check.console).toString().split('\n').find((l) => l.startsWith('C23: '));
  assert.ok(checkLine, 'kelvorn --check names C23');
  assert.equal(await text(page, '#field-22-2-finding'), checkLine);
  assert.equal(await page.$('#actions a[download="presets.syx"]'), null, 'no dump to save while a cell is refused');
  assert.equal(await undoText(page), 'Undo: change bank 2, preset 1, PC1 to 200');
  assert.equal(await focusedName(page), 'bank 2, preset 1, PC2');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  await replaceValue(page, '100');
  await page.waitForSelector('#actions a[download="presets.syx"]');
  assert.equal(await page.$('[aria-invalid=true]'), null);

  // A switch as an on/off control.
  await tabToName(page, 'bank 2, preset 1, PC2 on');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: change bank 2, preset 1, PC2 on to 1');

  // Bank 2 copied onto bank 5, undone, redone.
  await tabToName(page, 'Copy bank 2');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Escape');
  assert.equal(await focusedName(page), 'bank 2, preset 1');
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await tabToName(page, 'Paste onto bank 5');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: copy bank 2 onto bank 5');
  assert.equal(await fieldValue(page, 'bank 5, preset 1, PC1'), '100');
  assert.equal(await fieldValue(page, 'bank 5, preset 1, Name'), 'Ambient Swell Shimmer Verb');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyZ');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => document.querySelector('#redo').textContent === 'Redo: copy bank 2 onto bank 5');
  assert.equal(await fieldValue(page, 'bank 5, preset 1, PC1'), '51');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyY');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: copy bank 2 onto bank 5');
  assert.equal(await fieldValue(page, 'bank 5, preset 1, PC1'), '100');

  // One field set for the whole bank, in one step.
  await tabToName(page, 'Field to set');
  await page.keyboard.type('ExpA ctrl');
  assert.equal(await page.$eval('#set-column', (e) => e.selectedOptions[0].textContent), 'ExpA ctrl');
  await page.keyboard.press('Tab');
  await page.keyboard.type('7');
  await tabToName(page, 'Set in bank 5');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: set ExpA ctrl to 7 in bank 5');
  assert.equal(await fieldValue(page, 'bank 5, preset 1, ExpA ctrl'), '7');

  // A spreadsheet's line pasted onto a preset's box.
  await page.keyboard.press('Escape');
  assert.equal(await focusedName(page), 'bank 5, preset 1');
  const pastedCells = lines[2].split(',').slice(0, 30);
  pastedCells[2] = '9';
  const pasted = [...pastedCells, 'Pasted Lead'].join('\t');
  await page.evaluate((line) => navigator.clipboard.writeText(line), pasted);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyV');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: paste a line from the clipboard onto bank 5, preset 1');

  // Saved: the opened bytes outside the edited cells, and kelvorn's dump of
  // it is the page's.
  const saved = Buffer.from(await saveByKeyboard(page, 'sheet', 'presets.csv')).toString('latin1').split('\n');
  const expected = lines.slice();
  const cellsOf = (line) => line.split(',');
  const bank2 = lines.slice(22, 32).map(cellsOf);
  for (let preset = 0; preset < 10; preset++) {
    const cells = cellsOf(lines[52 + preset]);
    const from = bank2[preset].slice();
    if (preset === 0) {
      from[2] = '100';
      from[19] = '1';
    }
    expected[52 + preset] = [...cells.slice(0, 2), ...from.slice(2, 11), '7', ...from.slice(12)].join(',');
  }
  expected[52] = ['5', '1', ...pastedCells.slice(2), 'Pasted Lead'].join(',');
  const bank2First = cellsOf(lines[22]);
  bank2First[2] = '100';
  bank2First[19] = '1';
  expected[22] = bank2First.join(',');
  assert.deepEqual(saved, expected);
  const dump = await saveByKeyboard(page, 'dump', 'presets.syx');
  const kelvorn = native('kelvorn', ['presets.csv', 'presets.syx'], { 'presets.csv': Buffer.from(saved.join('\n'), 'latin1') });
  assert.ok(bytesEqual(dump, kelvorn.files['presets.syx']), 'kelvorn gives the page\'s dump from the saved sheet');

  // Changed after the save: kept in the browser, asked before leaving, and
  // offered back when the page opens again.
  await tabToName(page, 'PC3 ch');
  await replaceValue(page, '5');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: change PC3 ch to 5');
  await page.reload();
  await page.waitForSelector('html[data-ready=true]');
  assert.deepEqual(dialogs, ['beforeunload']);
  await tabToName(page, 'Bring back presets.csv');
  await page.keyboard.press('Enter');
  await byName(page, 'PC3 ch');
  assert.equal(await fieldValue(page, 'PC3 ch'), '5');
  assert.equal(await text(page, '#box-5-0 .name'), 'Pasted Lead');
  assert.equal(await undoText(page), 'Undo: bring back the kept changes');
  await assertQuiet(page);
  await page.close();
});

// The open form of a preset at 200 % zoom and on a phone: nothing but the
// grid scrolls sideways, and the form stays whole in view wherever the grid
// is scrolled; a preset is found, edited and its sheet and dump saved there.
test('at 200 % zoom and on a 390 px phone, a preset is found, edited and saved with its form whole in view', async () => {
  for (const viewport of [
    { width: 640, height: 900, deviceScaleFactor: 2 },
    { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  ]) {
    const at = viewport.width + ' px';
    const page = await openPage({}, viewport);
    await openFile(page, 'main-file', example);
    await tabToName(page, 'bank 0, preset 1');
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
    for (let i = 0; i < 8; i++) await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    await byName(page, 'bank 3, preset 9, PC1');
    const outside = (scrollTo) => page.evaluate((end) => {
      const scroller = document.querySelector('.table-scroll');
      scroller.scrollLeft = end ? scroller.scrollWidth : 0;
      const box = scroller.getBoundingClientRect();
      const controls = document.querySelectorAll('.preset-form input, .preset-form select, .preset-form button');
      return {
        page: document.documentElement.scrollWidth - window.innerWidth,
        controls: controls.length,
        outside: [...controls].filter((c) => {
          const r = c.getBoundingClientRect();
          return r.left < box.left - 1 || r.right > box.right + 1 || r.width === 0;
        }).map((c) => c.getAttribute('aria-label') || c.textContent),
      };
    }, scrollTo);
    for (const end of [false, true]) {
      const seen = await outside(end);
      assert.ok(seen.page <= 0, 'the page scrolls sideways by ' + seen.page + ' px at ' + at);
      assert.ok(seen.controls > 40, 'the form\'s controls at ' + at);
      assert.deepEqual(seen.outside, [], 'controls out of view at ' + at + (end ? ', the grid scrolled to its end' : ''));
    }
    await tabToName(page, 'bank 3, preset 9, PC1');
    await replaceValue(page, '17');
    await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: change bank 3, preset 9, PC1 to 17');
    assert.equal((await text(page, '#box-3-8 .lines')).split('\n')[0], 'PC1 17');
    const saved = await saveByKeyboard(page, 'sheet', 'presets.csv');
    const expected = fs.readFileSync(example, 'latin1').split('\n');
    expected[40] = expected[40].replace(/^3,9,[0-9]+,/, '3,9,17,');
    assert.equal(Buffer.from(saved).toString('latin1'), expected.join('\n'), 'the sheet saved at ' + at);
    const dump = await saveByKeyboard(page, 'dump', 'presets.syx');
    const kelvorn = native('kelvorn', ['presets.csv', 'presets.syx'], { 'presets.csv': saved });
    assert.ok(bytesEqual(dump, kelvorn.files['presets.syx']), 'kelvorn\'s dump of the saved sheet at ' + at);
    await assertQuiet(page);
    await page.close();
  }
});

test('a new sheet, and the sheet of a dump, edited and saved as kelvorn-decode writes them', async () => {
  const page = await openPage();
  await tabToName(page, 'New sheet');
  await page.keyboard.press('Enter');
  await tabToName(page, 'bank 0, preset 1');
  await page.keyboard.press('Enter');
  await byName(page, 'bank 0, preset 1, Name');
  await tabToName(page, 'bank 0, preset 1, PC1 on');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: change bank 0, preset 1, PC1 on to 1');
  const saved = await saveByKeyboard(page, 'sheet', 'new.csv');
  const dump = native('kelvorn', ['new.csv', 'new.syx'], { 'new.csv': saved });
  assert.equal(dump.status, 0);
  const decoded = native('kelvorn-decode', ['new.syx', 'decoded.csv'], { 'new.syx': dump.files['new.syx'] });
  assert.ok(bytesEqual(saved, decoded.files['decoded.csv']), 'the new sheet is as kelvorn-decode writes it');

  // The device's dump opened: its sheet edited, and saved with the edit alone.
  await openFile(page, 'main-file', deviceDump);
  await tabToName(page, 'Edit its sheet');
  await page.keyboard.press('Enter');
  await tabToName(page, 'PC2 ch');
  await replaceValue(page, '3');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: change PC2 ch to 3');
  const edited = Buffer.from(await saveByKeyboard(page, 'sheet', 'example-device-settings.csv')).toString('latin1').split('\n');
  const plain = native('kelvorn-decode', ['device.syx', 'device.csv'], { 'device.syx': read(deviceDump) });
  const expected = Buffer.from(plain.files['device.csv']).toString('latin1').split('\n');
  const globals = expected[104].split(',');
  globals[1] = '3';
  expected[104] = globals.join(',');
  assert.deepEqual(edited, expected);
  await assertQuiet(page);
  await page.close();
});

test('a new sheet from the example: the example\'s own bytes, and kelvorn\'s dump of it', async () => {
  const page = await openPage();
  await tabToName(page, 'New sheet from the example');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#actions a[download="presets.syx"]');
  assert.equal(await text(page, '#result-heading'), 'Sheet: presets.csv');
  assert.equal(await text(page, '#status'), Buffer.from(native('kelvorn', ['--check', 'presets.csv'], { 'presets.csv': read(example) }).console).toString().trim().split('\n').pop());
  assert.ok(bytesEqual(await saveByKeyboard(page, 'sheet', 'presets.csv'), read(example)), 'the example as it stands');
  const kelvorn = native('kelvorn', ['presets.csv', 'presets.syx'], { 'presets.csv': read(example) });
  assert.ok(bytesEqual(await saveByKeyboard(page, 'dump', 'presets.syx'), kelvorn.files['presets.syx']), 'kelvorn\'s dump of the example');
  await assertQuiet(page);
  await page.close();
});

test('a preset tried through MIDI: its enabled messages on their channels, sent by the page', async () => {
  const page = await openPage({ timeScale: 0.01 });
  await connect(page);
  await choose(page, 'out-usb', 'in-usb');
  await openFile(page, 'main-file', example);
  await tabToName(page, 'bank 0, preset 1');
  await page.keyboard.press('Enter');
  await tabToName(page, 'Try this preset');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('#try-result').textContent !== '');
  assert.match(await text(page, '#try-result'), /^Sent bank 0, preset 1's 2 messages to 'USB MIDI Interface MIDI 1': sent by this page/);
  // Line 3 of the example: PC1 1 and CC1 80 at 0 are on, on channel 1.
  // What is sent reaches the device after send() returns.
  await page.waitForFunction(() => window.__standIn.device.received.length >= 5);
  assert.deepEqual(await page.evaluate(() => window.__standIn.device.received), [0xc0, 0, 0xb0, 80, 0]);
  // With the note on too and its channel 3, the note's off follows its on.
  await tabToName(page, 'bank 0, preset 1, Note on');
  await page.keyboard.press('Space');
  await tabToName(page, 'Note ch');
  await replaceValue(page, '3');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: change Note ch to 3');
  await tabToName(page, 'Try this preset');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.__standIn.device.received.length === 16);
  assert.deepEqual((await page.evaluate(() => window.__standIn.device.received)).slice(5), [0xc0, 0, 0xb0, 80, 0, 0x92, 60, 127, 0x82, 60, 0]);
  await assertQuiet(page);
  await page.close();
});

test('Ctrl+C on a box puts its sheet line on the clipboard, Ctrl+V pastes it onto another, Ctrl+Shift+X swaps', async () => {
  const page = await openPage();
  await page.browserContext().overridePermissions('file://', ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']).catch(() => {});
  await openFile(page, 'main-file', example);
  await tabToName(page, 'bank 0, preset 1');
  const press = async (key, shift = false) => {
    await page.keyboard.down('Control');
    if (shift) await page.keyboard.down('Shift');
    await page.keyboard.press(key);
    if (shift) await page.keyboard.up('Shift');
    await page.keyboard.up('Control');
  };
  await press('KeyC');
  const line = fs.readFileSync(example, 'latin1').split('\n')[2].split(',').join('\t');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), line);
  await page.keyboard.press('ArrowRight');
  await press('KeyV');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: copy bank 0, preset 1 onto bank 0, preset 2');
  assert.equal(await focusedName(page), 'bank 0, preset 2');
  assert.equal(await text(page, '#box-0-1 .name'), 'Clean');
  await page.keyboard.press('ArrowRight');
  await press('KeyX', true);
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: swap bank 0, preset 1 with bank 0, preset 3');
  assert.equal(await text(page, '#box-0-0 .name'), 'Clean Slapback');
  assert.equal(await text(page, '#box-0-2 .name'), 'Clean');
  await assertQuiet(page);
  await page.close();
});

test('before Send, Verify shows where the device differs from the edited sheet, field by field', async () => {
  const page = await openPage({ timeScale: 0.01 });
  await connect(page);
  await choose(page, 'out-usb', 'in-usb');
  await openFile(page, 'main-file', example);
  const dump = native('kelvorn', ['presets.csv', 'presets.syx'], { 'presets.csv': read(example) }).files['presets.syx'];
  await tabToName(page, 'bank 0, preset 1');
  for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowDown');
  for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Enter');
  await tabToName(page, 'bank 5, preset 6, ExpA min');
  await replaceValue(page, '5');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: change bank 5, preset 6, ExpA min to 5');
  await page.keyboard.press('Escape');
  await tabTo(page, '#midi-verify');
  await page.keyboard.press('Enter');
  await logHas(page, /Waiting up to 60 s for the dump/);
  await page.evaluate((bytes) => window.__standIn.play(bytes), Array.from(dump));
  const log = await logHas(page, /the FCB1010 does not hold 'presets\.syx': send it/);
  assert.match(log, /bank 5, preset 6 \(M58, ExpA min\): 5 in the file, 0 on the device\n/);
  await assertQuiet(page);
  await page.close();
});

test('a sheet whose shape is wrong: a field the reader cannot place is read-only and says why, with the check\'s line', async () => {
  const lines = fs.readFileSync(example, 'latin1').split('\n');
  const cells = lines[50].split(',');
  cells.splice(11, 1, '"7', '8"');
  lines[50] = cells.join(',');
  const sheet = path.join(work, 'quoted.csv');
  fs.writeFileSync(sheet, Buffer.from(lines.join('\n'), 'latin1'));
  const check = Buffer.from(native('kelvorn', ['--check', 'quoted.csv'], { 'quoted.csv': read(sheet) }).console).toString();
  const checkLine = check.split('\n').find((l) => /^[A-Z]+51: error: /.test(l));
  assert.ok(checkLine, 'kelvorn --check names a cell of line 51');

  const page = await openPage();
  await openFile(page, 'main-file', sheet);
  await (await page.waitForSelector('#box-4-8')).click();
  const field = await byName(page, 'bank 4, preset 9, ExpA ctrl');
  assert.equal(await field.evaluate((e) => e.readOnly && e.getAttribute('aria-readonly')), 'true');
  const said = await field.evaluate((e) => e.getAttribute('aria-describedby').split(' ').map((id) => document.getElementById(id).textContent).join(' '));
  assert.ok(said.includes('read-only') && said.includes('Mend the sheet') && said.endsWith(checkLine), said);
  await field.focus();
  await page.keyboard.type('9');
  await page.keyboard.press('Tab');
  assert.equal(await page.$eval('#undo', (e) => e.textContent), 'Undo', 'nothing written');
  // The line before it is in its place.
  await page.keyboard.press('Escape');
  await (await page.waitForSelector('#box-4-7')).click();
  await (await byName(page, 'bank 4, preset 8, PC1')).focus();
  await replaceValue(page, '12');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: change bank 4, preset 8, PC1 to 12');
  await assertQuiet(page);
  await page.close();
});

test('a paste refused says so at its box; an empty clipboard pastes nothing; a bank\'s copy goes over ten presets only when the owner says so', async () => {
  const page = await openPage();
  await page.browserContext().overridePermissions('file://', ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']).catch(() => {});
  const dialogs = [];
  let answer = false;
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    if (answer) dialog.accept();
    else dialog.dismiss();
  });
  await openFile(page, 'main-file', example);
  await tabToName(page, 'bank 0, preset 1');
  const ctrl = async (key) => {
    await page.keyboard.down('Control');
    await page.keyboard.press(key);
    await page.keyboard.up('Control');
  };
  const refusalAt = (box) => page.waitForSelector(`#${box} #paste-refusal[role=alert]`).then((e) => e.evaluate((p) => p.textContent));

  // A copy taken, then the clipboard emptied: nothing is pasted.
  await ctrl('KeyC');
  await page.evaluate(() => navigator.clipboard.writeText(''));
  await page.keyboard.press('ArrowRight');
  await ctrl('KeyV');
  assert.equal(await refusalAt('box-0-1'), 'Nothing was pasted: the clipboard is empty. Copy a preset or a bank first (Ctrl+C on its box, or its Copy button).');
  assert.equal(await page.$eval('#undo', (e) => e.textContent), 'Undo');
  assert.equal(await focusedName(page), 'bank 0, preset 2');

  // Text that is no preset's line: the core's refusal, at the box.
  await page.evaluate(() => navigator.clipboard.writeText('hello'));
  await ctrl('KeyV');
  assert.match(await refusalAt('box-0-1'), /./);
  assert.equal(await page.$('#edit-message'), null, 'said at the box, not elsewhere');

  // A bank's copy pasted from a box: asked first; declined, nothing changes.
  await page.keyboard.press('Enter');
  await tabToName(page, 'Copy bank 0');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.querySelector('#paste-refusal') === null);
  await page.keyboard.press('ArrowDown');
  assert.equal(await focusedName(page), 'bank 1, preset 2');
  await ctrl('KeyV');
  for (let i = 0; i < 100 && !dialogs.length; i++) await new Promise((resolve) => setTimeout(resolve, 50));
  assert.deepEqual(dialogs, ['The copy is a whole bank (bank 0). Paste it over the ten presets of bank 1?']);
  assert.equal(await page.$eval('#undo', (e) => e.textContent), 'Undo');
  answer = true;
  await ctrl('KeyV');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: copy bank 0 onto bank 1');
  assert.equal(await text(page, '#box-1-0 .name'), 'Clean');
  await assertQuiet(page);
  await page.close();
});

test('a name of hundreds of letters keeps the grid within the page and is shown whole in its preset; the Name field shows 24 characters; a channel\'s box says its name once', async () => {
  const long = 'Ab'.repeat(200);
  const lines = fs.readFileSync(example, 'latin1').split('\n');
  const cells = lines[2].split(',');
  cells[30] = long;
  lines[2] = cells.join(',');
  const sheet = path.join(work, 'long-name.csv');
  fs.writeFileSync(sheet, Buffer.from(lines.join('\n'), 'latin1'));
  const page = await openPage();
  await openFile(page, 'main-file', sheet);
  await page.waitForSelector('#box-0-0');
  const widths = () => page.evaluate(() => {
    const scroller = document.querySelector('.table-scroll');
    return { page: document.documentElement.scrollWidth - window.innerWidth, grid: scroller.scrollWidth - scroller.clientWidth };
  });
  assert.deepEqual(await widths(), { page: 0, grid: 0 }, 'nothing scrolls sideways');
  assert.ok(long.startsWith(await text(page, '#box-0-0 .name')), 'the box shows the name as the sheet\'s reading gives it');
  await (await page.$('#box-0-0')).click();
  const name = await byName(page, 'bank 0, preset 1, Name');
  // Whole, every letter of the cell (the reader keeps 100), and the field's
  // value the same.
  assert.equal(await page.$eval('.preset-form .full-name', (e) => e.textContent), long);
  assert.equal(await name.evaluate((e) => e.value), long);
  assert.ok(await page.$eval('.preset-form .full-name', (e) => e.getBoundingClientRect().right <= document.querySelector('.table-scroll').getBoundingClientRect().right), 'shown within the grid');
  assert.deepEqual(await widths(), { page: 0, grid: 0 }, 'nothing scrolls sideways with the preset open');
  // Another field of the preset changed and the sheet saved: the name's cell
  // is as it was.
  await tabToName(page, 'bank 0, preset 1, PC1');
  await replaceValue(page, '17');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: change bank 0, preset 1, PC1 to 17');
  const expected = lines.slice();
  expected[2] = expected[2].replace(/^0,1,[0-9]+,/, '0,1,17,');
  await (await byName(page, 'Save the sheet (long-name.csv)')).click();
  assert.equal(Buffer.from(await waitForDownload(page, 'long-name.csv')).toString('latin1'), expected.join('\n'));
  assert.equal(await name.evaluate((e) => e.value), long);
  // 24 characters of a name fit in the field as they are.
  await name.evaluate((e) => (e.value = 'Ambient Swell Shimmer Vb'));
  assert.ok(await name.evaluate((e) => e.scrollWidth <= e.clientWidth), 'the Name field shows 24 characters');
  // Each channel's box: its field names it, and nothing else does.
  const channelTexts = await page.$$eval('table.globals td', (cells) => cells.map((c) => c.innerText));
  for (const [i, shown] of channelTexts.entries()) {
    const label = await page.$$eval('table.globals td label', (labels, i) => labels[i] && labels[i].textContent, i);
    if (!label) continue;
    assert.equal(shown.split(label).length - 1, 1, `the box of ${label} says its name once: ${JSON.stringify(shown)}`);
  }
  await assertQuiet(page);
  await page.close();
});
