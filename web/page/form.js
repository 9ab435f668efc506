// The preset's form: the open preset's fields, each writing its own cell
// (or none, read-only, where the reader cannot place it), its copy, paste,
// swap and clear buttons, and undo and redo with the last refusal.
(function (page) {
  'use strict';

  const { state, byId, element, button, setAttribute } = page;

  const fieldId = (row, column) => `field-${row}-${column}`;

  // Why a cell the reader cannot place is not changed here, and what to do.
  const unplacedWords = (line) =>
    'The sheet\'s shape is wrong here, so this field cannot tell which cell it would write: it is read-only. Mend the sheet as the check says, save it and open it again. ' + line;

  function editTools() {
    const { editor } = state.edit;
    const undo = element('button', { type: 'button', id: 'undo' });
    undo.addEventListener('click', () => page.stepped(editor.undo()));
    const redo = element('button', { type: 'button', id: 'redo' });
    redo.addEventListener('click', () => page.stepped(editor.redo()));
    const tools = element(
      'div',
      { class: 'edit-tools', id: 'edit-tools' },
      element('div', { class: 'choices' }, undo, redo),
      element('p', {
        class: 'hint',
        text: state.core.words.programNumbers + ' Ctrl+Z undoes, Ctrl+Shift+Z or Ctrl+Y redoes; Ctrl+C and Ctrl+V on a preset\'s box copy and paste it, Ctrl+Shift+X swaps it with the preset (or its bank with the bank) copied last.',
      })
    );
    updateEditTools(tools);
    return tools;
  }

  // Undo and redo named by the steps they take, and the refusal of the
  // last step, if any.
  function updateEditTools(tools = byId('edit-tools')) {
    const { editor } = state.edit;
    const undo = tools.querySelector('#undo');
    const redo = tools.querySelector('#redo');
    for (const [control, label, none] of [[undo, editor.undoLabel(), 'Undo'], [redo, editor.redoLabel(), 'Redo']]) {
      if (control.textContent !== (label || none)) control.textContent = label || none;
      control.disabled = !label;
    }
    const said = tools.querySelector('#edit-message');
    if (said && said.textContent === state.edit.message) return;
    if (said) said.remove();
    if (state.edit.message) tools.append(element('p', { class: 'status bad', role: 'alert', id: 'edit-message', text: state.edit.message }));
  }

  // itself changes.
  function fieldControl(row, column, label, findings, said = null) {
    const { editor } = state.edit;
    const id = fieldId(row, column.column);
    const isFlag = (text) => column.kind === 'flag' && (text === '0' || text === '1');
    const field = { shown: null };
    function make(text) {
      let control;
      if (isFlag(text)) {
        control = element('input', { type: 'checkbox', id, 'aria-label': label });
        control.addEventListener('change', () => page.stepped(editor.change(row, column.column, control.checked ? '1' : '0')));
      } else {
        control = element('input', { type: 'text', id, 'aria-label': label, value: text, spellcheck: 'false' });
        if (column.kind !== 'name') {
          control.setAttribute('inputmode', 'numeric');
          // What the cell takes, in the check's own words.
          control.title = 'Write ' + column.allowed;
        }
        control.size = column.kind === 'name' ? 26 : 4;
        if (column.kind === 'name') control.classList.add('name-field');
        // Rendered once focus has moved on, so that Tab to the next field
        // lands there.
        control.addEventListener('change', () => {
          const result = editor.change(row, column.column, control.value);
          setTimeout(() => page.stepped(result));
        });
      }
      // A cell the reader cannot place: shown, not changed (see
      // unplacedNote for why).
      if (stuck) {
        if (control.type === 'checkbox') control.disabled = true;
        else control.readOnly = true;
        control.setAttribute('aria-readonly', 'true');
        control.title = 'Read-only: the sheet\'s shape is wrong here';
      }
      field.control = control;
      field.wrap = element('span', { class: 'field' }, element('label', { for: id, text: column.name }), control);
    }
    const stuck = state.edit.unplaced(row, column.column);
    field.fill = (findings, said = null) => {
      const text = editor.text(row, column.column);
      if (isFlag(text) !== (field.control.type === 'checkbox')) {
        const old = field.wrap;
        make(text);
        old.replaceWith(field.wrap);
      }
      const { control, wrap } = field;
      if (control.type === 'checkbox') control.checked = text === '1';
      else if (control.value !== text && !(control === document.activeElement && field.shown === text)) control.value = text;
      field.shown = text;
      const here = findings.filter((f) => f.row === row && f.column === column.column);
      const worst = here.some((f) => f.severity === 'error') ? 'error' : here.length ? 'warning' : '';
      if (wrap.className !== 'field' + (worst && ' ' + worst)) wrap.className = 'field' + (worst && ' ' + worst);
      setAttribute(control, 'aria-invalid', here.length ? 'true' : null);
      const described = [here.length ? id + '-finding' : '', stuck ? unplacedNoteId(row) : ''].filter(Boolean).join(' ');
      setAttribute(control, 'aria-describedby', described || null);
      let line = wrap.querySelector('.finding');
      if (here.length && said && said.length) said[0].id = id + '-finding';
      if (!here.length || (said && said.length)) {
        if (line) line.remove();
        return;
      }
      if (!line) line = wrap.appendChild(element('span', { id: id + '-finding' }));
      const words = here.map((f) => f.text).join(' ');
      if (line.textContent !== words) line.textContent = words;
      setAttribute(line, 'class', 'finding ' + here[0].severity);
    };
    make(editor.text(row, column.column));
    field.fill(findings, said);
    return field;
  }

  // The one note for the fields of a line that the reader cannot place,
  // which each of them points at: why they are read-only, what to mend and
  // the check's line.
  const unplacedNoteId = (row) => 'unplaced-' + row;
  function unplacedNote(row, columns) {
    const line = columns.map((c) => state.edit.unplaced(row, c.column)).find(Boolean);
    return line ? element('p', { class: 'finding error unplaced', id: unplacedNoteId(row), text: unplacedWords(line) }) : null;
  }

  // The chosen preset's fields, in a row of their own under its bank:
  // {bank, preset, tr, update(findingsByRow)}, `update` showing the preset
  // and the copy after a step, in place.
  function presetForm(bank, preset, findingsByRow) {
    const { editor } = state.edit;
    const row = editor.presetRow(bank, preset);
    const findings = findingsByRow.get(row) || [];
    const words = `bank ${bank}, preset ${preset + 1}`;
    const columns = state.layout.presetColumns.filter((c) => c.kind !== 'unread');
    const fields = element('div', { class: 'fields' });
    const controls = columns.map((column) => fieldControl(row, column, `${words}, ${column.name}`, findings));
    for (const field of controls) fields.append(field.wrap);
    // The copy taken last, when a button is pressed.
    const copied = () => state.edit.clip;
    const act = (result) => page.stepped(result);
    const presetButtons = element('div', { class: 'choices' },
      button('Copy preset', 'copy-preset', () => page.copyToClipboard(bank, preset)),
      button('Paste onto preset', 'paste-preset', () => {
        const clip = copied();
        if (!clip) return;
        const target = { bank, preset };
        if (clip.kind === 'bank' && !page.askBankOver(clip, `the ten presets from bank ${bank}, preset ${preset + 1} on`)) return;
        page.pastedAt(target, editor.paste(clip.kind === 'bank' ? { ...clip, kind: 'lines', from: clip.from } : clip, target));
      }),
      button('Swap with the copied preset', 'swap-preset', () => copied() && copied().at && act(editor.swapPresets(copied().at, { bank, preset }))),
      button('Clear preset', 'clear-preset', () => act(editor.clearPreset(bank, preset))));
    const bankButtons = element('div', { class: 'choices' },
      button(`Copy bank ${bank}`, 'copy-bank', () => page.copyBankToClipboard(bank)),
      button(`Paste onto bank ${bank}`, 'paste-bank', () => copied() && copied().kind === 'bank' && act(editor.paste(copied(), { bank }))),
      button(`Swap bank ${bank} with the copied bank`, 'swap-bank', () => copied() && copied().bank !== undefined && act(editor.swapBanks(copied().bank, bank))),
      button(`Clear bank ${bank}`, 'clear-bank', () => act(editor.clearBank(bank))));
    const heading = element('h3');
    // A name too long for its box, whole (the Name field holds it too).
    const fullName = element('p', { class: 'full-name', 'aria-hidden': 'true' });
    const showName = () => {
      const name = editor.text(row, state.layout.nameColumn);
      fullName.hidden = !page.longWord(name);
      if (fullName.textContent !== name) fullName.textContent = name;
    };
    showName();
    const showCopy = () => {
      const clip = copied();
      const title = 'Editing ' + words + (clip ? ` (copied: ${clip.from})` : '');
      if (heading.textContent !== title) heading.textContent = title;
      for (const b of [presetButtons.children[1], presetButtons.children[2]]) b.disabled = !clip || (b.id === 'swap-preset' && !clip.at);
      bankButtons.children[1].disabled = !clip || clip.kind !== 'bank';
      bankButtons.children[2].disabled = !clip || clip.bank === undefined;
    };
    showCopy();

    // One field for a whole bank or for all presets, in one step.
    const which = element('select', { id: 'set-column', 'aria-label': 'Field to set' });
    for (const column of columns) which.append(element('option', { value: String(column.column), text: column.name }));
    const value = element('input', { type: 'text', id: 'set-value', 'aria-label': 'Value to set', size: 6 });
    const setIn = (scope) => act(editor.setFields(scope, { [which.value]: value.value }));
    const setRow = element('div', { class: 'choices' },
      element('label', { for: 'set-column', text: 'Set' }), which,
      element('label', { for: 'set-value', text: 'to' }), value,
      button(`Set in bank ${bank}`, 'set-bank', () => setIn({ bank })),
      button('Set in all presets', 'set-all', () => setIn({})));

    // The preset heard before it is written: its messages sent by the page.
    const tried = element('p', { class: 'status', id: 'try-result', role: 'status' });
    const tryIt = button('Try this preset', 'try-preset', () => {
      const sends = state.core.edit.presetMessages(state.opened.name, page.currentBytes(), bank, preset);
      if (!sends) return;
      tried.textContent = sends.refusal ? sends.refusal : state.midi ? state.midi.tryPreset(sends.messages, words) : '';
    });
    const tryRow = element('div', {},
      element('p', { class: 'hint', text: 'Try this preset: the page sends its program changes, control changes and note on their channels to the MIDI output, as the FCB1010 would when its switch is pressed. The page sends them, not the device.' }),
      tryIt, tried);
    const close = button('Done with this preset', 'close-preset', () => page.choose(null));
    // The form stays in view while the grid scrolls sideways (a phone, a
    // large zoom): only the grid itself scrolls.
    const body = element('div', { class: 'form-body' }, heading, fullName, unplacedNote(row, columns), fields, presetButtons, bankButtons, setRow, tryRow, close);
    const cell = element('td', { colspan: '11', class: 'preset-form', role: 'group', 'aria-label': 'Editing ' + words }, body);
    cell.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') page.choose(null);
    });
    const update = (byRow) => {
      const now = byRow.get(row) || [];
      for (const field of controls) field.fill(now);
      showCopy();
      showName();
    };
    return { bank, preset, tr: element('tr', { class: 'editing' }, cell), update };
  }

  Object.assign(page, { fieldControl, fieldId, presetForm, unplacedNote, unplacedWords, editTools, updateEditTools });
})(self.KelvornPage);
