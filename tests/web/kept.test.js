// The page keeps every edited sheet until it is saved or discarded, in
// headless Chromium as a person uses it: another file, a new sheet and the
// example drop no edits; each kept sheet is brought back or discarded by its
// name; a saved download's copy goes when the saved file is opened again;
// two tabs keep their own; entries planted in the browser's storage are set
// aside and named, and the earlier pages' entry is moved. Saving through a
// stand-in for the File System Access API (tests/web/file-system-stand-in.js)
// writes into the opened file, asks where for Save as, and a write that
// fails says so and keeps everything.
//
// Environment as tests/web/browser.test.js.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { source, useChromium } = require('./chromium.js');

const example = path.join(source, 'examples/presets.csv');
const exampleBytes = fs.readFileSync(example);
const chromium = useChromium({ what: 'the kept-work test', folderPrefix: 'kelvorn-kept-', limitMs: 600000 });

const { work } = chromium;

// A tab on the page with nothing kept in the browser from an earlier test.
async function openPage(...args) {
  const page = await chromium.openPage(...args);
  await page.evaluate(() => new Promise((resolve) => {
    localStorage.clear();
    const deleting = indexedDB.deleteDatabase('kelvorn-kept');
    deleting.onsuccess = deleting.onerror = () => resolve();
  }));
  await page.reload();
  await page.waitForSelector('html[data-ready=true]');
  return page;
}

const aria = (name) => `::-p-aria(${JSON.stringify(name)})`;
const byName = (page, name) => page.waitForSelector(aria(name));
const press = async (page, name) => (await byName(page, name)).click();
const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

async function assertQuiet(page) {
  assert.deepEqual(page.seen.errors, [], 'errors in the page');
  assert.deepEqual(await page.evaluate(() => window.__violations), [], 'blocked by the page\'s policy');
}

async function openFile(page, file) {
  await (await page.$('#main-file')).uploadFile(file);
}

async function waitHeading(page, heading) {
  await page.waitForFunction((h) => document.querySelector('#result-heading').textContent === h, {}, heading);
}

// One field of a preset changed as a person changes it: the box chosen,
// the field's text replaced, Tab.
async function field(page, bank, preset, column) {
  const name = `bank ${bank}, preset ${preset + 1}, ${column}`;
  if (!(await page.$(aria(name)))) await (await page.waitForSelector(`#box-${bank}-${preset}`)).click();
  return byName(page, name);
}
const fieldValue = async (page, bank, preset, column) => (await field(page, bank, preset, column)).evaluate((e) => e.value);

async function setField(page, bank, preset, column, value) {
  const name = `bank ${bank}, preset ${preset + 1}, ${column}`;
  await (await field(page, bank, preset, column)).focus();
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.type(value);
  await page.keyboard.press('Tab');
  await page.waitForFunction((t) => document.querySelector('#undo').textContent === t, {}, `Undo: change ${name} to ${value}`);
}

// What the browser keeps, read as another script on the page would.
const keptNow = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const opening = indexedDB.open('kelvorn-kept');
  opening.onerror = () => reject(opening.error);
  opening.onsuccess = () => {
    const db = opening.result;
    const t = db.transaction(['sheets', 'set-aside']);
    const sheets = t.objectStore('sheets').getAll();
    const aside = t.objectStore('set-aside').count();
    t.oncomplete = () => {
      db.close();
      const list = sheets.result.map((e) => ({ name: e.name, edits: e.edits.map((x) => x.text), downloaded: !!e.downloaded }));
      resolve({ sheets: list.sort((a, b) => (JSON.stringify(a) < JSON.stringify(b) ? -1 : 1)), setAside: aside.result });
    };
  };
}));

async function waitKept(page, expected) {
  let seen;
  for (let i = 0; i < 100; i++) {
    seen = await keptNow(page);
    if (JSON.stringify(seen.sheets) === JSON.stringify(expected)) return seen;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.deepEqual(seen.sheets, expected, 'kept in the browser');
  return seen;
}

// The lines of the kept list, as shown.
const keptList = (page) => page.$$eval('#kept li', (items) => items.map((li) => li.textContent));
async function waitKeptList(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test([...document.querySelectorAll('#kept li')].map((li) => li.textContent).join('\n')), {}, pattern.source);
}

// The example with bank 0, preset 1's PC1 set to `pc`.
const exampleWith = (pc) => {
  const lines = exampleBytes.toString('latin1').split('\n');
  assert.match(lines[2], /^0,1,[0-9]+,/);
  lines[2] = lines[2].replace(/^0,1,[0-9]+,/, `0,1,${pc},`);
  return Buffer.from(lines.join('\n'), 'latin1');
};

test('another file, a new sheet and the example drop no edits; each kept sheet brought back or discarded by its name; a download kept until opened again', async () => {
  const page = await openPage();
  await openFile(page, example);
  await setField(page, 0, 0, 'PC1', '99');
  await press(page, 'New sheet');
  await waitHeading(page, 'Sheet: new.csv');
  await waitKeptList(page, /^presets\.csv: 1 cell changed, kept /);
  await byName(page, 'Bring back presets.csv');
  await setField(page, 0, 0, 'PC1', '5');
  await press(page, 'New sheet from the example');
  await waitHeading(page, 'Sheet: presets.csv');
  await waitKeptList(page, /new\.csv: 1 cell changed/);
  await waitKept(page, [{ name: 'new.csv', edits: ['5'], downloaded: false }, { name: 'presets.csv', edits: ['99'], downloaded: false }]);
  assert.equal((await keptList(page)).length, 2, 'both kept sheets listed while an unedited one is open');

  // Brought back: its edits one step to undo; the other one still listed.
  await press(page, 'Bring back new.csv');
  await waitHeading(page, 'Sheet: new.csv');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: bring back the kept changes');
  await waitKeptList(page, /^presets\.csv: 1 cell changed/);
  assert.equal((await keptList(page)).length, 1);
  assert.equal(await fieldValue(page, 0, 0, 'PC1'), '5');

  // Discarded: gone from the list and from the browser.
  await press(page, 'Discard presets.csv');
  await page.waitForSelector('#kept', { hidden: true });
  await waitKept(page, [{ name: 'new.csv', edits: ['5'], downloaded: false }]);

  // Saved as a download: kept until the saved file is opened again.
  await press(page, 'Save the sheet (new.csv)');
  const saved = path.join(page.seen.downloads, 'new.csv');
  for (let i = 0; i < 300 && !fs.existsSync(saved); i++) await new Promise((resolve) => setTimeout(resolve, 100));
  await waitKept(page, [{ name: 'new.csv', edits: ['5'], downloaded: true }]);
  await press(page, 'New sheet from the example');
  await waitKeptList(page, /^new\.csv: 1 cell changed, kept .*\. Saved as a download: kept until you open the saved file here again, or discard it\./);
  const elsewhere = path.join(work, 'new.csv');
  fs.copyFileSync(saved, elsewhere);
  await openFile(page, elsewhere);
  await waitHeading(page, 'Sheet: new.csv');
  await waitKept(page, []);
  await page.waitForSelector('#kept', { hidden: true });
  await assertQuiet(page);
  await page.close();
});

test('two tabs: each keeps its own; a sheet another tab edits is named so and left to it', async () => {
  const first = await openPage();
  first.on('dialog', (dialog) => dialog.accept());
  await openFile(first, example);
  await setField(first, 0, 0, 'PC1', '99');
  await waitKept(first, [{ name: 'presets.csv', edits: ['99'], downloaded: false }]);

  const second = await chromium.openPage();
  await waitKeptList(second, /^presets\.csv: 1 cell changed, kept .* Another tab is editing it: go on there\.$/);
  assert.equal(await second.$(aria('Bring back presets.csv')), null, 'no tab takes what another is editing');
  assert.equal(await second.$(aria('Discard presets.csv')), null, 'no tab discards what another is editing');

  // The second tab's only edit undone: its own kept copy goes, not the first's.
  await openFile(second, example);
  await setField(second, 0, 0, 'PC1', '50');
  await waitKept(second, [{ name: 'presets.csv', edits: ['50'], downloaded: false }, { name: 'presets.csv', edits: ['99'], downloaded: false }]
    .sort((a, b) => (JSON.stringify(a) < JSON.stringify(b) ? -1 : 1)));
  await press(second, 'Undo: change bank 0, preset 1, PC1 to 50');
  await waitKept(second, [{ name: 'presets.csv', edits: ['99'], downloaded: false }]);

  // The first tab gone: its sheet is offered.
  await first.goto('about:blank');
  await second.bringToFront();
  await press(second, 'New sheet');
  await byName(second, 'Bring back presets.csv');
  await press(second, 'Bring back presets.csv');
  await second.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: bring back the kept changes');
  assert.equal(await fieldValue(second, 0, 0, 'PC1'), '99');
  await assertQuiet(second);
  await first.close();
  await second.close();
});

// A step is on the screen before the browser writes it down; a tab that
// goes before that write has landed still keeps the step.
test('a tab that goes before its last step is written keeps that step', async () => {
  const page = await openPage();
  page.on('dialog', (dialog) => dialog.accept());
  await openFile(page, example);
  await setField(page, 0, 0, 'PC1', '99');
  await waitKept(page, [{ name: 'presets.csv', edits: ['99'], downloaded: false }]);
  // From here on no write to IndexedDB lands.
  await page.evaluate(() => {
    IDBObjectStore.prototype.put = function () {};
  });
  await setField(page, 0, 0, 'PC1', '77');
  await assertQuiet(page);
  await page.goto('about:blank');
  await page.close();

  const again = await chromium.openPage();
  await waitKeptList(again, /^presets\.csv: 1 cell changed, kept /);
  await press(again, 'Bring back presets.csv');
  await again.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: bring back the kept changes');
  assert.equal(await fieldValue(again, 0, 0, 'PC1'), '77');
  await assertQuiet(again);
  await again.close();
});

test('what comes back from storage is checked: planted entries set aside and named, the page\'s earlier entry moved', async () => {
  const page = await openPage();
  const sheet = [...exampleBytes];
  await page.evaluate((sheet) => new Promise((resolve, reject) => {
    const bytes = new Uint8Array(sheet);
    const entry = (id, name, more = {}) => ({ id, tab: 'gone', name, time: Date.now(), bytes, edits: [{ row: 2, column: 2, text: '42' }], downloaded: null, ...more });
    const opening = indexedDB.open('kelvorn-kept');
    opening.onerror = () => reject(opening.error);
    opening.onsuccess = () => {
      const t = opening.result.transaction('sheets', 'readwrite');
      const store = t.objectStore('sheets');
      store.put(entry('a', '../../outside.csv'));
      store.put(entry('b', '--settings-from'));
      store.put(entry('c', 'text.csv', { bytes: 'not bytes' }));
      store.put(entry('d', 'far.csv', { edits: [{ row: 5000, column: 2, text: '1' }] }));
      store.put(entry('e', 'planted.csv'));
      t.oncomplete = () => {
        opening.result.close();
        resolve();
      };
    };
    // The earlier pages' one entry, with an edit of bank 0, preset 1's PC1.
    localStorage.setItem('kelvorn-edited-sheet', JSON.stringify({
      name: 'old.csv', time: new Date().toISOString(), bytes: btoa(String.fromCharCode(...bytes)), edits: [{ row: 2, column: 2, text: '77' }],
    }));
  }), sheet);
  await page.reload();
  await page.waitForSelector('html[data-ready=true]');
  await byName(page, 'Bring back old.csv');
  await byName(page, 'Bring back planted.csv');
  const said = await page.$$eval('#kept p.status', (lines) => lines.map((p) => p.textContent).sort());
  assert.deepEqual(said, [
    'A kept sheet “--settings-from” was set aside, not opened: its file name begins with a dash, as an option does.',
    'A kept sheet “../../outside.csv” was set aside, not opened: its file name names a folder.',
    'A kept sheet “far.csv” was set aside, not opened: it holds an edit out of place.',
    'A kept sheet “text.csv” was set aside, not opened: its sheet is not bytes.',
  ]);
  const seen = await waitKept(page, [{ name: 'old.csv', edits: ['77'], downloaded: false }, { name: 'planted.csv', edits: ['42'], downloaded: false }]);
  assert.equal(seen.setAside, 4);
  assert.equal(await page.evaluate(() => localStorage.getItem('kelvorn-edited-sheet')), null, 'moved out of localStorage');
  await press(page, 'Bring back old.csv');
  await waitHeading(page, 'Sheet: old.csv');
  assert.equal(await fieldValue(page, 0, 0, 'PC1'), '77');

  // An earlier entry whose bytes do not decode: named and set aside too.
  await page.evaluate(() => localStorage.setItem('kelvorn-edited-sheet', JSON.stringify({ name: 'x.csv', time: '', bytes: '%%%', edits: [] })));
  page.on('dialog', (dialog) => dialog.accept());
  await page.reload();
  await page.waitForSelector('html[data-ready=true]');
  await page.waitForFunction(() => /A kept sheet without a name was set aside, not opened: its sheet's bytes do not decode\./.test(document.querySelector('#kept').textContent));
  assert.equal((await keptNow(page)).setAside, 5);
  await assertQuiet(page);
  await page.close();
});

test('with the File System Access API: Save writes into the opened file, Save as asks where, a failed write says so and keeps everything', async () => {
  const files = { 'presets.csv': exampleBytes.toString('base64') };
  const page = await openPage({}, undefined, undefined, null, { files, permission: 'prompt', saveAs: 'mine.csv' });
  await press(page, 'Open a sheet or dump…');
  await waitHeading(page, 'Sheet: presets.csv');
  await setField(page, 0, 0, 'PC1', '99');
  await press(page, 'Save the sheet (presets.csv)');
  await page.waitForFunction(() => document.querySelector('#save-result').textContent === 'Saved: presets.csv is written.');
  const fileSystem = await page.evaluate(() => window.__fileSystem);
  assert.ok(Buffer.from(fileSystem.written['presets.csv'], 'base64').equals(exampleWith(99)), 'the opened file holds the edit');
  assert.equal(fileSystem.permissionsAsked, 1);
  assert.equal(fileSystem.savePickers, 0, 'Save asks nowhere');
  await waitKept(page, []);

  await setField(page, 0, 0, 'PC1', '98');
  await press(page, 'Save the sheet as…');
  await waitHeading(page, 'Sheet: mine.csv');
  const after = await page.evaluate(() => window.__fileSystem);
  assert.ok(Buffer.from(after.written['mine.csv'], 'base64').equals(exampleWith(98)));
  assert.ok(Buffer.from(after.written['presets.csv'], 'base64').equals(exampleWith(99)), 'the opened file as saved before');
  assert.equal(after.suggestedName, 'presets.csv');
  await byName(page, 'Save the sheet (mine.csv)');
  await waitKept(page, []);
  await assertQuiet(page);
  await page.close();

  // A disk that refuses the write: said, nothing counts as saved, the
  // sheet stays kept and leaving asks.
  const failing = await openPage({}, undefined, undefined, null, { files, failWrites: true });
  const dialogs = [];
  failing.on('dialog', (dialog) => {
    dialogs.push(dialog.type());
    dialog.accept();
  });
  await press(failing, 'Open a sheet or dump…');
  await waitHeading(failing, 'Sheet: presets.csv');
  await setField(failing, 0, 0, 'PC1', '99');
  await press(failing, 'Save the sheet (presets.csv)');
  await failing.waitForSelector('#save-result[role=alert]');
  assert.equal(await text(failing, '#save-result'), 'Not saved: presets.csv was not written (QuotaExceededError: The disk is full). Your edits are kept in this browser: save again, or save the sheet as another file.');
  assert.deepEqual((await failing.evaluate(() => window.__fileSystem)).written, {});
  await waitKept(failing, [{ name: 'presets.csv', edits: ['99'], downloaded: false }]);
  await failing.reload();
  await failing.waitForSelector('html[data-ready=true]');
  assert.deepEqual(dialogs, ['beforeunload']);
  await byName(failing, 'Bring back presets.csv');
  await assertQuiet(failing);
  await failing.close();
});
