// The device's history in the page, in headless Chromium, used by keyboard
// as a person would, every element found by the name a screen reader
// speaks: each dump the Web MIDI stand-in's FCB1010
// (tests/web/midi-stand-in.js) sends to Receive, Verify or Compare with the
// device is kept in the browser once for each state, listed with what it
// changed, still there in a new tab, saved as the same bytes and opened as
// its sheet; Send first says how to keep what the device holds while the
// history has nothing of today's.
//
// Environment: as tests/web/browser.test.js. Exits 77 (skipped) with its
// reason where the page, Chromium or puppeteer-core is missing, unless
// KELVORN_REQUIRE_CHROMIUM=1. Chromium is started once, with a profile of
// its own, bounded in time, and stopped by its process id on every path.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { nativeRun } = require('./native.js');
const { build, source, useChromium } = require('./chromium.js');
const { named, tabToRole, press } = require('./page-use.js');

const example = path.join(source, 'examples/presets.csv');
const { openPage } = useChromium({ what: 'the history\'s test', folderPrefix: 'kelvorn-history-', limitMs: 300000 });

const exampleText = fs.readFileSync(example, 'utf8');
const lines = exampleText.split('\n');
const headers = lines[1].split(',');

// The example as kelvorn converts it, with the PC1 of bank 2, preset 4 set
// to `pc1` when given: what the device holds.
function deviceDump(pc1) {
  const changed = lines.map((line) => line.split(','));
  if (pc1) changed[2 + 2 * 10 + 3][headers.indexOf('PC1')] = pc1;
  const csv = changed.map((cells) => cells.join(',')).join('\n');
  const run = nativeRun(build, 'kelvorn', ['presets.csv', 'presets.syx'], { 'presets.csv': Buffer.from(csv, 'utf8') });
  assert.equal(run.status, 0, 'kelvorn converts the example');
  return Array.from(run.files['presets.syx']);
}


async function connect(page) {
  await press(page, 'Connect');
  for (const list of ['MIDI output (to the FCB1010\'s MIDI IN)', 'MIDI input (from the FCB1010\'s MIDI OUT)']) {
    await tabToRole(page, list, 'combobox');
    await page.keyboard.type('USB');
  }
}

const log = (page) => page.$eval('#midi-log', (e) => e.textContent);

// Presses `button`, and the FCB1010's SYSEX SEND once the page waits; then
// waits for the line that says what the history did with the dump.
async function deviceSends(page, button, dump) {
  const before = (await log(page)).length;
  await press(page, button);
  await page.waitForFunction((from) => /Waiting up to 60 s for the dump/.test(document.querySelector('#midi-log').textContent.slice(from)), {}, before);
  await page.evaluate((bytes) => window.__standIn.play(bytes), dump);
  await page.waitForFunction((from) => /in its history/.test(document.querySelector('#midi-log').textContent.slice(from)), {}, before);
  return (await log(page)).slice(before);
}

// The history as listed: each entry's words, with its two controls' names.
async function listed(page) {
  const list = await named(page, 'Dumps kept', 'list');
  return list.evaluate((ol) => [...ol.children].map((li) => ({
    words: li.querySelector('span').textContent.trim(),
    save: li.querySelector('a').getAttribute('aria-label'),
    sheet: li.querySelector('button').getAttribute('aria-label'),
  })));
}

const stampShape = /^(\d{4}-\d\d-\d\d) (\d\d:\d\d), (\1_\d\d-\d\d-\d\d(?:-\d+)?\.syx): /;

test('each dump the device sends is kept once, listed with what it changed, saved as its bytes and opened as its sheet', async () => {
  const first = deviceDump();
  const changed = deviceDump('30');
  const page = await openPage({ timeScale: 0.01 });
  assert.equal(await page.$eval('#history-status', (e) => e.textContent), 'No dump of the FCB1010 is kept in this browser yet: Receive, Verify and Compare with the device keep each dump the device sends.');
  await connect(page);

  const received = await deviceSends(page, 'Receive', first);
  assert.match(received, /\nKept the FCB1010's dump in its history \(The device's history, below, lists it\)\.\n/);
  const again = await deviceSends(page, 'Receive', first);
  assert.match(again, /\nThe FCB1010's dump is the same as the last one kept in its history, which keeps it once\.\n/);

  await (await page.$('#main-file')).uploadFile(example);
  await page.waitForFunction(() => document.querySelector('#result-heading').textContent === 'Sheet: presets.csv');
  await page.waitForFunction(() => !document.querySelector('#midi-compare').disabled);
  const compared = await deviceSends(page, 'Compare with the device', changed);
  assert.match(compared, /Kept the FCB1010's dump in its history/);
  const verified = await deviceSends(page, 'Verify', first);
  assert.match(verified, /Kept the FCB1010's dump in its history/);

  await page.waitForFunction(() => document.querySelectorAll('#history-list li').length === 3);
  const entries = await listed(page);
  const names = entries.map((e) => e.words.match(stampShape));
  for (const [i, match] of names.entries()) assert.ok(match, entries[i].words);
  assert.deepEqual(entries.map((e, i) => e.words.slice(names[i][0].length)), [
    'the first dump kept',
    'differs in bank 2, preset 4',
    'differs in bank 2, preset 4',
  ]);
  assert.deepEqual(entries.map((e, i) => [e.save, e.sheet]), names.map((m) => ['Save ' + m[3], 'Open its sheet, ' + m[3]]));

  // A new tab finds the same history.
  const later = await openPage({ timeScale: 0.01 });
  await later.waitForFunction(() => document.querySelectorAll('#history-list li').length === 3);
  assert.deepEqual(await listed(later), entries);

  // Saved: the bytes the device sent.
  await press(later, 'Save ' + names[1][3], 'link');
  const file = path.join(later.seen.downloads, names[1][3]);
  for (let i = 0; i < 600 && !fs.existsSync(file); i++) await new Promise((resolve) => setTimeout(resolve, 100));
  assert.deepEqual(Array.from(fs.readFileSync(file)), changed);

  // Opened: the page shows the dump as its sheet.
  await press(later, 'Open its sheet, ' + names[1][3]);
  await later.waitForFunction((name) => document.querySelector('#result-heading').textContent.includes(name), {}, names[1][3]);
  assert.deepEqual(page.seen.errors, []);
  assert.deepEqual(later.seen.errors, []);
  await later.close();
  await page.close();
});

test('a send while the history holds nothing of today says how to keep what the device holds first, and goes on', async () => {
  const page = await openPage({ timeScale: 0.01 }, undefined, undefined, () => {
    // A browser that has kept nothing yet.
    indexedDB.deleteDatabase('kelvorn-history');
  });
  await connect(page);
  await (await page.$('#main-file')).uploadFile(example);
  await page.waitForFunction(() => document.querySelector('#result-heading').textContent === 'Sheet: presets.csv');
  await page.waitForFunction(() => !document.querySelector('#midi-send').disabled);
  const sent = 'Sending \'presets.syx\' to \'USB MIDI Interface MIDI 1\' whole, 2352 bytes in one message.\n' +
    'Sent 2352 bytes to \'USB MIDI Interface MIDI 1\'; check what the FCB1010 holds with Verify. If it did not take the dump, try the Loopback test, or send it with kelvorn-midi, which sends it in paced blocks.\n';
  await press(page, 'Send');
  await page.waitForFunction(() => /\nSent \d+ bytes/.test(document.querySelector('#midi-log').textContent));
  assert.equal(await log(page), 'The FCB1010\'s history holds no dump from today: to keep what the device holds before a send replaces it, Receive its dump first, then Send.\n' + sent);
  await page.waitForFunction(() => window.__standIn.device.received.length === 2352);

  // With today's dump kept, a send says what it said before.
  await deviceSends(page, 'Receive', deviceDump());
  const before = (await log(page)).length;
  await press(page, 'Send');
  await page.waitForFunction((from) => /Sent \d+ bytes/.test(document.querySelector('#midi-log').textContent.slice(from)), {}, before);
  assert.equal((await log(page)).slice(before), sent);
  assert.deepEqual(page.seen.errors, []);
  await page.close();
});

// Past 200 dumps the oldest go, but never the newest of a day.
test('the history stays within its limit, keeping the newest of each day', () => {
  const { pastTheLimit, limit } = require(path.join(source, 'web/page/history.js')).KelvornHistory;
  assert.equal(limit, 200);
  const day = (d, count) => Array.from({ length: count }, (_, i) => ({ stamp: `2026-11-${String(d).padStart(2, '0')} ${String(10 + i).padStart(2, '0')}:00:00` }));
  const within = day(1, 200);
  assert.deepEqual(pastTheLimit(within), []);
  const over = [...day(1, 3), ...day(2, 198)];
  assert.deepEqual(pastTheLimit(over), [over[0]]);
  // A day's newest is passed over for a later day's older.
  const newest = [...day(1, 1), ...day(2, 200)];
  assert.deepEqual(pastTheLimit(newest), [newest[1]]);
  const daily = Array.from({ length: 201 }, (_, i) => ({ stamp: new Date(Date.UTC(2026, 0, 1 + i)).toISOString().slice(0, 10) + ' 12:00:00' }));
  assert.deepEqual(pastTheLimit(daily), []);
});
