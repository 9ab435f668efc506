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

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { nativeRun } = require('./native.js');

const build = path.resolve(process.env.KELVORN_BUILD_DIR || 'build');
const source = path.resolve(process.env.KELVORN_SOURCE_DIR || '.');
const nodeModules = process.env.KELVORN_NODE_MODULES || path.join(build, 'web-test/node_modules');
const chromium = process.env.KELVORN_CHROMIUM || '/usr/bin/chromium';
const pagePath = path.join(build, 'kelvorn.html');
const example = path.join(source, 'examples/presets.csv');
const deviceDump = path.join(source, 'tests/fixtures/example-device-settings.syx');
const librarianFile = path.join(source, 'tests/fuzz/corpus/dump/librarian-stream.syx');
const standInSource = fs.readFileSync(path.join(__dirname, 'midi-stand-in.js'), 'utf8');
const runLimitMs = 600000;

function skipOrFail(reason) {
  if (process.env.KELVORN_REQUIRE_CHROMIUM === '1') {
    console.error('cannot test the page: ' + reason);
    process.exit(1);
  }
  console.log('skipped: ' + reason);
  process.exit(77);
}

if (!fs.existsSync(pagePath)) skipOrFail(pagePath + ' is not built: install emscripten and build again');
if (!fs.existsSync(chromium)) skipOrFail('no Chromium at ' + chromium + ' (Debian package chromium)');
let puppeteer;
try {
  puppeteer = require(path.join(nodeModules, 'puppeteer-core'));
} catch (error) {
  skipOrFail('no puppeteer-core in ' + nodeModules + ' (npm ci --prefix build/web-test, as .ci/run does)');
}
if (spawnSync('pdfinfo', ['-v']).error) skipOrFail('no pdfinfo (Debian package poppler-utils)');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvorn-browser-'));
const native = (program, args, files) => nativeRun(build, program, args, files);
const read = (file) => new Uint8Array(fs.readFileSync(file));
let browser = null;
let chromiumPid = null;

function stopChromium() {
  if (chromiumPid !== null) {
    try {
      process.kill(chromiumPid, 'SIGKILL');
    } catch (error) {
      // Already gone.
    }
    chromiumPid = null;
  }
}
process.on('exit', () => {
  stopChromium();
  // Chromium's last writes into its profile may still be under way.
  fs.rmSync(work, { recursive: true, force: true, maxRetries: 10 });
});
// Stopped from outside (CTest's time limit, Ctrl-C): Chromium goes too.
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
  process.on(signal, () => {
    stopChromium();
    process.exit(1);
  });
}
const watchdog = setTimeout(() => {
  console.error('the browser test ran longer than ' + runLimitMs / 1000 + ' s: Chromium stopped');
  stopChromium();
  process.exit(1);
}, runLimitMs);
watchdog.unref();

before(async () => {
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(work, 'profile-')),
    timeout: 60000,
    protocolTimeout: 120000,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage'],
  });
  chromiumPid = browser.process().pid;
});

after(async () => {
  if (browser) await browser.close().catch(() => {});
  stopChromium();
});

// A fresh tab on the page from disk, with the MIDI stand-in configured by
// `midi` in place before the page's scripts run; downloads go to a folder
// of the tab's own.
async function openPage(midi = {}, viewport = { width: 1400, height: 1000 }, url = 'file://' + pagePath) {
  const page = await browser.newPage();
  // Bounds for a slow machine, not measures: every wait ends by then.
  page.setDefaultTimeout(90000);
  await page.setViewport(viewport);
  const seen = { errors: [], requests: [], downloads: fs.mkdtempSync(path.join(work, 'downloads-')) };
  page.on('pageerror', (error) => seen.errors.push('page error: ' + error.message));
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') seen.errors.push(message.type() + ': ' + message.text());
  });
  page.on('request', (request) => seen.requests.push(request.url()));
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: seen.downloads });
  await page.evaluateOnNewDocument('window.__standInConfig = ' + JSON.stringify(midi) + ';\n' + standInSource);
  await page.evaluateOnNewDocument(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));
  });
  await page.goto(url);
  await page.waitForSelector('html[data-ready=true]', { timeout: 30000 });
  page.seen = seen;
  page.session = session;
  return page;
}

// Nothing but the page itself and what it made: no network, no error, and
// nothing that its Content-Security-Policy had to block.
async function assertQuiet(page, home = 'file:') {
  const outside = page.seen.requests.filter((url) => !url.startsWith(home) && !/^(data|blob):/.test(url));
  assert.deepEqual(outside, [], 'requests that leave the page');
  assert.deepEqual(page.seen.errors, [], 'errors in the page');
  assert.deepEqual(await page.evaluate(() => window.__violations), [], 'blocked by the page\'s policy');
}

async function waitForDownload(page, name) {
  const file = path.join(page.seen.downloads, name);
  for (let i = 0; i < 600; i++) {
    if (fs.existsSync(file)) return read(file);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('no download ' + name + ' in ' + page.seen.downloads + ': ' + fs.readdirSync(page.seen.downloads));
}

async function openFile(page, inputId, file) {
  const input = await page.$('#' + inputId);
  await input.uploadFile(file);
}

const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
const bytesEqual = (a, b) => Buffer.from(a).equals(Buffer.from(b));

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
    cells.map((cell) => ({ kind: cell.className, findings: [...cell.querySelectorAll('.finding')].map((f) => f.textContent) }))
  );
  const lineOf = (cell) => report.split('\n').find((l) => l.startsWith(cell + ': '));
  assert.deepEqual(marked, [
    { kind: 'error', findings: [lineOf('C48')] },
    { kind: 'error', findings: [lineOf('H74')] },
    { kind: 'error', findings: [lineOf('A105')] },
  ]);
  // Bank 4, switch 6 is the cell marked for C48.
  const c48 = await page.$$eval('table.presets:not(.globals) tbody tr', (rows) => rows[4].children[6].className);
  assert.equal(c48, 'error');
  const conversion = native('kelvorn', ['broken.csv', 'broken.syx'], { 'broken.csv': read(file) });
  assert.ok((await text(page, '#console')).includes(Buffer.from(conversion.console).toString()), 'kelvorn\'s refusal in the console pane');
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
  const opened = browser.waitForTarget((target) => target.opener() === page.target() && target.url().startsWith('blob:'), { timeout: 20000 });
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

test('at 200 % zoom the page reflows: nothing but the preset table scrolls sideways', async () => {
  // A window 1280 pixels wide at 200 % is 640 CSS pixels wide.
  const page = await openPage({}, { width: 640, height: 900, deviceScaleFactor: 2 });
  await openFile(page, 'main-file', example);
  await page.waitForSelector('table.presets');
  const widths = await page.evaluate(() => ({ page: document.documentElement.scrollWidth, window: window.innerWidth }));
  assert.ok(widths.page <= widths.window, 'the page is ' + widths.page + ' px wide in a window of ' + widths.window);
  await page.close();
});

// ---- MIDI ------------------------------------------------------------------

async function connect(page) {
  assert.equal(await page.evaluate(() => window.__standIn.asked), undefined, 'MIDI asked for before Connect');
  await page.click('#midi-connect');
  await page.waitForFunction(() => document.querySelector('#midi-status').textContent !== '');
  return text(page, '#midi-status');
}

test('MIDI: no Web MIDI, access refused, no ports: each said in words, asked for only on Connect', async () => {
  for (const [config, expected] of [
    [{ access: 'absent' }, /has no Web MIDI: open the page in Chrome, Edge or Opera/],
    [{ access: 'refused' }, /refused the page access to MIDI devices \(NotAllowedError: Permission denied\.\): allow MIDI devices/],
    [{ ports: false }, /sees no MIDI ports: connect the MIDI interface/],
  ]) {
    const page = await openPage(config);
    const status = config.access === 'absent'
      ? (await page.click('#midi-connect'), await page.waitForFunction(() => document.querySelector('#midi-status').textContent), await text(page, '#midi-status'))
      : await connect(page);
    assert.match(status, expected);
    if (config.access !== 'absent') assert.equal(await page.evaluate(() => window.__standIn.askedSysex), true);
    await assertQuiet(page);
    await page.close();
  }
});

async function choose(page, output, input) {
  await page.select('#midi-output', output);
  await page.select('#midi-input', input);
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
  await logHas(page, /No preset dump arrived on 'USB MIDI Interface MIDI 1' within 60 s; nothing saved/);
  await assertQuiet(page);
  await page.close();
});

test('MIDI loopback: whole through a cable; through a weak interface nothing whole comes back, and a dump sent whole does not arrive whole', async () => {
  let page = await openPage({ cable: 'loopback', timeScale: 0.5 });
  await connect(page);
  await choose(page, 'out-usb', 'in-usb');
  await page.click('#midi-loopback');
  let log = await logHas(page, /came back whole: the interface takes a dump sent whole/);
  assert.match(log, /Testing 'USB MIDI Interface MIDI 1' to 'USB MIDI Interface MIDI 1'/);
  assert.deepEqual(await page.evaluate(() => window.__standIn.sends), [2352]);
  await assertQuiet(page);
  await page.close();

  page = await openPage({ cable: 'loopback', weak: true, timeScale: 0.5 });
  await connect(page);
  await choose(page, 'out-usb', 'in-usb');
  await page.click('#midi-loopback');
  log = await logHas(page, /Nothing came back within 2 s/);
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
