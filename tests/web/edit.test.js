// The page's editor (web/page/edit.js) under node's test runner, handed the
// core's layout and the example's cells by tests/web/edit_core.cpp as the
// binding hands them to the page, and its changes written back into the
// example's bytes by the core's cell rewrite.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');

const source = process.env.KELVORN_SOURCE_DIR || path.resolve(__dirname, '../..');
const core = process.env.KELVORN_EDIT_CORE;
const { createEditor } = require(path.join(source, 'web/page/edit.js'));
const examplePath = path.join(source, 'examples/presets.csv');
const exampleBytes = fs.readFileSync(examplePath);

const coreJson = (args, input) => JSON.parse(execFileSync(core, args, { input, encoding: 'utf8' }));
const layout = coreJson(['layout']);
const example = coreJson(['cells', examplePath]);

const PC1 = 2;
const ExpA_ctrl = 11;
const ExpA_min = 12;
const ExpA_max = 13;
const Name = 30;
const contentColumns = layout.presetColumns.filter((c) => c.kind !== 'unread').map((c) => c.column);

const open = (options = {}) => createEditor({ layout, cells: example.cells, name: 'presets.csv', ...options });
const row = (bank, preset) => layout.presetRows[bank][preset];
const content = (editor, bank, preset) => contentColumns.map((column) => editor.preset(bank, preset)[column]);
const bankContent = (editor, bank) => [...Array(layout.presetsPerBank).keys()].map((p) => content(editor, bank, p));

// A sheet's bytes (the example's) with the editor's changes, by the core.
function rewrite(edits, sheetPath = examplePath) {
  const hex = (text) => Buffer.from(text, 'utf8').toString('hex');
  const input = edits.map((e) => `${e.row}\t${e.column}\t${hex(e.text)}\n`).join('');
  const run = spawnSync(core, ['rewrite', sheetPath], { input });
  return { status: run.status, bytes: run.stdout };
}

// Runs a console program in `work` as the console would, its standard input
// answering the closing prompt.
function runProgram(program, args, work) {
  const run = spawnSync(program, args, { cwd: work, input: '\n' });
  assert.equal(run.status, 0, run.stdout.toString());
}

test('the layout is the core\'s: headers, preset lines, the global row', () => {
  assert.equal(layout.presetColumns.length, 31);
  assert.equal(layout.presetColumns[PC1].name, 'PC1');
  assert.equal(layout.presetColumns[Name].name, 'Name');
  assert.equal(layout.globalColumns[0].name, 'PC1 ch');
  assert.equal(row(0, 0), 2);
  assert.equal(row(9, 9), 101);
  assert.equal(layout.globalRow, 104);
  assert.equal(example.cells[row(0, 0)][Name], 'Clean');
});

test('a change, named, undone and redone', () => {
  const editor = open();
  const result = editor.change(row(2, 2), PC1, '17');
  assert.deepEqual(result, { done: true, label: 'change bank 2, preset 3, PC1 to 17', cells: [{ row: row(2, 2), column: PC1 }] });
  assert.equal(editor.text(row(2, 2), PC1), '17');
  assert.equal(editor.undoLabel(), 'Undo: change bank 2, preset 3, PC1 to 17');
  assert.equal(editor.redoLabel(), '');
  editor.change(layout.globalRow, 3, '2');
  assert.equal(editor.undoLabel(), 'Undo: change PC4 ch to 2');
  editor.change(row(0, 0), Name, '');
  assert.equal(editor.undoLabel(), 'Undo: clear bank 0, preset 1, Name');
  editor.undo();
  editor.undo();
  assert.equal(editor.redoLabel(), 'Redo: change PC4 ch to 2');
  assert.equal(editor.undo().label, 'change bank 2, preset 3, PC1 to 17');
  assert.equal(editor.text(row(2, 2), PC1), example.cells[row(2, 2)][PC1]);
  assert.equal(editor.undoLabel(), '');
  assert.equal(editor.undo().done, false);
  editor.redo();
  assert.equal(editor.text(row(2, 2), PC1), '17');
  // A new step ends what could be redone.
  editor.change(row(2, 2), PC1, '18');
  assert.equal(editor.redoLabel(), '');
  assert.deepEqual(editor.edits(), [{ row: row(2, 2), column: PC1, text: '18' }]);
});

test('a change to the text a cell holds already is no step', () => {
  const editor = open();
  const result = editor.change(row(0, 0), PC1, example.cells[row(0, 0)][PC1]);
  assert.deepEqual(result.cells, []);
  assert.equal(editor.undoCount(), 0);
  assert.equal(editor.unsaved(), false);
});

test('copy bank 2 onto bank 5, undo it, redo it', () => {
  const editor = open();
  const bank2 = bankContent(editor, 2);
  const bank5 = bankContent(editor, 5);
  assert.notDeepEqual(bank2, bank5);
  const labels = [5, 6].map((p) => editor.preset(5, p).slice(0, 2));
  const result = editor.paste(editor.copyBank(2), { bank: 5 });
  assert.equal(result.label, 'copy bank 2 onto bank 5');
  assert.deepEqual(bankContent(editor, 5), bank2);
  assert.deepEqual(bankContent(editor, 2), bank2);
  // Columns A and B label the lines and stay.
  assert.deepEqual([5, 6].map((p) => editor.preset(5, p).slice(0, 2)), labels);
  assert.equal(editor.undoLabel(), 'Undo: copy bank 2 onto bank 5');
  editor.undo();
  assert.deepEqual(bankContent(editor, 5), bank5);
  assert.equal(editor.redoLabel(), 'Redo: copy bank 2 onto bank 5');
  editor.redo();
  assert.deepEqual(bankContent(editor, 5), bank2);
});

test('a preset and a bank copied from one sheet paste into another', () => {
  const live = open({ name: 'live.csv' });
  live.change(row(1, 3), Name, 'Solo, loud');
  const studio = open({ name: 'studio.csv' });
  const preset = live.copyPreset(1, 3);
  assert.equal(studio.paste(preset, { bank: 7, preset: 0 }).label, 'copy bank 1, preset 4 of live.csv onto bank 7, preset 1');
  assert.deepEqual(content(studio, 7, 0), content(live, 1, 3));
  assert.equal(studio.paste(live.copyBank(1), { bank: 8 }).label, 'copy bank 1 of live.csv onto bank 8');
  assert.deepEqual(bankContent(studio, 8), bankContent(live, 1));
  // Within one sheet the sheet is not named.
  assert.equal(live.paste(live.copyPreset(1, 3), { bank: 0, preset: 9 }).label, 'copy bank 1, preset 4 onto bank 0, preset 10');
});

test('swap two presets, two banks; swapping back leaves the sheet as it was', () => {
  const editor = open();
  const a = content(editor, 0, 1);
  const b = content(editor, 3, 4);
  assert.equal(editor.swapPresets({ bank: 0, preset: 1 }, { bank: 3, preset: 4 }).label,
    'swap bank 0, preset 2 with bank 3, preset 5');
  assert.deepEqual(content(editor, 0, 1), b);
  assert.deepEqual(content(editor, 3, 4), a);
  const bank1 = bankContent(editor, 1);
  const bank9 = bankContent(editor, 9);
  assert.equal(editor.swapBanks(1, 9).label, 'swap bank 1 with bank 9');
  assert.deepEqual(bankContent(editor, 1), bank9);
  assert.deepEqual(bankContent(editor, 9), bank1);
  editor.swapBanks(9, 1);
  editor.swapPresets({ bank: 3, preset: 4 }, { bank: 0, preset: 1 });
  assert.deepEqual(editor.edits(), []);
  assert.equal(editor.undoCount(), 4);
});

test('clear a preset and a bank to presets that send nothing', () => {
  const editor = open();
  const blank = contentColumns.map((column) => layout.blankPreset[column]);
  assert.equal(editor.clearPreset(4, 4).label, 'clear bank 4, preset 5');
  assert.deepEqual(content(editor, 4, 4), blank);
  assert.equal(editor.preset(4, 4)[0], example.cells[row(4, 4)][0]);
  assert.equal(editor.clearBank(6).label, 'clear bank 6');
  assert.deepEqual(bankContent(editor, 6), Array(10).fill(blank));
  editor.undo();
  assert.deepEqual(bankContent(editor, 6), [...Array(10).keys()].map((p) => contentColumns.map((c) => example.cells[row(6, p)][c])));
});

test('a field set for a bank and for all presets, each one step', () => {
  const editor = open();
  const values = { [ExpA_ctrl]: '7', [ExpA_min]: '10', [ExpA_max]: '100' };
  const bank = editor.setFields({ bank: 3 }, values);
  assert.equal(bank.label, 'set ExpA ctrl to 7, ExpA min to 10 and ExpA max to 100 in bank 3');
  for (let p = 0; p < 10; p++) {
    assert.deepEqual(editor.preset(3, p).slice(ExpA_ctrl, ExpA_max + 1), ['7', '10', '100']);
  }
  assert.equal(editor.preset(2, 0)[ExpA_ctrl], example.cells[row(2, 0)][ExpA_ctrl]);
  const all = editor.setFields({}, { [PC1]: '5' });
  assert.equal(all.label, 'set PC1 to 5 in all presets');
  assert.equal(all.cells.length, 100 - example.cells.filter((cells, r) => r >= 2 && r <= 101 && cells[PC1] === '5').length);
  assert.equal(editor.undoLabel(), 'Undo: set PC1 to 5 in all presets');
  editor.undo();
  assert.equal(editor.undoLabel(), 'Undo: set ExpA ctrl to 7, ExpA min to 10 and ExpA max to 100 in bank 3');
  editor.undo();
  assert.deepEqual(editor.edits(), []);
  assert.throws(() => editor.setFields({ bank: 3 }, { 0: 'x' }), RangeError);
});

test('a step with a cell the sheet cannot hold does not happen', () => {
  const asked = [];
  const editor = open({
    refuse: (changes) => {
      asked.push(changes);
      const bad = changes.find((c) => c.column !== Name && c.text.includes(','));
      return bad ? { refusal: 'C3 cannot hold a comma', row: bad.row, column: bad.column } : null;
    },
  });
  const result = editor.setFields({ bank: 0 }, { [PC1]: '1,5' });
  assert.deepEqual(result, { done: false, label: 'set PC1 to 1,5 in bank 0', refusal: 'C3 cannot hold a comma', row: 2, column: PC1 });
  assert.deepEqual(editor.edits(), []);
  assert.equal(editor.undoCount(), 0);
  assert.equal(asked[0].length, 10);
  assert.equal(editor.change(row(0, 0), Name, 'Verse, clean').done, true);
});

test('lines pasted from a spreadsheet go onto a preset and those after it', () => {
  const editor = open();
  const line = ['0', '1', '9', '1', '1', '1', '1', '80', '0', '81', '0', '4', '0', '127', '7', '0', '127', '60',
    '1', '0', '0', '0', '0', '1', '0', '1', '1', '0', '0', '0', '"Verse, clean"'].join('\t');
  const pasted = coreJson(['paste'], `${line}\r\n${line}\r\n`);
  assert.equal(pasted.done, true);
  const clip = editor.clipboardLines(pasted.lines);
  assert.equal(editor.paste(clip, { bank: 4, preset: 9 }).label,
    'paste 2 lines from the clipboard onto bank 4, preset 10 and the 1 after it');
  for (const [bank, preset] of [[4, 9], [5, 0]]) {
    assert.equal(editor.preset(bank, preset)[PC1], '9');
    assert.equal(editor.preset(bank, preset)[Name], 'Verse, clean');
  }
  const refused = editor.paste(clip, { bank: 9, preset: 9 });
  assert.equal(refused.done, false);
  assert.equal(refused.refusal, 'the clipboard holds 2 presets, and from bank 9, preset 10 on there are 1');
  assert.equal(editor.paste(editor.clipboardLines(pasted.lines.slice(0, 1)), { bank: 0, preset: 0 }).label,
    'paste a line from the clipboard onto bank 0, preset 1');
});

test('unsaved changes: after a step, not after undoing back to the save', () => {
  const editor = open();
  assert.equal(editor.unsaved(), false);
  editor.change(row(0, 0), PC1, '3');
  assert.equal(editor.unsaved(), true);
  editor.markSaved();
  assert.equal(editor.unsaved(), false);
  editor.change(row(0, 0), PC1, '4');
  assert.equal(editor.unsaved(), true);
  editor.undo();
  assert.equal(editor.unsaved(), false);
  editor.undo();
  assert.equal(editor.unsaved(), true);
});

// A long history keeps each step's cells packed: a step over every cell,
// each with a text of its own, comes back exactly either way.
test('a step over every cell of the sheet, each its own text, undone and redone exactly', () => {
  const editor = open();
  const all = [];
  for (let r = 0; r < layout.rows; r++) {
    for (let column = 0; column < layout.presetColumns.length; column++) all.push({ row: r, column, text: `${r}.${column}` });
  }
  const before = all.map(({ row: r, column }) => editor.text(r, column));
  assert.equal(editor.changeMany(all, 'number every cell').cells.length, all.length);
  editor.change(row(9, 9), Name, 'Last');
  editor.undo();
  editor.undo();
  assert.deepEqual(all.map(({ row: r, column }) => editor.text(r, column)), before);
  assert.deepEqual(editor.edits(), []);
  editor.redo();
  assert.deepEqual(all.map(({ row: r, column }) => editor.text(r, column)), all.map((c) => c.text));
  assert.equal(editor.redoLabel(), 'Redo: change bank 9, preset 10, Name to Last');
});

test('undo reaches back as far as the history limit', () => {
  const editor = open({ historyLimit: 5 });
  for (let i = 1; i <= 8; i++) editor.change(row(0, 0), PC1, String(i));
  assert.equal(editor.undoCount(), 5);
  while (editor.undo().done);
  assert.equal(editor.text(row(0, 0), PC1), '3');
  assert.equal(editor.unsaved(), true);
});

// The bytes saved are the opened bytes outside the changed cells, and read
// back they hold exactly what the editor holds; kelvorn converts them.
test('saved through the core, only the changed cells\' bytes change', () => {
  const editor = open();
  editor.paste(editor.copyBank(2), { bank: 5 });
  editor.change(row(1, 1), Name, 'Say "hi", then solo');
  editor.change(layout.globalRow, 9, '3');
  editor.setFields({ bank: 0 }, { [ExpA_max]: '120' });
  const saved = rewrite(editor.edits());
  assert.equal(saved.status, 0, saved.bytes.toString());
  const before = exampleBytes.toString('latin1').split('\n');
  const after = saved.bytes.toString('latin1').split('\n');
  assert.equal(after.length, before.length);
  const changedRows = new Set(editor.edits().map((e) => e.row));
  for (let r = 0; r < before.length; r++) {
    if (!changedRows.has(r)) assert.equal(after[r], before[r], `line ${r + 1}`);
  }
  assert.equal(after[row(1, 1)].split(',').slice(0, 30).join(','), before[row(1, 1)].split(',').slice(0, 30).join(','));
  assert.match(after[row(1, 1)], /,"Say ""hi"", then solo"$/);

  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvorn-edit-'));
  try {
    const sheet = path.join(work, 'edited.csv');
    fs.writeFileSync(sheet, saved.bytes);
    assert.deepEqual(coreJson(['cells', sheet]).cells, [...Array(layout.rows).keys()].map((r) => [...Array(31).keys()].map((c) => editor.text(r, c))));
    if (process.env.KELVORN_EXE) {
      runProgram(process.env.KELVORN_EXE, [sheet, path.join(work, 'edited.syx')], work);
      assert.equal(fs.statSync(path.join(work, 'edited.syx')).size, 2352);
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('a long name is the editor\'s whole: untouched it is never rewritten, changed it loses nothing', () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvorn-edit-'));
  try {
    // Past the reader's 100 characters, and a quoted one with the divider
    // after its 100th.
    const longName = 'Ab'.repeat(150);
    const quotedName = `${'q'.repeat(120)}, ${'r'.repeat(120)}`;
    const lines = exampleBytes.toString('utf8').split('\n');
    lines[row(0, 0)] = lines[row(0, 0)].replace(/,Clean$/, `,${longName}`);
    lines[row(0, 1)] = lines[row(0, 1)].replace(/,Clean Chorus$/, `,"${quotedName}"`);
    const sheet = path.join(work, 'long.csv');
    fs.writeFileSync(sheet, lines.join('\n'));
    const opened = coreJson(['cells', sheet]);
    assert.equal(opened.cells[row(0, 0)][Name], longName);
    assert.equal(opened.cells[row(0, 1)][Name], quotedName);
    const editor = createEditor({ layout, cells: opened.cells, name: 'long.csv' });

    // Another field of the same presets changes; the names' bytes stay.
    editor.change(row(0, 0), PC1, '9');
    editor.change(row(0, 1), PC1, '9');
    let saved = rewrite(editor.edits(), sheet);
    assert.equal(saved.status, 0, saved.bytes.toString());
    let after = saved.bytes.toString('utf8').split('\n');
    assert.equal(after[row(0, 0)], lines[row(0, 0)].replace(/^0,1,1,/, '0,1,9,'));
    assert.equal(after[row(0, 1)], lines[row(0, 1)].replace(/^0,2,2,/, '0,2,9,'));

    // Changed at its end, or cut to the reader's 100, the name is what the
    // field holds, every character.
    for (const name of [longName.slice(0, -1) + 'Z', longName.slice(0, 100)]) {
      editor.change(row(0, 0), Name, name);
      saved = rewrite(editor.edits(), sheet);
      assert.equal(saved.status, 0, saved.bytes.toString());
      after = saved.bytes.toString('utf8').split('\n');
      assert.equal(after[row(0, 0)], `0,1,9,${lines[row(0, 0)].split(',').slice(3, 30).join(',')},${name}`);
      fs.writeFileSync(path.join(work, 'changed.csv'), saved.bytes);
      assert.equal(coreJson(['cells', path.join(work, 'changed.csv')]).cells[row(0, 0)][Name], name);
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('a change the sheet cannot hold is refused by the core, and nothing is written', () => {
  const saved = rewrite([{ row: row(0, 0), column: PC1, text: '1,5' }]);
  assert.equal(saved.status, 1);
  assert.equal(saved.bytes.toString(),
    'C3 cannot hold a comma, which divides this sheet\'s cells: only a name, in column AE, may hold it\n');
});

// The same steps on the example and on the sheet kelvorn-decode makes of the
// example's dump give, saved through the core, the same dump from kelvorn.
test('edited, the example and its decoded sheet give kelvorn the same dump', { skip: !process.env.KELVORN_DECODE_EXE }, () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvorn-edit-'));
  try {
    runProgram(process.env.KELVORN_EXE, [examplePath, 'example.syx'], work);
    runProgram(process.env.KELVORN_DECODE_EXE, ['example.syx', 'decoded.csv'], work);
    const decodedPath = path.join(work, 'decoded.csv');
    const dumps = [];
    for (const [sheetPath, name] of [[examplePath, 'example'], [decodedPath, 'decoded']]) {
      const editor = createEditor({ layout, cells: coreJson(['cells', sheetPath]).cells, name });
      editor.paste(editor.copyBank(2), { bank: 5 });
      editor.swapPresets({ bank: 0, preset: 0 }, { bank: 9, preset: 9 });
      editor.setFields({}, { [ExpA_ctrl]: '11', [ExpA_min]: '5', [ExpA_max]: '120' });
      editor.clearPreset(3, 3);
      editor.change(layout.globalRow, 0, '16');
      editor.change(row(7, 7), PC1, '128');
      const saved = rewrite(editor.edits(), sheetPath);
      assert.equal(saved.status, 0, saved.bytes.toString());
      fs.writeFileSync(path.join(work, `${name}-edited.csv`), saved.bytes);
      runProgram(process.env.KELVORN_EXE, [`${name}-edited.csv`, `${name}-edited.syx`], work);
      dumps.push(fs.readFileSync(path.join(work, `${name}-edited.syx`)));
    }
    assert.equal(dumps[0].length, 2352);
    assert.deepEqual(dumps[1], dumps[0]);
    assert.notDeepEqual(dumps[0], fs.readFileSync(path.join(work, 'example.syx')));
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('a kept sheet from the browser\'s storage is checked before the page uses it', () => {
  const { checkEntry, fromLegacy, nameFault } = require(path.join(source, 'web/page/kept.js'));
  const limits = { sizeLimit: 1 << 20, rows: layout.rows, width: layout.presetColumns.length };
  const bytes = new Uint8Array(exampleBytes);
  const good = { id: 't-1', tab: 't', name: 'presets.csv', time: 1, bytes, edits: [{ row: row(0, 0), column: PC1, text: '9' }], downloaded: null };
  assert.deepEqual(checkEntry(good, limits), { entry: good });
  const cases = [
    [null, 'it is not a kept sheet'],
    [{ ...good, id: 7 }, 'it has no id'],
    [{ ...good, name: '' }, 'it has no file name'],
    [{ ...good, name: '../presets.csv' }, 'its file name names a folder'],
    [{ ...good, name: 'C:\\presets.csv' }, 'its file name names a folder'],
    [{ ...good, name: '..' }, 'its file name names a folder'],
    [{ ...good, name: '-o' }, 'its file name begins with a dash, as an option does'],
    [{ ...good, name: 'a\nb.csv' }, 'its file name holds a control character'],
    [{ ...good, name: 'x'.repeat(256) }, 'its file name is longer than 255 characters'],
    [{ ...good, time: 'soon' }, 'it has no time'],
    [{ ...good, bytes: 'presets' }, 'its sheet is not bytes'],
    [{ ...good, bytes: new Uint8Array(limits.sizeLimit + 1) }, 'its sheet is larger than the programs read'],
    [{ ...good, downloaded: [1, 2] }, 'its saved copy is not a sheet\'s bytes'],
    [{ ...good, edits: 'all' }, 'it holds no list of edits'],
    [{ ...good, edits: [{ row: layout.rows, column: PC1, text: '1' }] }, 'it holds an edit out of place'],
    [{ ...good, edits: [{ row: 0, column: layout.presetColumns.length, text: '1' }] }, 'it holds an edit out of place'],
    [{ ...good, edits: [{ row: -1, column: 0, text: '1' }] }, 'it holds an edit out of place'],
    [{ ...good, edits: [{ row: 1.5, column: 0, text: '1' }] }, 'it holds an edit out of place'],
    [{ ...good, edits: [{ row: 2, column: 2, text: 5 }] }, 'it holds an edit out of place'],
    [{ ...good, edits: [null] }, 'it holds an edit out of place'],
    [{ ...good, edits: [good.edits[0], good.edits[0]] }, 'it holds two edits of one cell'],
  ];
  for (const [stored, reason] of cases) assert.deepEqual(checkEntry(stored, limits), { reason }, JSON.stringify(stored && stored.name));
  assert.equal(nameFault('my presets (2).csv'), null);

  // The earlier pages' entry: base64 bytes, which may not decode.
  const legacy = JSON.stringify({ name: 'old.csv', time: '2026-01-02T03:04:05Z', bytes: exampleBytes.toString('base64'), edits: good.edits });
  const moved = fromLegacy(legacy, 'id-1');
  assert.deepEqual(checkEntry(moved.stored, limits), { entry: { ...good, id: 'id-1', tab: null, name: 'old.csv', time: Date.parse('2026-01-02T03:04:05Z') } });
  assert.deepEqual(fromLegacy(JSON.stringify({ name: 'x.csv', bytes: '%%%' }), 'id-2'), { reason: 'its sheet\'s bytes do not decode' });
  assert.deepEqual(fromLegacy('{', 'id-3'), { reason: 'it is not a kept sheet' });
});

// Sheets whose shape the check finds wrong, each with the way back to the
// example's shape (`mend`, on the bytes): a field the reader cannot place
// is read-only, and every other field writes its own cell. All the fields
// that may change are written at once, each with a text of its own; mended,
// the sheet holds each text at its field's cell and every other cell as it
// was.
const exampleLines = () => exampleBytes.toString('latin1').split('\n');
const joined = (lines) => Buffer.from(lines.join('\n'), 'latin1');
const cellsOfLine = (line) => line.split(',');
const shapeFaults = [
  {
    what: 'a line deleted',
    readOnly: 2910,
    make: (lines) => lines.filter((_, i) => i !== 40),
    mend: (lines) => [...lines.slice(0, 40), exampleLines()[40], ...lines.slice(40)],
  },
  {
    what: 'a line added',
    readOnly: 1779,
    // Line 41 again after itself: the second one is the line added.
    make: (lines) => [...lines.slice(0, 41), lines[40], ...lines.slice(41)],
    mend: (lines) => lines.filter((_, i) => i !== 41),
  },
  {
    what: 'two lines swapped',
    readOnly: 58,
    make: (lines) => lines.map((l, i) => (i === 30 ? lines[31] : i === 31 ? lines[30] : l)),
    mend: (lines) => lines.map((l, i) => (i === 30 ? lines[31] : i === 31 ? lines[30] : l)),
  },
  {
    what: 'a column added',
    readOnly: 2910,
    make: (lines) => lines.map((l) => (l ? cellsOfLine(l).toSpliced(5, 0, '0').join(',') : l)),
    mend: (lines) => lines.map((l) => (l ? cellsOfLine(l).toSpliced(5, 1).join(',') : l)),
  },
  {
    what: 'a column removed',
    readOnly: 2910,
    make: (lines) => lines.map((l) => (l ? cellsOfLine(l).toSpliced(5, 1).join(',') : l)),
    mend: (lines) => lines.map((l, i) => (l ? cellsOfLine(l).toSpliced(5, 0, cellsOfLine(exampleLines()[i])[5]).join(',') : l)),
  },
  {
    what: 'a quoted divider in a value cell',
    // The check names the quotation (its cell and those after it, L to AE)
    // or a cell added on the line (the whole line).
    readOnly: [20, 29],
    make: (lines) => lines.map((l, i) => (i === 50 ? cellsOfLine(l).toSpliced(11, 1, '"7', '8"').join(',') : l)),
    mend: (lines) => lines.map((l, i) => (i === 50 ? cellsOfLine(l).toSpliced(11, 2, '78').join(',') : l)),
  },
  {
    what: 'a line break in a name',
    readOnly: 910,
    make: (lines) => lines.map((l, i) => (i === 70 ? cellsOfLine(l).slice(0, 30).join(',') + ',"Verse\nclean"' : l)),
    mend: (lines) => {
      const whole = lines.join('\n').replace('"Verse\nclean"', '"Verse clean"');
      return whole.split('\n');
    },
  },
  {
    what: 'a short line',
    readOnly: 0,
    make: (lines) => lines.map((l, i) => (i === 60 ? cellsOfLine(l).slice(0, 20).join(',') : l)),
    mend: (lines) => lines,
  },
];

test('on a sheet whose shape is wrong, a field writes its own cell or none: every field of every preset and the global values', () => {
  const { unplacedCells } = require(path.join(source, 'web/page/edit.js'));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvorn-shape-'));
  try {
    for (const fault of shapeFaults) {
      const faulty = path.join(work, 'faulty.csv');
      fs.writeFileSync(faulty, joined(fault.make(exampleLines())));
      const read = coreJson(['cells', faulty]);
      const check = spawnSync(process.env.KELVORN_EXE, ['--check', 'faulty.csv'], { cwd: work, input: '\n' });
      const checkLines = check.stdout.toString().split('\n');
      const unplaced = unplacedCells(read.unplaced);
      const editor = createEditor({
        layout, cells: read.cells, name: 'faulty.csv',
        refuse: (changes) => {
          const at = changes.find((c) => unplaced(c.row, c.column));
          return at ? { refusal: unplaced(at.row, at.column), row: at.row, column: at.column } : null;
        },
      });
      const fields = [];
      for (let bank = 0; bank < layout.banks; bank++) {
        for (let preset = 0; preset < layout.presetsPerBank; preset++) {
          for (const column of contentColumns) fields.push({ row: row(bank, preset), column });
        }
      }
      for (const column of layout.globalColumns.filter((c) => c.kind !== 'unread')) fields.push({ row: layout.globalRow, column: column.column });
      const open = [];
      let readOnly = 0;
      for (const field of fields) {
        const text = `m${field.row}x${field.column}`;
        const result = editor.change(field.row, field.column, text);
        if (unplaced(field.row, field.column)) {
          assert.equal(result.done, false, `${fault.what}: row ${field.row}, column ${field.column} is read-only`);
          assert.ok(checkLines.includes(result.refusal), `${fault.what}: the check's line, not ${result.refusal}`);
          readOnly++;
        } else {
          assert.equal(result.done, true, `${fault.what}: row ${field.row}, column ${field.column}: ${result.refusal}`);
          open.push({ ...field, text });
        }
      }
      // The fields past the fault, and no others: those of the lines after
      // a line deleted or added (a line deleted leaves too few lines: none
      // is placed), of two swapped lines, of the line with a quoted divider,
      // the name with a line break and the lines after it; none on a short
      // line, whose missing cells are written where the reader reads them.
      const [fewest, most = fewest] = [fault.readOnly].flat();
      assert.ok(readOnly >= fewest && readOnly <= most, `${fault.what}: ${readOnly} fields read-only`);
      const written = spawnSync(core, ['rewrite', faulty], { input: open.map((e) => `${e.row}\t${e.column}\t${Buffer.from(e.text).toString('hex')}\n`).join('') });
      assert.equal(written.status, 0, `${fault.what}: ${written.stdout}`);
      const mended = path.join(work, 'mended.csv');
      fs.writeFileSync(mended, joined(fault.mend(written.stdout.toString('latin1').split('\n'))));
      const before = path.join(work, 'before.csv');
      fs.writeFileSync(before, joined(fault.mend(fault.make(exampleLines()))));
      const expected = coreJson(['cells', before]).cells;
      for (const e of open) expected[e.row][e.column] = e.text;
      const got = coreJson(['cells', mended]).cells;
      for (let r = 0; r < layout.rows; r++) {
        assert.deepEqual(got[r], expected[r], `${fault.what}: line ${r + 1} once mended`);
      }
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});
