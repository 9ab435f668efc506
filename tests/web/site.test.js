// Kelvorn's site (site/ in the build folder) as it runs: served by a web
// host of the test's own on the loopback address (static-server.js) and
// used in headless Chromium. The browser finds nothing that stops it from
// installing the site; after the first visit a service worker controls the
// page; with the host stopped the page starts and converts the example to
// kelvorn's dump; a new version served afterwards is announced, taken on
// reload, and the sheet being edited is still there.
//
// Environment as for browser.test.js. The host is started by the test,
// bounded by the test's own time limit, and stopped by its process id on
// every path.
'use strict';

const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { nativeRun } = require('./native.js');
const { build, source, skipOrFail, useChromium } = require('./chromium.js');
const use = require('./page-use.js');

const site = path.join(build, 'site');
const example = path.join(source, 'examples/presets.csv');
if (!fs.existsSync(path.join(site, 'index.html'))) skipOrFail(site + ' is not built: install emscripten and build again');
const { work, openPage } = useChromium({ what: 'the site\'s test', folderPrefix: 'kelvorn-site-', limitMs: 600000 });

// The web host, one at a time: started on `port` (0: any free one) serving
// `folder`, stopped by its process id.
let host = null;
async function startHost(folder, port = 0) {
  const child = spawn(process.execPath, [path.join(__dirname, 'static-server.js'), folder, String(port)], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  host = { pid: child.pid, exited: new Promise((resolve) => child.once('exit', resolve)) };
  const said = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text);
    });
    child.once('exit', (status) => reject(new Error('the web host ended at once (status ' + status + ')')));
  });
  return Number(said.match(/listening on (\d+)/)[1]);
}

async function stopHost() {
  if (!host) return;
  const { pid, exited } = host;
  host = null;
  try {
    process.kill(pid, 'SIGKILL');
  } catch (error) {
    return; // Already gone.
  }
  await exited;
}
process.on('exit', () => {
  if (host) {
    try {
      process.kill(host.pid, 'SIGKILL');
    } catch (error) {
      // Already gone.
    }
  }
});
after(stopHost);

const versionLine = 'a new version of Kelvorn is ready: reload';

test('the site: installable, kept by its service worker, started and used without the host, a new version taken on reload', async () => {
  const port = await startHost(site);
  const home = `http://127.0.0.1:${port}/`;
  const dialogs = [];

  // The first visit: the service worker keeps the site and takes the page.
  let page = await openPage({}, undefined, home);
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.type());
    dialog.accept();
  });
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  const { installabilityErrors } = await page.session.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, [], 'what stops the browser from installing the site');
  const manifest = await page.session.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, [], 'the manifest as the browser reads it');
  assert.equal(await page.$eval('#new-version', (e) => e.textContent), '', 'a new version said on the first visit');

  // A later visit: the page is the service worker's from the start.
  await page.reload();
  await page.waitForSelector('html[data-ready=true]');
  assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null), 'no service worker controls the page');

  // Without the host: the page starts and makes kelvorn's dump.
  await stopHost();
  await page.reload();
  await page.waitForSelector('html[data-ready=true]');
  await use.openFile(page, 'main-file', example);
  const dump = await use.saveByKeyboard(page, 'dump', 'presets.syx');
  const kelvorn = nativeRun(build, 'kelvorn', ['presets.csv', 'presets.syx'], { 'presets.csv': use.read(example) });
  assert.ok(use.bytesEqual(dump, kelvorn.files['presets.syx']), 'the dump made without the host is kelvorn\'s');

  // A preset edited, not saved.
  await use.tabToName(page, 'bank 0, preset 1');
  await page.keyboard.press('Enter');
  await use.byName(page, 'bank 0, preset 1, PC1');
  await use.replaceValue(page, '17');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: change bank 0, preset 1, PC1 to 17');

  // A new version on the same address: the next visit finds it, the open
  // page says so, and its reload brings it and the edited sheet back.
  const next = path.join(work, 'next-site');
  fs.cpSync(site, next, { recursive: true });
  const index = path.join(next, 'index.html');
  fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace(/<title>Kelvorn /, '<title>Next Kelvorn '));
  const worker = path.join(next, 'service-worker.js');
  fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(/^const version = '/, 'const version = \'next-'));
  await startHost(next, port);
  const visit = await openPage({}, undefined, home);
  // The open page is behind the visit's tab, where the browser draws no
  // frames: asked by time, not by frame.
  await page.waitForFunction((line) => document.querySelector('#new-version').textContent === line, { polling: 200 }, versionLine);
  await visit.close();
  await page.bringToFront();
  assert.match(await page.title(), /^Kelvorn /, 'the open page runs on as it started');
  await use.tabToName(page, 'reload');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.title.startsWith('Next Kelvorn ') && document.documentElement.dataset.ready === 'true');
  assert.deepEqual(dialogs, ['beforeunload'], 'asked before leaving the edited sheet');
  await use.tabToName(page, 'Bring back presets.csv');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('#undo') && document.querySelector('#undo').textContent === 'Undo: bring back the kept changes');
  assert.equal(await page.$eval('#box-0-0 .lines', (e) => e.textContent.split('\n')[0]), 'PC1 17');
  assert.equal(await page.$eval('#new-version', (e) => e.textContent), '', 'a new version said again after taking it');

  // Nothing the owner opened or saved is kept by the site.
  const kept = await page.evaluate(async () => {
    const urls = [];
    for (const name of await caches.keys()) {
      for (const request of await (await caches.open(name)).keys()) urls.push(name + ' ' + new URL(request.url).pathname);
    }
    return urls.sort();
  });
  const files = fs.readdirSync(site).filter((name) => name !== 'service-worker.js').sort();
  assert.deepEqual(kept.map((line) => line.split(' ')[1]), files.map((name) => '/' + name).sort());
  assert.ok(kept.every((line) => line.startsWith('kelvorn-next-')), 'the old version\'s files are gone: ' + kept);
  assert.deepEqual(page.seen.errors.filter((e) => !e.includes('ERR_CONNECTION_REFUSED')), [], 'errors in the page');
  assert.deepEqual(await page.evaluate(() => window.__violations), [], 'blocked by the page\'s policy');
  await page.close();
});
