// The page's editor (web/page/edit.js) on the example sheet: the memory that
// 1000 undo steps hold, for steps of each kind, and the median time of a
// step. The layout and the cells come from the core, as the page gets them
// (tests/web/kelvorn-edit-core stands in for the binding).
//
// Usage: node --expose-gc bench/edit_memory.js [BUILD_DIR]
'use strict';

const path = require('node:path');
const { execFileSync } = require('node:child_process');

if (typeof global.gc !== 'function') {
  console.error('run with node --expose-gc');
  process.exit(2);
}
const build = path.resolve(process.argv[2] || 'build');
const source = path.resolve(__dirname, '..');
const core = path.join(build, 'tests/web/kelvorn-edit-core');
const { createEditor } = require(path.join(source, 'web/page/edit.js'));
const layout = JSON.parse(execFileSync(core, ['layout'], { encoding: 'utf8' }));
const example = JSON.parse(execFileSync(core, ['cells', path.join(source, 'examples/presets.csv')], { encoding: 'utf8' }));

const steps = 1000;
const ExpA = [11, 12, 13];
const kinds = {
  'a value typed into one field': (editor, i) => editor.change(layout.presetRows[i % 10][(i >> 3) % 10], 2, String(1 + (i % 128))),
  'a bank copied onto another': (editor, i) => editor.paste(editor.copyBank(i % 10), { bank: (i + 3) % 10 }),
  'two banks swapped': (editor, i) => editor.swapBanks(i % 10, (i + 1) % 10),
  'ExpA ctrl, min and max set in all presets': (editor, i) =>
    editor.setFields({}, { [ExpA[0]]: String(i % 128), [ExpA[1]]: String(i % 7), [ExpA[2]]: String(100 + (i % 27)) }),
};

// The JavaScript heap and the typed arrays' memory outside it.
const heap = () => {
  global.gc();
  global.gc();
  const usage = process.memoryUsage();
  return usage.heapUsed + usage.arrayBuffers;
};
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mb = (bytes) => (bytes / 1e6).toFixed(2) + ' MB';

const base = heap();
const held = [createEditor({ layout, cells: example.cells })];
console.log(`an editor holding the example: ${mb(heap() - base)}`);
for (const [name, run] of Object.entries(kinds)) {
  const editor = createEditor({ layout, cells: example.cells, historyLimit: steps });
  const before = heap();
  const times = [];
  let changed = 0;
  for (let i = 0; i < steps; i++) {
    const start = performance.now();
    const result = run(editor, i);
    times.push(performance.now() - start);
    changed += result.cells.length;
  }
  const after = heap();
  held.push(editor);
  console.log(`${steps} steps of ${name}: ${editor.undoCount()} to undo, ${changed} cells changed, ` +
    `${mb(after - before)} held, median step ${median(times).toFixed(3)} ms`);
}
