// kelvorn.html on a 390 px phone, used by touch and keys: the presets one
// bank at a time in the device's layout (6 to 10 above, 1 to 5 below), each
// bank reached by its buttons and by the arrow keys, nothing wider than the
// screen and no name broken inside a word; a preset edited, a refused value
// marked at its field with kelvorn --check's line, fields large enough to
// touch; a preset copied to another bank; the sheet saved (compared byte for
// byte) and the dump saved (kelvorn's).
//
// Environment as for browser.test.js.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { nativeRun } = require('./native.js');
const { build, source, useChromium } = require('./chromium.js');
const use = require('./page-use.js');

const example = path.join(source, 'examples/presets.csv');
const { openPage } = useChromium({ what: 'the phone\'s test', folderPrefix: 'kelvorn-phone-', limitMs: 600000 });
const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// What the screen shows of the presets: the bank's number, where each
// switch of the bank shown is, names broken inside a word, and how far the
// page, the region and the open form reach beyond the screen.
const screen = (page) => page.evaluate(() => {
  const region = document.querySelector('[role=region][aria-label="The 100 presets"]');
  const boxes = [...region.querySelectorAll('td.box')].filter((box) => box.getClientRects().length);
  const broken = [];
  for (const name of region.querySelectorAll('td .name')) {
    const node = name.firstChild;
    if (!name.getClientRects().length) continue;
    for (const word of node.textContent.matchAll(/[^\s-]+-?/g)) {
      const range = document.createRange();
      range.setStart(node, word.index);
      range.setEnd(node, word.index + word[0].length);
      if (new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size > 1) broken.push(word[0]);
    }
  }
  const form = document.querySelector('.preset-form');
  const formRight = form ? Math.max(...[...form.querySelectorAll('*')].map((e) => e.getBoundingClientRect().right)) : 0;
  return {
    bank: region.querySelector('.bank-now').textContent,
    banks: [...new Set(boxes.map((box) => box.dataset.bank))],
    // Each switch's row and column, counted from the top left.
    places: boxes.map((box) => {
      const r = box.getBoundingClientRect();
      return { preset: Number(box.dataset.preset) + 1, top: Math.round(r.top), left: Math.round(r.left) };
    }),
    broken,
    page: document.documentElement.scrollWidth - window.innerWidth,
    region: region.scrollWidth - region.clientWidth,
    form: form ? Math.ceil(formRight - window.innerWidth) : 0,
  };
});

// Switches 6 to 10 in a row above 1 to 5, each column in order.
function assertDeviceLayout(places, at) {
  const byPreset = new Map(places.map((p) => [p.preset, p]));
  assert.equal(places.length, 10, 'the boxes shown at ' + at);
  for (let s = 1; s <= 5; s++) {
    const below = byPreset.get(s);
    const above = byPreset.get(s + 5);
    assert.ok(above.top < below.top && Math.abs(above.left - below.left) <= 1, `switch ${s + 5} above ${s} at ${at}`);
    if (s > 1) assert.ok(below.left > byPreset.get(s - 1).left && below.top === byPreset.get(s - 1).top, `switch ${s} right of ${s - 1} at ${at}`);
  }
}

test('on a 390 px phone: one bank at a time as on the device, a preset edited and copied to another bank, the sheet and the dump saved', async () => {
  const page = await openPage({}, phone);
  await use.openFile(page, 'main-file', example);
  await use.byName(page, 'bank 0, preset 1');

  // Every bank through its button, each whole on the screen.
  for (let bank = 0; bank < 10; bank++) {
    const seen = await screen(page);
    const at = 'bank ' + bank;
    assert.equal(seen.bank, 'Bank ' + bank);
    assert.deepEqual(seen.banks, [String(bank)], 'the banks shown at ' + at);
    assertDeviceLayout(seen.places, at);
    assert.deepEqual(seen.broken, [], 'names broken inside a word at ' + at);
    assert.ok(seen.page <= 0 && seen.region <= 0, `sideways by ${seen.page} px (page), ${seen.region} px (presets) at ${at}`);
    assert.equal(await page.$eval('#bank-next', (b) => b.disabled), bank === 9);
    if (bank < 9) await page.tap('#bank-next');
  }
  await page.tap('#bank-previous');
  assert.equal((await screen(page)).bank, 'Bank 8');

  // The arrow keys go from bank to bank: bank 2, then bank 3.
  for (let i = 0; i < 8; i++) await page.tap('#bank-previous');
  assert.equal(await page.$eval('#bank-previous', (b) => b.disabled), true);
  await use.tabToName(page, 'bank 0, preset 1');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowRight');
  assert.equal(await use.focusedName(page), 'bank 2, preset 2');
  assert.equal((await screen(page)).bank, 'Bank 2');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowRight');
  assert.equal(await use.focusedName(page), 'bank 3, preset 3');
  assert.equal((await screen(page)).bank, 'Bank 3');

  // The preset edited by touch: a refused value marked at its field with
  // the check's line, then one it takes.
  await page.tap('#box-3-2');
  const pc1 = await use.byName(page, 'bank 3, preset 3, PC1');
  await pc1.tap();
  await use.replaceValue(page, '200');
  await page.waitForSelector('[aria-invalid=true][aria-label="bank 3, preset 3, PC1"]');
  const lines = fs.readFileSync(example, 'latin1').split('\n');
  const refused = lines.slice();
  refused[34] = refused[34].replace(/^3,3,33,/, '3,3,200,');
  const check = nativeRun(build, 'kelvorn', ['--check', 'presets.csv'], { 'presets.csv': Buffer.from(refused.join('\n'), 'latin1') });
  const checkLine = Buffer.from(check.console).toString().split('\n').find((l) => l.startsWith('C35: '));
  assert.ok(checkLine, 'kelvorn --check names C35');
  assert.equal(await page.$eval('#field-34-2-finding', (e) => e.textContent), checkLine);
  const form = await screen(page);
  assert.ok(form.page <= 0 && form.form <= 0, `the open form reaches ${form.form} px beyond the screen, the page ${form.page} px`);
  const low = await page.$$eval('.preset-form input, .preset-form select, .preset-form button', (controls) =>
    controls.filter((c) => c.getBoundingClientRect().height < 44).map((c) => c.getAttribute('aria-label') || c.textContent));
  assert.deepEqual(low, [], 'fields and buttons less than 44 px high');
  await pc1.tap();
  await use.replaceValue(page, '100');
  await page.waitForFunction(() => !document.querySelector('[aria-invalid=true]'));

  // Copied to bank 7, preset 2, reached by the bank's buttons.
  await page.tap('#copy-preset');
  for (let i = 0; i < 4; i++) await page.tap('#bank-next');
  assert.equal((await screen(page)).bank, 'Bank 7');
  await page.tap('#box-7-1');
  await page.waitForSelector('#paste-preset:not([disabled])');
  await page.tap('#paste-preset');
  await page.waitForFunction(() => document.querySelector('#undo').textContent === 'Undo: copy bank 3, preset 3 onto bank 7, preset 2');

  // The sheet saved: the opened bytes with the two lines changed; the dump,
  // kelvorn's of it.
  const saved = await use.saveByKeyboard(page, 'sheet', 'presets.csv');
  const expected = lines.slice();
  expected[34] = lines[34].replace(/^3,3,33,/, '3,3,100,');
  expected[73] = '7,2,' + expected[34].split(',').slice(2).join(',');
  assert.equal(Buffer.from(saved).toString('latin1'), expected.join('\n'));
  const dump = await use.saveByKeyboard(page, 'dump', 'presets.syx');
  const kelvorn = nativeRun(build, 'kelvorn', ['presets.csv', 'presets.syx'], { 'presets.csv': saved });
  assert.ok(use.bytesEqual(dump, kelvorn.files['presets.syx']), 'kelvorn\'s dump of the saved sheet');
  assert.deepEqual(page.seen.errors, [], 'errors in the page');
  await page.close();
});
