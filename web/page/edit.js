// What the page's edits do to a sheet's cells: a change, a copy and paste
// of a preset or a whole bank (within a sheet or between two), a swap, a
// clear, one field set for a bank or for all presets, and undo and redo,
// every step named. No DOM: the page arranges, this decides. The sheet's
// layout (its rows, columns, headers, the line of each preset, a blank
// preset) is the core's, handed in as a table (`createEditor({ layout })`),
// so the page passes what the binding gives and the tests under node pass
// the same table. A step keeps only the cells it changed, before and after,
// packed (see `packStep`), so a thousand steps hold in a few MB.
(function (root) {
  'use strict';

  const longestValueInALabel = 24;

  // `options.layout`: the core's table of the sheet (see web/edit_json.h):
  //   rows, banks, presetsPerBank, globalRow, nameColumn,
  //   presetRows[bank][preset] (row index counted from 0),
  //   presetColumns[column] and globalColumns[column], each
  //   { column, letter, name, kind } (kind 'unread' for A and B, 'name' for AE),
  //   blankPreset: the texts of a preset that sends nothing, A..AE.
  // `options.cells`: the sheet as opened, cells[row][column] for columns
  //   A..AE, the name as its text.
  // `options.name`: the sheet's name, for steps that copy between sheets.
  // `options.refuse(changes)`: optional; given the cells a step would change,
  //   [{ row, column, text }], answers null, or { refusal, row, column } to
  //   keep the step from happening (a cell the sheet cannot hold).
  // `options.historyLimit`: how many steps undo reaches back (1000).
  function createEditor(options) {
    const layout = options.layout;
    const rows = layout.rows;
    const width = layout.presetColumns.length;
    const sheetName = options.name || '';
    const refuse = options.refuse || (() => null);
    const historyLimit = options.historyLimit || 1000;
    // A step's codes (see packStep) stay below 65536.
    if (2 * rows * width > 0x10000) throw new RangeError(`a layout of ${rows * width} cells`);

    // The columns that make up a preset, moved by copy, swap and clear:
    // every column the conversion reads, and the name. A and B label the
    // line and stay.
    const presetContent = layout.presetColumns.filter((c) => c.kind !== 'unread').map((c) => c.column);
    const placeOfRow = new Map();
    layout.presetRows.forEach((presets, bank) =>
      presets.forEach((row, preset) => placeOfRow.set(row, { bank, preset })));

    const cells = new Array(rows * width);
    for (let row = 0; row < rows; row++) {
      for (let column = 0; column < width; column++) {
        const line = options.cells[row];
        cells[row * width + column] = line && line[column] != null ? String(line[column]) : '';
      }
    }
    const opened = cells.slice();

    // A step: its label and the cells it changed (see packStep).
    const undoSteps = [];
    const redoSteps = [];
    let nextStep = 1;
    // The step whose cells were saved last: 0 for the sheet as opened. Once
    // steps fall off the far end of the history, undoing all that is left
    // leads to the state after the last one dropped.
    let savedStep = 0;
    let droppedStep = 0;
    const lastStep = () => (undoSteps.length ? undoSteps[undoSteps.length - 1].id : droppedStep);

    function checkPlace(row, column) {
      if (!Number.isInteger(row) || row < 0 || row >= rows || !Number.isInteger(column) || column < 0 ||
          column >= width) {
        throw new RangeError(`no cell at row ${row}, column ${column}`);
      }
    }
    function checkPreset(bank, preset) {
      if (!Number.isInteger(bank) || bank < 0 || bank >= layout.banks || !Number.isInteger(preset) || preset < 0 ||
          preset >= layout.presetsPerBank) {
        throw new RangeError(`no preset ${preset} in bank ${bank}`);
      }
    }
    function checkBank(bank) {
      checkPreset(bank, 0);
    }
    const rowOf = (bank, preset) => layout.presetRows[bank][preset];
    const cellOf = (position) => ({ row: Math.floor(position / width), column: position % width });

    // The words for a preset, as the page names its box.
    const presetWords = (bank, preset) => `bank ${bank}, preset ${preset + 1}`;
    function cellWords(row, column) {
      const place = placeOfRow.get(row);
      if (place) return `${presetWords(place.bank, place.preset)}, ${layout.presetColumns[column].name}`;
      if (row === layout.globalRow && column < layout.globalColumns.length) return layout.globalColumns[column].name;
      return `${layout.presetColumns[column].letter}${row + 1}`;
    }
    function valueWords(text) {
      return text.length > longestValueInALabel ? text.slice(0, longestValueInALabel - 1) + '…' : text;
    }

    // A step's cells packed for a long history: the distinct texts of the
    // step, once each (shared with the cells, not copied); the cells'
    // positions (row × width + column, below 3255) as the codes of a
    // string; and the places of each cell's texts before and after among
    // the step's texts, two codes for each cell, in another. Strings,
    // because the engine keeps a string in a few bytes beside its codes,
    // a byte for each code where all are below 256, where a typed array
    // costs a few hundred bytes of its own: a one-cell step then takes
    // a few hundred bytes with its label, a field set in all presets 2 kB.
    const codes = (numbers) => {
      let text = '';
      for (let i = 0; i < numbers.length; i += 4096) text += String.fromCharCode(...numbers.slice(i, i + 4096));
      return text;
    };
    function packStep(label, at, before, after) {
      const texts = [];
      const placeOf = new Map();
      const place = (text) => {
        let found = placeOf.get(text);
        if (found === undefined) {
          found = texts.length;
          placeOf.set(text, found);
          texts.push(text);
        }
        return found;
      };
      const places = [];
      at.forEach((position, i) => places.push(place(before[i]), place(after[i])));
      return { id: nextStep++, label, texts, positions: codes(at), places: codes(places) };
    }

    // Applies `changes` ([{ row, column, text }], a later change of a cell
    // winning) as one step named `label`. A step that changes nothing is no
    // step.
    function step(label, changes) {
      const wanted = new Map();
      for (const change of changes) {
        checkPlace(change.row, change.column);
        wanted.set(change.row * width + change.column, String(change.text));
      }
      const at = [];
      for (const [position, text] of wanted) {
        if (cells[position] !== text) at.push(position);
      }
      if (at.length === 0) return { done: true, label, cells: [] };
      const refused = refuse(at.map((position) => ({ ...cellOf(position), text: wanted.get(position) })));
      if (refused) return { done: false, label, ...refused };
      const before = at.map((position) => cells[position]);
      const after = at.map((position) => wanted.get(position));
      at.forEach((position, i) => {
        cells[position] = after[i];
      });
      undoSteps.push(packStep(label, at, before, after));
      if (undoSteps.length > historyLimit) droppedStep = undoSteps.shift().id;
      redoSteps.length = 0;
      return { done: true, label, cells: at.map(cellOf) };
    }

    // Puts back the texts of `step` from before it (`after` false) or
    // after it, and names the cells.
    function putBack(step, after) {
      const changed = [];
      const { positions, places, texts } = step;
      const which = after ? 1 : 0;
      for (let i = 0; i < positions.length; i++) {
        const position = positions.charCodeAt(i);
        cells[position] = texts[places.charCodeAt(i * 2 + which)];
        changed.push(cellOf(position));
      }
      return { done: true, label: step.label, cells: changed };
    }

    function presetTexts(bank, preset) {
      const start = rowOf(bank, preset) * width;
      return cells.slice(start, start + width);
    }
    // The changes that put `texts` (A..AE) into a preset's content columns.
    function presetChanges(bank, preset, texts) {
      const row = rowOf(bank, preset);
      return presetContent.map((column) => ({ row, column, text: texts[column] == null ? '' : texts[column] }));
    }
    const ofSheet = (clip) => (clip.sheet && clip.sheet !== sheetName ? ` of ${clip.sheet}` : '');

    const editor = {
      text(row, column) {
        checkPlace(row, column);
        return cells[row * width + column];
      },
      // A preset's texts, A..AE.
      preset(bank, preset) {
        checkPreset(bank, preset);
        return presetTexts(bank, preset);
      },
      presetRow(bank, preset) {
        checkPreset(bank, preset);
        return rowOf(bank, preset);
      },

      change(row, column, text) {
        checkPlace(row, column);
        const label = text === '' ? `clear ${cellWords(row, column)}` :
          `change ${cellWords(row, column)} to ${valueWords(String(text))}`;
        return step(label, [{ row, column, text }]);
      },
      // Several cells in one step, named by the caller (restoring kept
      // changes, say).
      changeMany(changes, label) {
        return step(label, changes);
      },

      // Copies are plain data, so that one taken from one sheet pastes
      // into another.
      copyPreset(bank, preset) {
        checkPreset(bank, preset);
        return { kind: 'preset', sheet: sheetName, from: presetWords(bank, preset), presets: [presetTexts(bank, preset)] };
      },
      copyBank(bank) {
        checkBank(bank);
        const presets = [];
        for (let preset = 0; preset < layout.presetsPerBank; preset++) presets.push(presetTexts(bank, preset));
        return { kind: 'bank', sheet: sheetName, from: `bank ${bank}`, presets };
      },
      // Lines from the system clipboard, as the core reads them
      // ([{ cells: [A..AD], name }]), as a copy.
      clipboardLines(lines) {
        const presets = lines.map((line) => {
          const texts = line.cells.slice(0, width - 1);
          texts[layout.nameColumn] = line.name || '';
          return texts;
        });
        return { kind: 'lines', sheet: '', from: 'the clipboard', presets };
      },

      // A bank's copy goes onto the target's bank; a preset's onto the
      // target preset; clipboard lines onto the target preset and those
      // after it.
      paste(clip, target) {
        if (clip.kind === 'bank') {
          checkBank(target.bank);
          const changes = clip.presets.flatMap((texts, preset) => presetChanges(target.bank, preset, texts));
          return step(`copy ${clip.from}${ofSheet(clip)} onto bank ${target.bank}`, changes);
        }
        checkPreset(target.bank, target.preset);
        const first = target.bank * layout.presetsPerBank + target.preset;
        const room = layout.banks * layout.presetsPerBank - first;
        if (clip.presets.length > room) {
          return {
            done: false,
            refusal: `the clipboard holds ${clip.presets.length} presets, and from ${presetWords(target.bank, target.preset)} on there are ${room}`,
            row: rowOf(target.bank, target.preset),
            column: presetContent[0],
          };
        }
        const changes = clip.presets.flatMap((texts, i) => {
          const index = first + i;
          return presetChanges(Math.floor(index / layout.presetsPerBank), index % layout.presetsPerBank, texts);
        });
        const onto = presetWords(target.bank, target.preset);
        if (clip.kind === 'preset') return step(`copy ${clip.from}${ofSheet(clip)} onto ${onto}`, changes);
        const count = clip.presets.length;
        return step(count === 1 ? `paste a line from the clipboard onto ${onto}` :
          `paste ${count} lines from the clipboard onto ${onto} and the ${count - 1} after it`, changes);
      },

      swapPresets(a, b) {
        checkPreset(a.bank, a.preset);
        checkPreset(b.bank, b.preset);
        const textsA = presetTexts(a.bank, a.preset);
        const textsB = presetTexts(b.bank, b.preset);
        return step(`swap ${presetWords(a.bank, a.preset)} with ${presetWords(b.bank, b.preset)}`,
          [...presetChanges(a.bank, a.preset, textsB), ...presetChanges(b.bank, b.preset, textsA)]);
      },
      swapBanks(a, b) {
        checkBank(a);
        checkBank(b);
        const changes = [];
        for (let preset = 0; preset < layout.presetsPerBank; preset++) {
          const textsA = presetTexts(a, preset);
          changes.push(...presetChanges(a, preset, presetTexts(b, preset)), ...presetChanges(b, preset, textsA));
        }
        return step(`swap bank ${a} with bank ${b}`, changes);
      },

      clearPreset(bank, preset) {
        checkPreset(bank, preset);
        return step(`clear ${presetWords(bank, preset)}`, presetChanges(bank, preset, layout.blankPreset));
      },
      clearBank(bank) {
        checkBank(bank);
        const changes = [];
        for (let preset = 0; preset < layout.presetsPerBank; preset++) {
          changes.push(...presetChanges(bank, preset, layout.blankPreset));
        }
        return step(`clear bank ${bank}`, changes);
      },

      // Sets fields of every preset of bank `scope.bank`, or of all presets
      // when `scope.bank` is undefined: `values` maps a column to its text
      // ({ 11: '7', 12: '0', 13: '127' } for ExpA's controller and range).
      setFields(scope, values) {
        const columns = Object.keys(values).map(Number);
        for (const column of columns) {
          if (!presetContent.includes(column)) throw new RangeError(`column ${column} is no field of a preset`);
        }
        const banks = scope.bank === undefined ? [...Array(layout.banks).keys()] : [scope.bank];
        banks.forEach(checkBank);
        const changes = [];
        for (const bank of banks) {
          for (let preset = 0; preset < layout.presetsPerBank; preset++) {
            const row = rowOf(bank, preset);
            for (const column of columns) changes.push({ row, column, text: values[column] });
          }
        }
        const fields = columns.map((column) => `${layout.presetColumns[column].name} to ${valueWords(String(values[column]))}`);
        const listed = fields.length > 1 ? `${fields.slice(0, -1).join(', ')} and ${fields[fields.length - 1]}` : fields[0];
        return step(`set ${listed} in ${scope.bank === undefined ? 'all presets' : `bank ${scope.bank}`}`, changes);
      },

      undo() {
        const last = undoSteps.pop();
        if (!last) return { done: false, label: '', cells: [] };
        redoSteps.push(last);
        return putBack(last, false);
      },
      redo() {
        const next = redoSteps.pop();
        if (!next) return { done: false, label: '', cells: [] };
        undoSteps.push(next);
        return putBack(next, true);
      },
      // What the buttons say: "Undo: copy bank 2 onto bank 5"; empty when
      // there is nothing to undo or redo.
      undoLabel: () => (undoSteps.length ? `Undo: ${undoSteps[undoSteps.length - 1].label}` : ''),
      redoLabel: () => (redoSteps.length ? `Redo: ${redoSteps[redoSteps.length - 1].label}` : ''),
      undoCount: () => undoSteps.length,
      redoCount: () => redoSteps.length,

      // The cells that differ from the sheet as opened, for the core to
      // write into the opened bytes ([{ row, column, text }]).
      edits() {
        const changed = [];
        for (let position = 0; position < cells.length; position++) {
          if (cells[position] !== opened[position]) changed.push({ ...cellOf(position), text: cells[position] });
        }
        return changed;
      },
      // Whether the cells differ from the sheet as last saved (as opened,
      // until a save).
      unsaved: () => lastStep() !== savedStep,
      // The step a save now would write, for `markSaved` once the write is
      // done: a step taken while the file is written stays unsaved.
      savePoint: () => lastStep(),
      markSaved(step = lastStep()) {
        savedStep = step;
      },
    };
    return editor;
  }

  // The cells the reader cannot place, as the core hands them
  // ([{ first, last, column, line }], see web/unplaced.h): a function of a
  // cell's row and column that answers the check's line for such a cell,
  // or ''.
  function unplacedCells(stretches) {
    const list = Array.isArray(stretches) ? stretches : [];
    return (row, column) => {
      const found = list.find((s) => row >= s.first && row <= s.last && column >= s.column);
      return found ? found.line : '';
    };
  }

  const api = { createEditor, unplacedCells };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.KelvornEdit = api;
})(typeof self !== 'undefined' ? self : this);
