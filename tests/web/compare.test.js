// The page's "Compare with the device" in headless Chromium, used as a
// person would by keyboard alone, every element found by the name a
// screen reader speaks: the example sheet open, the Web MIDI stand-in's
// FCB1010 (tests/web/midi-stand-in.js) sends a dump made by kelvorn from
// the example with a few known cells changed, and the page shows exactly those presets, fields
// and values, marks their boxes, opens a preset's form from its heading,
// follows each edit (a sheet that no longer converts has nothing to
// compare), and lets the comparison go once a dump is sent. Also a device
// that holds the sheet already, one whose own settings alone differ, and
// one that sends nothing.
//
// Environment: as tests/web/browser.test.js. Exits 77 (skipped) with its
// reason where the page, Chromium or puppeteer-core is missing, unless
// KELVORN_REQUIRE_CHROMIUM=1. Chromium is started once, bounded in time,
// and stopped by its process id on every path.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { nativeRun } = require('./native.js');
const { build, source, useChromium } = require('./chromium.js');
const { named, tabToRole, press } = require('./page-use.js');

const example = path.join(source, 'examples/presets.csv');
const deviceSettings = path.join(source, 'tests/fixtures/example-device-settings.syx');
const { openPage } = useChromium({ what: 'the comparison\'s test', folderPrefix: 'kelvorn-compare-', limitMs: 480000 });

const exampleText = fs.readFileSync(example, 'utf8');
const lines = exampleText.split('\n');
const headers = lines[1].split(',');

// A preset's cell (bank 0..9, preset 1..10) by its column header, and a
// global value by its place on the last line (0 for PC1 ch).
const presetCell = (bank, preset, header) => ({ row: 2 + bank * 10 + preset - 1, column: headers.indexOf(header) });
const globalCell = (index) => ({ row: 104, column: index });
const sheetText = ({ row, column }) => lines[row].split(',')[column];

// The example with `changes` ([cell, text]) made, as kelvorn converts it:
// what the device holds.
function deviceDump(changes = []) {
  const changed = lines.map((line) => line.split(','));
  for (const [{ row, column }, text] of changes) changed[row][column] = text;
  const csv = changed.map((cells) => cells.join(',')).join('\n');
  const run = nativeRun(build, 'kelvorn', ['presets.csv', 'presets.syx'], { 'presets.csv': Buffer.from(csv, 'utf8') });
  assert.equal(run.status, 0, 'kelvorn converts the changed example');
  return Array.from(run.files['presets.syx']);
}

const aria = (name) => `::-p-aria(${JSON.stringify(name)})`;

// A field's text replaced by typing, and Tab to leave it.
async function typeInto(page, name, value) {
  await tabToRole(page, name, 'textbox');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.type(value);
  await page.keyboard.press('Tab');
}

async function ready(page) {
  await press(page, 'Connect');
  // A port chosen by typing the start of its name in its list.
  for (const [list, id] of [['MIDI output (to the FCB1010\'s MIDI IN)', 'midi-output'], ['MIDI input (from the FCB1010\'s MIDI OUT)', 'midi-input']]) {
    await tabToRole(page, list, 'combobox');
    await page.keyboard.type('USB');
    assert.equal(await page.$eval('#' + id, (s) => s.selectedOptions[0].textContent), 'USB MIDI Interface MIDI 1');
  }
  const compare = await named(page, 'Compare with the device', 'button');
  assert.equal(await compare.evaluate((b) => b.disabled), true, 'nothing to compare before a sheet is open');
  await (await page.$('#main-file')).uploadFile(example);
  await page.waitForFunction(() => document.querySelector('#result-heading').textContent === 'Sheet: presets.csv');
  await page.waitForFunction(() => !document.querySelector('#midi-compare').disabled);
  return compare;
}

// Presses Compare with the device by keyboard, and the FCB1010's SYSEX SEND
// once the page waits: `dump`, or nothing at all.
async function compareWith(page, dump) {
  await press(page, 'Compare with the device');
  await page.waitForFunction(() => /Waiting up to 60 s for the dump/.test(document.querySelector('#midi-log').textContent));
  if (dump) await page.evaluate((bytes) => window.__standIn.play(bytes), dump);
  await page.waitForFunction(() => !document.querySelector('#midi-compare').disabled && !document.querySelector('#compare-result').hidden);
}

// What the region of differences shows: its lines, and each heading with
// the rows of its table as [field, in the sheet, on the device].
async function shown(page) {
  const region = await named(page, 'Differences from the device', 'region');
  return region.evaluate((area) => {
    const seen = { lines: [], presets: [] };
    for (const node of area.querySelectorAll('p, h4, table')) {
      if (node.tagName === 'P') seen.lines.push(node.textContent);
      else if (node.tagName === 'H4') seen.presets.push({ heading: node.textContent, button: !!node.querySelector('button'), rows: [] });
      else if (node.tagName === 'TABLE') {
        const header = [...node.querySelectorAll('thead th')].map((th) => th.textContent);
        if (header.join('|') !== 'Field|In the sheet|On the device') throw new Error('a table headed ' + header);
        if (document.getElementById(node.getAttribute('aria-labelledby')) !== node.previousElementSibling) throw new Error('a table not named by its heading');
        seen.presets[seen.presets.length - 1].rows = [...node.querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((c) => c.textContent));
      }
    }
    return seen;
  });
}

// The boxes marked as differing, by name, with what a screen reader says of
// them beyond their name.
async function markedBoxes(page) {
  const boxes = await page.$$('td.box.differs');
  const marked = [];
  for (const box of boxes) {
    const node = await page.accessibility.snapshot({ root: box, interestingOnly: false });
    marked.push(node.name + ': ' + node.description);
  }
  return marked;
}

test('the device differs in a few cells: exactly those presets, fields and values shown, their boxes marked, each heading opens its preset', async () => {
  const page = await openPage({ timeScale: 0.01 });
  await ready(page);
  const pc1 = presetCell(2, 4, 'PC1');
  const cc1 = presetCell(2, 4, 'CC1 value');
  const pc2on = presetCell(2, 4, 'PC2 on');
  const expA = presetCell(7, 1, 'ExpA max');
  const channel = globalCell(0);
  const device = deviceDump([[pc1, '30'], [cc1, '100'], [pc2on, '1'], [expA, '100'], [channel, '3']]);
  await compareWith(page, device);
  const seen = await shown(page);
  assert.match(seen.lines[0], /^The FCB1010's dump differs from 'presets\.syx' in \d+ bytes, in bank 2, preset 4; bank 7, preset 1 and the global values:$/);
  assert.equal(seen.lines[seen.lines.length - 1], 'Send writes the sheet\'s values over the device\'s. To keep one of the device\'s values, choose its preset and change it in the sheet; then Send, and Verify.');
  assert.deepEqual(seen.presets, [
    { heading: 'bank 2, preset 4', button: true, rows: [['PC1', sheetText(pc1), '30'], ['CC1 value', sheetText(cc1), '100'], ['PC2 on', sheetText(pc2on), '1']] },
    { heading: 'bank 7, preset 1', button: true, rows: [['ExpA max', sheetText(expA), '100']] },
    { heading: 'The global values', button: false, rows: [['PC1 ch', sheetText(channel), '3']] },
  ]);
  assert.deepEqual(await markedBoxes(page), ['bank 2, preset 4: differs from the device', 'bank 7, preset 1: differs from the device']);
  // The verdict goes into the MIDI messages too.
  assert.match(await page.$eval('#midi-log', (e) => e.textContent), /\nThe FCB1010's dump differs from 'presets\.syx' in \d+ bytes/);

  // A heading, chosen by keyboard, opens its preset's form.
  await press(page, 'bank 7, preset 1');
  await page.waitForSelector(aria('Editing bank 7, preset 1'));
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'bank 7, preset 1, PC1');

  // The sheet changed to the device's value: that preset differs no more.
  await typeInto(page, 'bank 7, preset 1, ExpA max', '100');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: change bank 7, preset 1, ExpA max to 100');
  await page.waitForFunction(() => document.querySelectorAll('#compare-result h4').length === 2);
  assert.deepEqual((await shown(page)).presets.map((p) => p.heading), ['bank 2, preset 4', 'The global values']);
  assert.deepEqual(await markedBoxes(page), ['bank 2, preset 4: differs from the device']);

  // A sheet that no longer converts has no dump to compare; undone, it has again.
  await press(page, 'bank 2, preset 4');
  await page.waitForSelector(aria('Editing bank 2, preset 4'));
  await typeInto(page, 'bank 2, preset 4, PC1', '200');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: change bank 2, preset 4, PC1 to 200');
  await page.waitForFunction(() => document.querySelectorAll('#compare-result h4').length === 0);
  assert.deepEqual((await shown(page)).lines, ['Open a sheet that converts above to compare it with the FCB1010\'s dump.']);
  assert.deepEqual(await markedBoxes(page), []);
  assert.equal(await page.$eval('#midi-compare', (b) => b.disabled), true);
  await press(page, 'Undo: change bank 2, preset 4, PC1 to 200');
  await page.waitForFunction(() => document.querySelectorAll('#compare-result h4').length === 2);
  assert.deepEqual(await markedBoxes(page), ['bank 2, preset 4: differs from the device']);

  // Once a dump is sent, what the device held before is compared no more.
  await press(page, 'Send');
  await page.waitForFunction(() => window.__standIn.device.received.length === 2352);
  await page.waitForFunction(() => document.querySelectorAll('#compare-result h4').length === 0);
  assert.deepEqual((await shown(page)).lines, ['A dump went out since the comparison: Verify shows what the FCB1010 holds now.']);
  assert.deepEqual(await markedBoxes(page), []);
  assert.deepEqual(page.seen.errors, []);
  await page.close();
});

test('the device holds the sheet already, or sends nothing: each said in its own line, no box marked', async () => {
  const page = await openPage({ timeScale: 0.01 });
  await ready(page);
  await compareWith(page, deviceDump());
  assert.deepEqual(await shown(page), { lines: ['The FCB1010 holds \'presets.syx\': its dump is the same, byte for byte.'], presets: [] });
  assert.deepEqual(await markedBoxes(page), []);

  // The device's own settings beyond the sheet are not listed: the first
  // line names them, and the page says how to keep them.
  const withSettings = nativeRun(build, 'kelvorn', ['--settings-from', 'device.syx', 'presets.csv', 'presets.syx'],
    { 'presets.csv': fs.readFileSync(example), 'device.syx': fs.readFileSync(deviceSettings) });
  assert.equal(withSettings.status, 0);
  await compareWith(page, Array.from(withSettings.files['presets.syx']));
  assert.deepEqual(await shown(page), {
    lines: [
      'The FCB1010\'s dump differs from \'presets.syx\' in 7 bytes, in the device\'s global options and the expression pedals\' calibration:',
      'The device\'s own settings differ from the page\'s dump (the device\'s global options, the expression pedals\' calibration), and Send would replace them. To keep them, Receive the device\'s dump and open it with “Keep the device\'s settings from its dump…” above; then Send, and Verify.',
    ],
    presets: [],
  });
  assert.deepEqual(await markedBoxes(page), []);

  await compareWith(page, null);
  assert.deepEqual(await shown(page), {
    lines: ['No preset dump arrived on \'USB MIDI Interface MIDI 1\' within 60 s; nothing compared: press SYSEX SEND on the FCB1010 while the page waits.'],
    presets: [],
  });
  assert.deepEqual(await markedBoxes(page), []);
  assert.deepEqual(page.seen.errors, []);
  await page.close();
});
