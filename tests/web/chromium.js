// What the page's tests in headless Chromium share: where the page, Chromium
// and puppeteer-core are (from the environment CTest sets), the skip or the
// failure where one is missing, one Chromium for the test file, bounded in
// time and stopped by its process id on every path, and a fresh tab on the
// page with the Web MIDI stand-in in place before the page's scripts run.
//
// Environment: KELVORN_BUILD_DIR, KELVORN_SOURCE_DIR, KELVORN_NODE_MODULES
// (where puppeteer-core is installed), KELVORN_CHROMIUM (default
// /usr/bin/chromium), KELVORN_REQUIRE_CHROMIUM=1 to fail instead of skip.
'use strict';

const { before, after } = require('node:test');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const build = path.resolve(process.env.KELVORN_BUILD_DIR || 'build');
const source = path.resolve(process.env.KELVORN_SOURCE_DIR || '.');
const nodeModules = process.env.KELVORN_NODE_MODULES || path.join(build, 'web-test/node_modules');
const chromium = process.env.KELVORN_CHROMIUM || '/usr/bin/chromium';
const pagePath = path.join(build, 'kelvorn.html');
const standInSource = fs.readFileSync(path.join(__dirname, 'midi-stand-in.js'), 'utf8');
const fileSystemStandIn = fs.readFileSync(path.join(__dirname, 'file-system-stand-in.js'), 'utf8');

// Exits 77 (skipped) with its reason, or 1 where CI requires the test.
function skipOrFail(reason) {
  if (process.env.KELVORN_REQUIRE_CHROMIUM === '1') {
    console.error('cannot test the page: ' + reason);
    process.exit(1);
  }
  console.log('skipped: ' + reason);
  process.exit(77);
}

function loadPuppeteer() {
  if (!fs.existsSync(pagePath)) skipOrFail(pagePath + ' is not built: install emscripten and build again');
  if (!fs.existsSync(chromium)) skipOrFail('no Chromium at ' + chromium + ' (Debian package chromium)');
  try {
    return require(path.join(nodeModules, 'puppeteer-core'));
  } catch (error) {
    return skipOrFail('no puppeteer-core in ' + nodeModules + ' (npm ci --prefix build/web-test, as .ci/run does)');
  }
}

// One Chromium for the test file that calls it, started before its first
// test; `what` names the test in the line said when `limitMs` runs out.
// Returns the test's folder, the browser and openPage.
function useChromium({ what, folderPrefix, limitMs }) {
  const puppeteer = loadPuppeteer();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), folderPrefix));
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
    console.error(what + ' ran longer than ' + limitMs / 1000 + ' s: Chromium stopped');
    stopChromium();
    process.exit(1);
  }, limitMs);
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
  // of the tab's own. What the page logged and asked for is in `page.seen`.
  // The page has no File System Access API, as in Firefox and Safari,
  // unless `fileSystem` configures its stand-in
  // (tests/web/file-system-stand-in.js).
  async function openPage(midi = {}, viewport = { width: 1400, height: 1000 }, url = 'file://' + pagePath, beforeLoad = null,
    fileSystem = null) {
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
    await page.evaluateOnNewDocument(() => {
      for (const picker of ['showOpenFilePicker', 'showSaveFilePicker', 'showDirectoryPicker']) {
        delete Window.prototype[picker];
        delete window[picker];
      }
    });
    if (fileSystem) {
      await page.evaluateOnNewDocument('window.__fileSystemConfig = ' + JSON.stringify(fileSystem) + ';\n' + fileSystemStandIn);
    }
    if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
    await page.goto(url);
    await page.waitForSelector('html[data-ready=true]', { timeout: 30000 });
    page.seen = seen;
    page.session = session;
    return page;
  }

  return { work, browser: () => browser, openPage };
}

module.exports = { build, source, pagePath, skipOrFail, useChromium };
