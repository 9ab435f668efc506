// The page's WebAssembly build against the native programs, under node: on
// the example, the fuzz seeds and generated sheets, and on dumps (the fuzz
// seeds, a device's dump, a librarian's file), each program run the way the
// page runs it gives the same exit status, the same console text and the
// same files, byte for byte; the findings the page marks are the lines of
// kelvorn --check; and kelvorn.html stays under 1 MB.
//
// Environment: KELVORN_BUILD_DIR (the native build, with web/ in it),
// KELVORN_SOURCE_DIR. Exits 77 (skipped) where the page is not built, unless
// KELVORN_REQUIRE_CHROMIUM=1.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const build = path.resolve(process.env.KELVORN_BUILD_DIR);
const source = path.resolve(process.env.KELVORN_SOURCE_DIR);
const web = path.join(build, 'web');
const corePath = path.join(web, 'kelvorn-core.js');
if (!fs.existsSync(corePath)) {
  const reason = 'kelvorn.html is not built (no ' + corePath + '): install emscripten and build again';
  if (process.env.KELVORN_REQUIRE_CHROMIUM === '1') {
    console.error(reason);
    process.exit(1);
  }
  console.log('skipped: ' + reason);
  process.exit(77);
}

const { openCore } = require(path.join(source, 'web/page/core.js'));
const corePromise = openCore(require(corePath), fs.readFileSync(path.join(web, 'kelvorn-core.wasm')));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvorn-web-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

const stem = (name) => name.replace(/\.[^.]*$/, '');

const nativeRun = (program, args, files) => require('./native.js').nativeRun(build, program, args, files);

function same(core, program, args, files) {
  const native = nativeRun(program, args, files);
  const page = core.run(program, args, files);
  const line = [program, ...args].join(' ');
  assert.equal(Buffer.from(page.console).toString('latin1'), Buffer.from(native.console).toString('latin1'), line + ': console text');
  assert.equal(page.status, native.status, line + ': exit status');
  assert.deepEqual(Object.keys(page.files).sort(), Object.keys(native.files).sort(), line + ': files');
  for (const name of Object.keys(native.files)) {
    assert.ok(Buffer.from(page.files[name]).equals(Buffer.from(native.files[name])), line + ': ' + name + ' differs');
  }
  return page;
}

// The sheets: the example, the fuzz seeds, and what kelvorn-make-sheets writes.
function sheets() {
  const folder = path.join(work, 'sheets');
  fs.mkdirSync(folder);
  const made = spawnSync(path.join(build, 'tests', 'kelvorn-make-sheets'), [folder + '/', '12']);
  assert.equal(made.status, 0, 'kelvorn-make-sheets: ' + made.stderr);
  const found = [path.join(source, 'examples/presets.csv')];
  const seeds = path.join(source, 'tests/fuzz/corpus/sheet');
  for (const name of fs.readdirSync(seeds).sort()) found.push(path.join(seeds, name));
  for (const name of fs.readdirSync(folder).sort()) found.push(path.join(folder, name));
  return found;
}

function dumps() {
  const found = [path.join(source, 'tests/fixtures/example-device-settings.syx')];
  const seeds = path.join(source, 'tests/fuzz/corpus/dump');
  for (const name of fs.readdirSync(seeds).sort()) found.push(path.join(seeds, name));
  const shared = path.join(source, '../shared/fixtures');
  if (fs.existsSync(shared)) {
    for (const name of fs.readdirSync(shared).sort()) if (name.endsWith('.syx')) found.push(path.join(shared, name));
  }
  return found;
}

test('every sheet: the check, the conversion and the overview, and its dump decoded with and without its names, as the programs', async () => {
  const core = await corePromise;
  for (const file of sheets()) {
    const name = path.basename(file);
    const files = { [name]: fs.readFileSync(file) };
    const check = same(core, 'kelvorn', ['--check', name], files);
    // The findings the page marks are the check's lines, its summary last.
    const data = core.sheet(name, files[name]);
    const lines = data.findings.map((f) => f.text + '\n').join('') + data.summary + '\n';
    assert.equal(lines, core.text(check.console), name + ': the findings as data');
    assert.equal(data.converts, check.status === 0, name + ': converts');
    const conversion = same(core, 'kelvorn', [name, stem(name) + '.syx'], files);
    same(core, 'kelvorn-overview', [name, stem(name) + '.html'], files);
    const dump = conversion.files[stem(name) + '.syx'];
    if (!dump) continue;
    const dumpFiles = { 'out.syx': dump, [name]: files[name] };
    same(core, 'kelvorn-decode', ['out.syx', 'back.csv'], dumpFiles);
    same(core, 'kelvorn-overview', ['out.syx', 'dump.html'], dumpFiles);
    // The names kept from the sheet beside the dump.
    same(core, 'kelvorn-decode', ['--names-from', name, 'out.syx', 'back.csv'], dumpFiles);
    same(core, 'kelvorn-overview', ['--names-from', name, 'out.syx', 'dump.html'], dumpFiles);
  }
});

// Cells that say no whole number of their column, lines out of their place
// and a line break in a name: the page refuses each as the programs do, and
// marks the cell the check names.
test('what the programs refuse in a sheet, the page refuses and marks at the same cell', async () => {
  const core = await corePromise;
  const example = fs.readFileSync(path.join(source, 'examples/presets.csv'), 'latin1');
  const withCell = (line, column, text) => example.split('\n').map((l, i) => {
    if (i !== line) return l;
    const cells = l.split(',');
    cells[column] = text;
    return cells.join(',');
  }).join('\n');
  const lines = example.split('\n');
  const swapped = [...lines];
  [swapped[4], swapped[5]] = [swapped[5], swapped[4]];
  const cases = [
    { what: 'a number in quotation marks', text: withCell(11, 8, '"127"'), cell: 'I12' },
    { what: 'a fraction', text: withCell(11, 8, '1.9'), cell: 'I12' },
    { what: 'a value that would wrap', text: withCell(11, 8, '257'), cell: 'I12' },
    { what: '256 in a flag', text: withCell(22, 18, '256'), cell: 'S23' },
    { what: 'a formula', text: withCell(11, 8, '=A1'), cell: 'I12' },
    { what: 'a non-breaking space', text: withCell(11, 8, '12\xA0'), cell: 'I12' },
    { what: 'a channel beyond 16', text: withCell(104, 0, '17'), cell: 'A105' },
    { what: 'two lines swapped', text: swapped.join('\n'), cell: null },
  ];
  for (const c of cases) {
    const files = { 'presets.csv': Buffer.from(c.text, 'latin1') };
    const check = same(core, 'kelvorn', ['--check', 'presets.csv'], files);
    const run = same(core, 'kelvorn', ['presets.csv', 'presets.syx'], files);
    assert.equal(check.status, 1, c.what + ': --check refuses');
    assert.equal(run.status, 1, c.what + ': kelvorn refuses');
    assert.deepEqual(Object.keys(run.files), ['presets.csv'], c.what + ': nothing written');
    const data = core.sheet('presets.csv', files['presets.csv']);
    assert.equal(data.converts, false, c.what + ': the page refuses');
    if (c.cell) {
      assert.ok(data.findings.some((f) => f.text.startsWith(c.cell + ': error: ')), c.what + ': marked at ' + c.cell);
    }
  }
});

test('a device dump kept beside a sheet: --settings-from, checked and converted', async () => {
  const core = await corePromise;
  const files = {
    'presets.csv': fs.readFileSync(path.join(source, 'examples/presets.csv')),
    'device.syx': fs.readFileSync(path.join(source, 'tests/fixtures/example-device-settings.syx')),
    'broken.syx': fs.readFileSync(path.join(source, 'tests/fuzz/corpus/dump/truncated.syx')),
  };
  for (const device of ['device.syx', 'broken.syx', 'missing.syx']) {
    same(core, 'kelvorn', ['--check', '--settings-from', device, 'presets.csv'], files);
    same(core, 'kelvorn', ['--settings-from', device, 'presets.csv', 'presets.syx'], files);
  }
});

test('every dump: decoded and its overview, as the programs', async () => {
  const core = await corePromise;
  for (const file of dumps()) {
    const name = path.basename(file);
    const files = { [name]: fs.readFileSync(file) };
    const decoding = same(core, 'kelvorn-decode', [name, stem(name) + '.csv'], files);
    same(core, 'kelvorn-overview', [name, stem(name) + '.html'], files);
    const data = core.dump(name, files[name]);
    assert.equal(data.refusal === '', decoding.status === 0, name + ': refused as kelvorn-decode refuses it');
    if (data.refusal) {
      assert.ok(core.text(decoding.console).includes(data.refusal), name + ': the refusal is kelvorn-decode\'s');
    } else {
      // The presets the page marks are those kelvorn-decode's notices refuse.
      for (const finding of data.findings) {
        assert.ok(core.text(decoding.console).includes('Notice: ' + finding.text + '\n'), name + ': ' + finding.text);
      }
      const refusedNotices = core.text(decoding.console).split('\n').filter((l) => / refuses /.test(l));
      assert.equal(data.findings.length, refusedNotices.length, name + ': every refusal marked');
    }
  }
});

test('help, version and what the page never does: no sheet, a missing file', async () => {
  const core = await corePromise;
  for (const program of ['kelvorn', 'kelvorn-decode', 'kelvorn-overview']) {
    same(core, program, ['--help'], {});
    same(core, program, ['--version'], {});
    same(core, program, [], {});
    same(core, program, ['missing.csv'], {});
  }
});

test('kelvorn.html is one file under 1 MB', () => {
  const size = fs.statSync(path.join(web, 'kelvorn.html')).size;
  assert.ok(size < 1024 * 1024, 'kelvorn.html is ' + size + ' bytes');
});

test('what arrives on MIDI, judged by the same code as kelvorn-midi\'s', async () => {
  const core = await corePromise;
  const sheet = fs.readFileSync(path.join(source, 'examples/presets.csv'));
  const dump = core.run('kelvorn', ['presets.csv', 'presets.syx'], { 'presets.csv': sheet }).files['presets.syx'];
  // A dump in pieces of any size, after an identity reply and between
  // real-time bytes, comes out whole, once.
  const receive = core.midi.receive;
  assert.equal(receive.start('P', 'nothing saved', 0).line,
    "Waiting up to 60 s for the dump on 'P': press SYSEX SEND on the FCB1010 (switch it on holding DOWN, then CONFIG, then switch 6).");
  const stream = Uint8Array.from([0xf0, 0x7e, 0x00, 0x06, 0x02, 0xf7, 0xf8, ...dump.slice(0, 1000), 0xfe, ...dump.slice(1000)]);
  const lines = [];
  let arrived = null;
  let pending = 0;
  for (let at = 0; at < stream.length && !arrived; at += 97) {
    const answer = receive.take(stream.slice(at, at + 97), at);
    lines.push(...answer.lines);
    arrived = answer.dump || null;
    pending = Math.max(pending, answer.pending || 0);
  }
  assert.equal(lines.length, 1);
  assert.match(lines[0], /message.*\. Still waiting: press SYSEX SEND on the FCB1010\.$/);
  assert.ok(Buffer.from(arrived).equals(Buffer.from(dump)), 'the dump as it was sent');
  assert.ok(pending > 0, 'a message under way is counted');

  // What else arrives, and how a wait ends with no dump: as kelvorn-midi
  // says it, the page waiting. Each case: bytes at times (ms), then a
  // look at the clock; the lines said and how the wait ended.
  const noDump = "No preset dump arrived on 'P' within 60 s; nothing saved: press SYSEX SEND on the FCB1010 while the page waits.";
  const playing = (kind) => kind + ' arrived instead of a SysEx message: the device is playing, not sending its dump. Still waiting: press SYSEX SEND on the FCB1010.';
  for (const c of [
    { name: 'nothing at all', arrive: [], at: 60000, lines: [], end: noDump },
    { name: 'not yet over', arrive: [], at: 59999, lines: [], end: null },
    { name: 'control changes, said once', arrive: [[0, [0xb0, 7, 100]], [10, [0xb0, 7, 90]]], at: 60000, lines: [playing('A Control Change')], end: noDump },
    { name: 'a note', arrive: [[0, [0x91, 60, 100]]], at: 60000, lines: [playing('A Note On')], end: noDump },
    {
      name: 'a dump that stops midway',
      arrive: [[1000, dump.slice(0, 1000)]],
      at: 60000,
      lines: [],
      end: "A SysEx message began on 'P' but 1000 bytes on it had not ended within 60 s; nothing saved: check the connection and send the dump again.",
    },
    { name: 'a dump still coming when the time is up', arrive: [[59500, dump.slice(0, 1000)]], at: 60000, lines: [], end: null },
    {
      name: 'a dump broken off by a note',
      arrive: [[0, [...dump.slice(0, 500), 0x90, 60, 1]]],
      at: 60000,
      lines: ['A SysEx message broke off after 500 bytes: another message began before its F7. Still waiting: press SYSEX SEND on the FCB1010.', playing('A Note On')],
      end: noDump,
    },
    { name: 'stopped by the user', arrive: [], at: 10, stop: true, lines: [], end: 'Interrupted while waiting for the dump; nothing saved.' },
  ]) {
    receive.start('P', 'nothing saved', 0);
    const said = [];
    for (const [time, bytes] of c.arrive) said.push(...receive.take(Uint8Array.from(bytes), time).lines);
    const state = receive.tick(c.at, c.stop);
    assert.deepEqual(said, c.lines, c.name + ': lines');
    assert.equal(state.over ? state.line : null, c.end, c.name + ': end');
  }
  // A dump still coming when the time is up is waited for, and arrives.
  receive.start('P', 'nothing saved', 0);
  receive.take(dump.slice(0, 1000), 59500);
  assert.equal(receive.tick(60000).over, false);
  assert.ok(Buffer.from(receive.take(dump.slice(1000), 60400).dump).equals(Buffer.from(dump)));

  assert.equal(core.midi.nothingCameBack('In'), "Nothing came back on 'In' within 2 s: cable the interface's MIDI OUT to its own MIDI IN, with no device between, and test again.");
  assert.deepEqual(
    [core.facts.dump_size, core.facts.receive_timeout_ms, core.facts.loopback_first_byte_wait_ms, core.facts.sheet_size_limit],
    [2352, 60000, 2000, 64 * 1024 * 1024]
  );

  const message = core.midi.loopbackMessage();
  assert.equal(message.length, 2352);
  assert.deepEqual([message[0], message[1], message[2351]], [0xf0, 0x7d, 0xf7]);
  const whole = core.midi.judgeLoopback(message);
  assert.deepEqual([whole.whole, whole.nothing, whole.received], [true, false, 2352]);
  const nothing = core.midi.judgeLoopback(new Uint8Array(0));
  assert.deepEqual([nothing.whole, nothing.nothing], [false, true]);
  const cut = core.midi.judgeLoopback(message.slice(0, 64));
  assert.deepEqual([cut.whole, cut.nothing, cut.received], [false, false, 64]);
  assert.notEqual(cut.words, whole.words);

  const same = core.verify('presets.syx', dump, dump);
  assert.deepEqual([same.lines, same.failure], [["The FCB1010 holds 'presets.syx': its dump is the same, byte for byte."], '']);
  const changed = Uint8Array.from(dump);
  changed[0x400] ^= 0x05;
  const differs = core.verify('presets.syx', dump, changed);
  assert.match(differs.lines[0], /^The FCB1010's dump differs from 'presets\.syx' in 1 byte/);
  assert.match(differs.failure, /does not hold 'presets\.syx'/);
  // Each difference on its own too, for the page's comparison before Send:
  // the line --verify prints, and the preset and field in the sheet's terms.
  assert.deepEqual([same.outcome, same.cut, same.differences], ['same', '', []]);
  assert.deepEqual([differs.outcome, differs.cut], ['differs', '']);
  assert.deepEqual(differs.differences, [{
    kind: 'cell', line: differs.lines[1], part: 'preset', bank: 5, preset: 6,
    row: 57, column: 12, field: 'ExpA min', in_file: '0', on_device: '5',
  }]);

  // A dump cut at bank 6 leaves the device's old presets, each of which may
  // differ by one value: Verify after a send calls it cut, as --verify does;
  // the comparison before a send does not.
  const oldTail = Uint8Array.from(dump);
  for (let preset = 60; preset < 100; ++preset) {
    const d = preset * 16;
    oldTail[7 + d + Math.floor(d / 7)] ^= 0x01;
  }
  const afterSend = core.verify('presets.syx', dump, oldTail, true);
  assert.equal(afterSend.cut, 'from bank 6, preset 1 to the end, every preset differs: the interface probably cut the dump; try the loopback test');
  assert.equal(afterSend.lines[1], afterSend.cut);
  assert.equal(core.verify('presets.syx', dump, oldTail).cut, '');
});

test('the page\'s words that restate the programs\' facts are the programs\' own', async () => {
  const core = await corePromise;
  const { words } = core;
  const layout = core.edit.layout();
  // The grid and the global values' line, as the sheet's layout has them.
  const presetCount = layout.banks * layout.presetsPerBank;
  assert.equal(words.presets, `The ${presetCount} presets`);
  assert.equal(words.presetsCaption, `The ${presetCount} presets: a row for each bank, switches 1 to ${layout.presetsPerBank}.`);
  assert.equal(words.globalsCaption, `The global values: the MIDI channel of each message (line ${layout.globalRow + 1}).`);

  // How the sheet numbers programs: in the words of kelvorn --check, which
  // refuses 0 and 129 in PC1 to PC5.
  assert.equal(words.programNumbers, 'PC1 to PC5 hold a program number from 1 to 128, as the sheet writes it: the FCB1010 sends program change 0 for 1, and 127 for 128.');
  const example = fs.readFileSync(path.join(source, 'examples/presets.csv'), 'latin1').split('\n');
  for (const [pc, wrong] of [[2, '0'], [6, '129']]) {
    const lines = example.slice();
    const cells = lines[2].split(',');
    cells[pc] = wrong;
    lines[2] = cells.join(',');
    const checked = nativeRun('kelvorn', ['--check', 'wrong.csv'], { 'wrong.csv': Buffer.from(lines.join('\n'), 'latin1') });
    const allowed = words.programNumbers.match(/hold (a program number from 1 to 128),/)[1];
    assert.ok(Buffer.from(checked.console).toString('latin1').includes(allowed), `kelvorn --check of ${wrong} in ${layout.presetColumns[pc].name}`);
  }
  // The FCB1010's modes for a transfer, as kelvorn-midi says them (its
  // tests hold its words: tests/midi/owner_words.h).
  const ownerWords = fs.readFileSync(path.join(source, 'tests/midi/owner_words.h'), 'utf8');
  const literal = (name) => JSON.parse(ownerWords.match(new RegExp(`${name} =\\s*("[^"]*")`))[1]);
  assert.equal(words.deviceTakes, literal('rcv_mode'));
  const sendMode = literal('send_mode');
  assert.equal(words.deviceSends, sendMode[0].toUpperCase() + sendMode.slice(1) + '.');
  assert.equal(core.midi.receive.start('P', 'nothing saved', 0).line, `Waiting up to 60 s for the dump on 'P': ${sendMode}.`);

  // The device's own settings by the names the comparison gives them.
  const dump = core.run('kelvorn', ['p.csv', 'p.syx'], { 'p.csv': Buffer.from(example.join('\n'), 'latin1') }).files['p.syx'];
  const changed = Uint8Array.from(dump);
  changed[0x919] ^= 0x01; // the device's global options' first byte
  const owners = new Set(core.verify('p.syx', dump, changed).differences.filter((d) => d.kind === 'setting').map((d) => d.line.split(',')[0]));
  assert.ok(owners.size > 0, 'a global option differs');
  for (const owner of owners) assert.ok(words.deviceSettings.includes(`${owner}`), owner);
  assert.match(words.deviceSettings, /^The device's own settings differ from the page's dump \(the device's global options, the expression pedals' calibration\), and Send would replace them\./);
});
