// The page's "Watch the pedals" part in headless Chromium, used as a person
// would, every element found by the name a screen reader speaks: connected
// through the Web MIDI stand-in (tests/web/midi-stand-in.js), whose device
// sweeps a pedal from heel to toe and back, sends only 0 and 127 from a
// pedal that needs calibrating, and sends a controller on a channel other
// than the sheet's. The page's lines, each verdict as it comes and the
// summary after Stop, are compared whole with what the monitor of
// kelvorn-midi --monitor says of the same messages (tests/web/
// monitor_core.cpp); its bars with the summary's.
//
// Environment: as tests/web/browser.test.js, and KELVORN_MONITOR_CORE.
// Exits 77 (skipped) with its reason where the page, Chromium or
// puppeteer-core is missing, unless KELVORN_REQUIRE_CHROMIUM=1. Chromium is
// started once, bounded in time, and stopped by its process id on every path.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { source, skipOrFail, useChromium } = require('./chromium.js');

const monitorCore = process.env.KELVORN_MONITOR_CORE;
const example = path.join(source, 'examples/presets.csv');
const port = 'USB MIDI Interface MIDI 1';

if (!monitorCore) skipOrFail('KELVORN_MONITOR_CORE is not set (run it through ctest)');
const { openPage } = useChromium({ what: 'the pedals\' test', folderPrefix: 'kelvorn-pedals-', limitMs: 480000 });

// An element by the name a screen reader speaks, and its role.
const named = (page, name, role) => page.waitForSelector(`aria/${name}[role="${role}"]`);
const region = (page) => named(page, 'Watch the pedals', 'region');

// The log of the watch, found by its name within the region.
async function pedalLog(page) {
  const within = await region(page);
  const log = await within.waitForSelector('aria/Pedal messages');
  return log.evaluate((e) => e.textContent);
}

// Connects, chooses the interface's input, and opens the example when asked.
async function ready(page, withSheet) {
  await (await named(page, 'Connect', 'button')).click();
  const input = await named(page, 'MIDI input (from the FCB1010\'s MIDI OUT)', 'combobox');
  await input.select('in-usb');
  if (withSheet) {
    await (await page.$('#main-file')).uploadFile(example);
    await page.waitForFunction(() => document.querySelector('#result-heading').textContent.includes('presets.csv'));
  }
}

// What the monitor says of `events` played one after the other, each ending
// with its lines: "take HEX", "rest" or "stop".
function coreLines(events, withSheet) {
  const run = spawnSync(monitorCore, withSheet ? [port, example] : [port], { input: events.join('\n') + '\n', encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout;
}

// Plays one step on the stand-in's device: control changes, other bytes,
// or nothing (a rest); the monitor's event for it.
async function play(page, step) {
  const hex = (bytes) => Buffer.from(bytes).toString('hex');
  if (step.cc) {
    const [channel, controller, sweep] = step.cc;
    const bytes = await page.evaluate((c, n, s) => window.__standIn.controlChanges(c, n, window.__standIn.sweeps[s]), channel, controller, sweep);
    return 'take ' + hex(bytes);
  }
  if (step.bytes) {
    await page.evaluate((bytes) => window.__standIn.play(bytes), step.bytes);
    return 'take ' + hex(step.bytes);
  }
  return 'rest';
}

async function waitForLog(page, expected, what) {
  try {
    await page.waitForFunction(
      (text) => document.querySelector('[aria-label="Pedal messages"]').textContent === text,
      { timeout: 30000 }, expected);
  } catch (error) {
    assert.equal(await pedalLog(page), expected, what);
  }
}

const cases = [
  {
    name: 'with the sheet open: a full sweep, a pedal sending only 0 and 127, a controller on another channel',
    sheet: true,
    steps: [
      { cc: [1, 7, 'full'] }, {},
      { cc: [1, 4, 'ends'] }, {},
      { cc: [3, 4, 'full'] }, {},
      { bytes: [0xc1, 4] },
    ],
    expect: [/It reaches 0 and 127 in 128 values/, /Only 0 and 127 arrive: the pedal needs calibrating/, /It arrives on channel 3, but the sheet's ExpA ch is 1/],
  },
  {
    name: 'without a sheet: a full sweep and a pedal sending only 0 and 127',
    sheet: false,
    steps: [{ cc: [1, 11, 'full'] }, {}, { cc: [2, 7, 'ends'] }, {}],
    expect: [/Controller 11 on channel 1: /, /Only 0 and 127 arrive/],
  },
  { name: 'nothing sent: Stop says so', sheet: false, steps: [], expect: [/^Nothing arrived on 'USB MIDI Interface MIDI 1'/m] },
];

for (const c of cases) {
  test('watching the pedals ' + c.name + ': the page says what kelvorn-midi --monitor says', async () => {
    const page = await openPage();
    await ready(page, c.sheet);
    const within = await region(page);
    await (await within.waitForSelector('aria/Watch[role="button"]')).click();
    const events = [];
    await waitForLog(page, coreLines(events, c.sheet), 'the watch begun');
    for (const step of c.steps) {
      events.push(await play(page, step));
      // Each verdict comes as the pedal rests, before the next one moves.
      await waitForLog(page, coreLines(events, c.sheet), 'after ' + events[events.length - 1].slice(0, 40));
    }
    await (await within.waitForSelector('aria/Stop[role="button"]')).click();
    events.push('stop');
    const all = coreLines(events, c.sheet);
    await waitForLog(page, all, 'the summary');
    for (const pattern of c.expect) assert.match(all, pattern);

    // A bar for each controller, as the summary shows it.
    const bars = await page.$$eval('[aria-label="Controllers"] li', (items) =>
      items.map((li) => li.querySelector('.pedal-name').textContent + ': ' + li.querySelector('.pedal-bar-text').textContent));
    const summaryBars = all.split('\n').filter((line) => /^Controller \d+ on channel \d+.*: \[/.test(line));
    assert.deepEqual(bars, summaryBars.slice(-bars.length));
    // The live line: the bar of the controller that moved last.
    const live = await page.$eval('#pedals-live', (e) => e.textContent);
    const moved = c.steps.filter((s) => s.cc);
    if (moved.length) {
      const [channel, controller] = moved[moved.length - 1].cc;
      const named = (line) => new RegExp('^Controller ' + controller + ' on channel ' + channel + '[ :]').test(line);
      assert.equal(live, summaryBars.slice(-bars.length).find(named));
    } else {
      assert.equal(live, '');
    }
    assert.equal(bars.length, new Set(c.steps.filter((s) => s.cc).map((s) => s.cc[0] + '/' + s.cc[1])).size);
    assert.equal(await (await within.waitForSelector('aria/Watch[role="button"]')).evaluate((b) => b.disabled), false, 'Watch again');

    assert.deepEqual(page.seen.errors, [], 'errors in the page');
    assert.deepEqual(page.seen.requests.filter((url) => !url.startsWith('file:') && !/^(data|blob):/.test(url)), [], 'requests that leave the page');
    await page.close();
  });
}
