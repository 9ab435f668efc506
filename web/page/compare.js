// Comparing the page's sheet with what the FCB1010 holds, before Send: the
// device's dump waited for as Receive and Verify wait, then where the two
// differ, preset by preset and field by field, by the sheet's column headers
// and in the sheet's numbers. The comparison and every word of it are
// kelvorn-midi --verify's (the core's); the page arranges them. The device's
// dump is kept until a dump goes out, so the differences follow each edit of
// the sheet; the presets that differ are marked in the grid, and each one's
// heading here chooses it in the editor.
(function (root) {
  'use strict';

  const differsWords = 'differs from the device';

  function panel({ core, midi, dump, editing, choose, redraw, element, byId }) {
    const region = byId('compare-result');
    const area = byId('compare-body');
    const button = byId('midi-compare');
    let device = null; // the dump the FCB1010 sent, until a dump goes out
    let compared = null; // {name, bytes, answer, presets}: the last comparison
    let said = ''; // why there is no comparison: the wait's own line, or Send
    let shown = null; // what the area shows, so that it is drawn only when that changes

    const presetKey = (bank, preset) => bank + '-' + preset; // preset 1..10

    function sameBytes(a, b) {
      if (a === b) return true;
      if (a.length !== b.length) return false;
      for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
      return true;
    }

    // The comparison of the page's dump as it is now with the device's,
    // made again only when that dump has changed.
    function current() {
      const mine = dump();
      if (!device || !mine) return null;
      if (compared && compared.name === mine.name && sameBytes(compared.bytes, mine.bytes)) return compared;
      const answer = core.verify(mine.name, mine.bytes, device);
      if (!answer) return null;
      const presets = new Set(answer.differences.filter((d) => d.part === 'preset').map((d) => presetKey(d.bank, d.preset)));
      compared = { name: mine.name, bytes: mine.bytes, answer, presets };
      return compared;
    }

    // The differences of the presets (in bank and preset order) and of the
    // global values, each field by its column header; what lies beyond the
    // sheet (the device's own settings, filler) is not shown here.
    function groups(differences) {
      const presets = new Map();
      const globals = [];
      for (const d of differences) {
        if (d.part === 'global') globals.push(d);
        if (d.part !== 'preset') continue;
        const key = presetKey(d.bank, d.preset);
        if (!presets.has(key)) presets.set(key, { bank: d.bank, preset: d.preset, fields: [] });
        presets.get(key).fields.push(d);
      }
      const byColumn = (a, b) => a.column - b.column;
      const ordered = [...presets.values()].sort((a, b) => a.bank - b.bank || a.preset - b.preset);
      for (const group of ordered) group.fields.sort(byColumn);
      return { presets: ordered, globals: globals.sort(byColumn) };
    }

    function fieldTable(fields, labelledBy) {
      const head = element('tr', {},
        element('th', { scope: 'col', text: 'Field' }),
        element('th', { scope: 'col', text: 'In the sheet' }),
        element('th', { scope: 'col', text: 'On the device' }));
      const body = element('tbody');
      for (const d of fields) {
        body.append(element('tr', {},
          element('th', { scope: 'row', text: d.field }),
          element('td', { text: d.in_file }),
          element('td', { text: d.on_device })));
      }
      return element('table', { class: 'differences', 'aria-labelledby': labelledBy }, element('thead', {}, head), body);
    }

    // A preset's heading: a button that chooses it in the editor, where the
    // page edits a sheet.
    function presetHeading(group, id) {
      const words = `bank ${group.bank}, preset ${group.preset}`;
      const heading = element('h4', { id });
      if (editing()) {
        const go = element('button', { type: 'button', text: words });
        go.addEventListener('click', () => choose({ bank: group.bank, preset: group.preset - 1 }));
        heading.append(go);
      } else {
        heading.textContent = words;
      }
      return heading;
    }

    function draw(comparison) {
      const { answer } = comparison;
      const same = answer.outcome === 'same';
      const parts = [element('p', { class: 'status ' + (same ? 'good' : 'bad'), id: 'compare-verdict', text: answer.lines[0] })];
      if (answer.cut) parts.push(element('p', { class: 'status bad', text: answer.cut }));
      const { presets, globals } = groups(answer.differences);
      for (const group of presets) {
        const id = `compare-${group.bank}-${group.preset}`;
        parts.push(presetHeading(group, id), fieldTable(group.fields, id));
      }
      if (globals.length) {
        parts.push(element('h4', { id: 'compare-globals', text: 'The global values' }), fieldTable(globals, 'compare-globals'));
      }
      if (presets.length || globals.length) {
        parts.push(element('p', { class: 'hint', text: 'Send writes the sheet\'s values over the device\'s. To keep one of the device\'s values, choose its preset and change it in the sheet; then Send, and Verify.' }));
      }
      // Before Send, settings that differ are the device's own, which the
      // page's dump would replace.
      if (answer.differences.some((d) => d.kind === 'setting')) {
        parts.push(element('p', { class: 'hint', text: core.words.deviceSettings }));
      }
      area.replaceChildren(...parts);
    }

    // The area as things are now: the comparison, or the line that says
    // why there is none.
    function show() {
      const comparison = current();
      const needsDump = device && !dump() ? 'Open a sheet that converts above to compare it with the FCB1010\'s dump.' : '';
      const now = { comparison, line: comparison ? '' : needsDump || said, editing: editing() };
      if (shown && shown.comparison === now.comparison && shown.line === now.line && shown.editing === now.editing) return;
      shown = now;
      region.hidden = !comparison && !now.line;
      if (comparison) draw(comparison);
      else area.replaceChildren(element('p', { class: 'status bad', text: now.line }));
    }

    async function compare(run) {
      const bytes = await midi.waitForDump(run, 'nothing compared');
      device = bytes;
      compared = null;
      said = bytes ? '' : run.line || '';
      const comparison = current();
      if (comparison) midi.log(comparison.answer.lines[0]);
      redraw();
      show();
    }

    // What the FCB1010 held before is not what it holds once a dump has gone out.
    midi.whenSent(() => {
      if (!device) return;
      device = null;
      compared = null;
      said = 'A dump went out since the comparison: Verify shows what the FCB1010 holds now.';
      redraw();
      show();
    });

    button.addEventListener('click', () => midi.exclusive(compare));
    midi.follow(() => {
      button.disabled = !(!midi.busy() && midi.input() && dump());
      show();
    });

    return {
      // Whether the preset (bank 0..9, preset 0..9 from the bank's first)
      // differs from the device: the words that say so, or null.
      differs: (bank, preset) => {
        const comparison = current();
        return comparison && comparison.presets.has(presetKey(bank, preset + 1)) ? differsWords : null;
      },
    };
  }

  root.KelvornCompare = { panel };
})(typeof self !== 'undefined' ? self : this);
