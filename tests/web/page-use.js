// Using the page as a person would, for the page's browser tests: elements by the names a screen reader speaks, keys, files and
// downloads.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const read = (file) => new Uint8Array(fs.readFileSync(file));
const bytesEqual = (a, b) => Buffer.from(a).equals(Buffer.from(b));

// An element by the name a screen reader speaks for it.
const aria = (name) => `::-p-aria(${JSON.stringify(name)})`;
const byName = (page, name) => page.waitForSelector(aria(name));
const focusedName = (page) => page.evaluate(() => document.activeElement.getAttribute('aria-label') || document.activeElement.textContent);

const isFocused = (page, handle) => page.evaluate((e) => document.activeElement === e, handle);

// Presses Tab (or `key`) until the element named `name` has the focus; the
// page's whole round of controls fits in 200 presses.
async function tabToName(page, name, key = 'Tab') {
  const target = await byName(page, name);
  for (let i = 0; i < 200; i++) {
    if (await isFocused(page, target)) return target;
    await page.keyboard.press(key);
  }
  throw new Error('Tab never reaches ' + name);
}

// An element by its name and role, as a screen reader speaks them.
const named = (page, name, role) => page.waitForSelector(`aria/${name}[role="${role}"]`);

// Presses Tab (or Shift+Tab) until the element named `name` in `role` has
// the focus: the page is used by keyboard alone.
async function tabToRole(page, name, role) {
  const target = await named(page, name, role);
  for (const backwards of [false, true]) {
    for (let i = 0; i < 200; i++) {
      if (await target.evaluate((e) => document.activeElement === e)) return target;
      if (backwards) await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      if (backwards) await page.keyboard.up('Shift');
    }
  }
  throw new Error('Tab never reaches ' + name);
}

// The element named `name` in `role` reached by keyboard and pressed.
async function press(page, name, role = 'button') {
  await tabToRole(page, name, role);
  await page.keyboard.press('Enter');
}

// The focused field's text replaced by `value`, and Tab to the next.
async function replaceValue(page, value) {
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.type(value);
  await page.keyboard.press('Tab');
}

async function openFile(page, inputId, file) {
  const input = await page.$('#' + inputId);
  await input.uploadFile(file);
}

async function waitForDownload(page, name) {
  const file = path.join(page.seen.downloads, name);
  for (let i = 0; i < 600; i++) {
    if (fs.existsSync(file)) return read(file);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('no download ' + name + ' in ' + page.seen.downloads + ': ' + fs.readdirSync(page.seen.downloads));
}

// The save link named `Save the WHAT (NAME)` pressed by keyboard: the bytes
// the browser saved as NAME.
async function saveByKeyboard(page, what, name) {
  await tabToName(page, `Save the ${what} (${name})`);
  await page.keyboard.press('Enter');
  return waitForDownload(page, name);
}

module.exports = { read, bytesEqual, aria, byName, focusedName, isFocused, tabToName, named, tabToRole, press, replaceValue, openFile, waitForDownload, saveByKeyboard };
