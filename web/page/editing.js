// Editing: the editor of the sheet opened (edit.js), the steps it takes and
// how each is shown, the boxes as a grid for the keyboard, and the
// clipboard.
(function (page) {
  'use strict';

  const { state, byId } = page;

  // The sheet opened stays as its bytes; the editor (edit.js) holds its
  // cells and the steps taken, and the core writes the changed cells into
  // the opened bytes, so everything else is shown, checked and saved from
  // the sheet as it would be saved.

  function startEditing(name, bytes) {
    const read = state.core.edit.cells(name, bytes);
    if (!read) return null;
    const divider = read.divider;
    const unplaced = KelvornEdit.unplacedCells(read.unplaced);
    const editor = KelvornEdit.createEditor({
      layout: state.layout,
      cells: read.cells,
      name,
      // A cell the sheet cannot hold (a divider, a line break) is refused
      // before it is taken.
      refuse(changes) {
        for (const change of changes) {
          const line = unplaced(change.row, change.column);
          if (line) return { refusal: page.unplacedWords(line), row: change.row, column: change.column };
          const refusal = state.core.edit.refusal(change.row, change.column, change.text, divider);
          if (refusal) return { refusal, row: change.row, column: change.column };
        }
        return null;
      },
    });
    return { editor, unplaced, base: { name, bytes }, selected: null, clip: null, clipLine: '', message: '',
      keptId: page.newKeptId(), listed: false, downloaded: null, handle: null, saveNote: null };
  }

  function currentBytes() {
    const edits = state.edit.editor.edits();
    if (!edits.length) return state.edit.base.bytes;
    const rewritten = state.core.edit.rewrite(state.edit.base.name, state.edit.base.bytes, edits);
    if (rewritten.done) return rewritten.bytes;
    // The editor asks the core before each step, so this is a change the
    // core refuses only once written among the others: undone at once.
    state.edit.editor.undo();
    state.edit.message = rewritten.refusal;
    return currentBytes();
  }

  // After every step: its refusal said, the sheet kept, everything shown
  // again from the sheet as it now is.
  function stepped(result) {
    state.edit.message = result.done ? '' : result.refusal;
    state.edit.pasteRefusal = null;
    page.keep();
    page.show(true);
    if (!result.done) {
      const at = result.row !== undefined ? byId(page.fieldId(result.row, result.column)) : null;
      // The refused text goes; the field shows the cell as it is.
      if (at && at.type === 'text') at.value = state.edit.editor.text(result.row, result.column);
      if (at) at.focus();
    }
  }

  function choose(place) {
    const previous = state.edit.selected;
    state.edit.selected = place;
    page.show(true);
    if (place) {
      const first = document.querySelector('.preset-form input');
      if (first) first.focus();
    } else if (previous && byId(page.boxId(previous.bank, previous.preset))) {
      byId(page.boxId(previous.bank, previous.preset)).focus();
    }
  }

  // The boxes as a grid: the arrow keys move between them, Enter or a click
  // chooses one.
  function wireGrid(table) {
    table.addEventListener('click', (e) => {
      const box = e.target.closest('td.box');
      if (box && !page.isSelected(+box.dataset.bank, +box.dataset.preset)) choose({ bank: +box.dataset.bank, preset: +box.dataset.preset });
    });
    table.addEventListener('keydown', (e) => {
      const box = e.target.closest && e.target.closest('td.box');
      if (!box || e.target !== box) return;
      let bank = +box.dataset.bank;
      let preset = +box.dataset.preset;
      const moves = { ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0] };
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        choose({ bank, preset });
        return;
      }
      const move = moves[e.key];
      if (!move) return;
      e.preventDefault();
      bank = Math.min(state.layout.banks - 1, Math.max(0, bank + move[0]));
      preset = Math.min(state.layout.presetsPerBank - 1, Math.max(0, preset + move[1]));
      const next = byId(page.boxId(bank, preset));
      if (next) {
        box.tabIndex = -1;
        next.tabIndex = 0;
        next.focus();
      }
    });
  }

  function copyToClipboard(bank, preset, event) {
    const { editor } = state.edit;
    const line = state.core.edit.presetLine(editor.preset(bank, preset), bank, preset);
    state.edit.clip = { ...editor.copyPreset(bank, preset), at: { bank, preset } };
    state.edit.clipLine = line;
    putOnClipboard(line, event);
  }

  function copyBankToClipboard(bank) {
    const { editor } = state.edit;
    const lines = [];
    for (let preset = 0; preset < state.layout.presetsPerBank; preset++) {
      lines.push(state.core.edit.presetLine(editor.preset(bank, preset), bank, preset));
    }
    state.edit.clip = { ...editor.copyBank(bank), bank };
    state.edit.clipLine = lines.join('\n');
    putOnClipboard(state.edit.clipLine, null);
  }

  function putOnClipboard(text, event) {
    // A refused paste is said until the next copy or step.
    state.edit.pasteRefusal = null;
    if (event && event.clipboardData) {
      event.clipboardData.setData('text/plain', text);
      event.preventDefault();
    } else if (navigator.clipboard) {
      navigator.clipboard.writeText(text).catch(() => {});
    }
    page.show(true);
  }

  // Text pasted onto a preset: the page's own copy when it is what the page
  // put on the clipboard, otherwise lines of a sheet, as the core reads them.
  // An empty clipboard pastes nothing, not a copy the page took earlier.
  function pasteText(text, target) {
    const { editor } = state.edit;
    const clip = state.edit.clip;
    if (text.trim() === '') {
      pastedAt(target, { done: false, refusal: 'Nothing was pasted: the clipboard is empty. Copy a preset or a bank first (Ctrl+C on its box, or its Copy button).' });
      return;
    }
    if (clip && text === state.edit.clipLine) {
      if (clip.kind === 'bank') {
        if (askBankOver(clip, `the ten presets of bank ${target.bank}`)) pastedAt(target, editor.paste(clip, { bank: target.bank }));
        return;
      }
      pastedAt(target, editor.paste(clip, target));
      return;
    }
    const pasted = state.core.edit.pasted(text);
    if (!pasted.done) {
      pastedAt(target, pasted);
      return;
    }
    pastedAt(target, editor.paste(editor.clipboardLines(pasted.lines), target));
  }

  // A bank's copy goes over ten presets: asked first when it is pasted
  // from one preset's box or button.
  const askBankOver = (clip, where) => window.confirm(`The copy is a whole bank (${clip.from}). Paste it over ${where}?`);

  // A paste onto a box: done as a step, or refused with its words at the
  // box itself, where a screen reader says them too.
  function pastedAt(target, result) {
    state.edit.pasteRefusal = null;
    if (result.done) {
      stepped(result);
      return;
    }
    page.keep();
    state.edit.pasteRefusal = { bank: target.bank, preset: target.preset, text: result.refusal };
    const box = document.activeElement;
    page.show(true);
    if (box && box.isConnected && document.activeElement !== box) box.focus();
  }

  const focusedBox = () => {
    const active = document.activeElement;
    return active && active.classList && active.classList.contains('box')
      ? { bank: +active.dataset.bank, preset: +active.dataset.preset }
      : null;
  };

  function wireEditKeys() {
    document.addEventListener('keydown', (e) => {
      if (!state.edit || !(e.ctrlKey || e.metaKey)) return;
      const typing = e.target instanceof HTMLInputElement && e.target.type === 'text';
      if (typing) return;
      const key = e.key.toLowerCase();
      if (key === 'z' && !e.shiftKey) {
        e.preventDefault();
        stepped(state.edit.editor.undo());
      } else if ((key === 'z' && e.shiftKey) || key === 'y') {
        e.preventDefault();
        stepped(state.edit.editor.redo());
      }
    });
    // Ctrl+Shift+X on a box swaps it with the preset copied last.
    document.addEventListener('keydown', (e) => {
      const box = state.edit && (e.ctrlKey || e.metaKey) && e.shiftKey && e.key.toLowerCase() === 'x' && focusedBox();
      if (!box) return;
      e.preventDefault();
      const clip = state.edit.clip;
      if (clip && clip.at) stepped(state.edit.editor.swapPresets(clip.at, box));
      else if (clip && clip.bank !== undefined) stepped(state.edit.editor.swapBanks(clip.bank, box.bank));
    });
    document.addEventListener('copy', (e) => {
      const box = state.edit && focusedBox();
      if (box) copyToClipboard(box.bank, box.preset, e);
    });
    document.addEventListener('paste', (e) => {
      const box = state.edit && focusedBox();
      if (!box) return;
      e.preventDefault();
      pasteText(e.clipboardData ? e.clipboardData.getData('text/plain') : '', box);
    });
    window.addEventListener('beforeunload', (e) => {
      if (state.edit && state.edit.editor.unsaved()) {
        e.preventDefault();
        e.returnValue = '';
      }
    });
  }

  Object.assign(page, { startEditing, currentBytes, stepped, choose, wireGrid, wireEditKeys, copyToClipboard, copyBankToClipboard, pastedAt, askBankOver });
})(self.KelvornPage);
