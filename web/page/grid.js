// Drawing the sheet: the 100 presets and the global values as tables, each
// box with its lines and every finding at its cell, and the same tables
// brought up to date in place after a step, box by box, so that only what
// changed is laid out again.
(function (page) {
  'use strict';

  const { state, element } = page;

  function findingLine(finding) {
    return element('p', { class: 'finding ' + finding.severity, text: finding.text });
  }

  function presetCell(preset, findings) {
    const cell = element('td');
    if (state.edit && preset.bank !== undefined) {
      const bank = preset.bank;
      const index = preset.switch - 1;
      cell.id = boxId(bank, index);
      cell.setAttribute('aria-label', `bank ${bank}, preset ${index + 1}`);
      cell.tabIndex = isSelected(bank, index) || (!state.edit.selected && bank === 0 && index === 0) ? 0 : -1;
      cell.dataset.bank = bank;
      cell.dataset.preset = index;
      cell.classList.add('box');
      if (isSelected(bank, index)) cell.classList.add('chosen');
      const differs = state.comparison && state.comparison.differs(bank, index);
      if (differs) {
        cell.classList.add('differs');
        cell.setAttribute('aria-description', differs);
        cell.dataset.differs = differs;
      }
    }
    const worst = findings.some((f) => f.severity === 'error')
      ? 'error'
      : findings.some((f) => f.severity === 'warning')
      ? 'warning'
      : '';
    if (worst) cell.classList.add(worst);
    const head = element('div', {}, element('span', { class: 'sw', text: String(preset.switch) }));
    // A space after the switch: a long name goes to the next line whole
    // rather than break inside a word.
    if (preset.name) head.append(' ', element('span', { class: longWord(preset.name) ? 'name long' : 'name', text: preset.name }));
    cell.append(head);
    const faultyColumns = new Set(findings.map((f) => f.column).filter((c) => c !== undefined));
    if (preset.lines) cell.append(boxLines(preset.lines, faultyColumns));
    for (const finding of findings) cell.append(findingLine(finding));
    const refused = state.edit && state.edit.pasteRefusal;
    if (refused && preset.bank === refused.bank && preset.switch - 1 === refused.preset) {
      cell.append(element('p', { class: 'finding error', role: 'alert', id: 'paste-refusal', text: refused.text }));
    }
    return cell;
  }

  // A box's lines, one text a line (style.css breaks it at each line end):
  // a hundred boxes of a few elements each lay out several times faster
  // than of a list each. A line with a faulty cell is marked on its own.
  function boxLines(lines, faultyColumns) {
    const text = element('p', { class: 'lines' });
    let plain = '';
    lines.forEach((line, i) => {
      const words = (i ? '\n' : '') + line.label + (line.value ? ' ' + line.value : '');
      if (!(line.columns || []).some((c) => faultyColumns.has(c))) {
        plain += words;
        return;
      }
      if (plain) text.append(plain);
      plain = '';
      if (i) text.append('\n');
      text.append(element('span', { class: 'fault', text: words.slice(i ? 1 : 0) }));
    });
    if (plain) text.append(plain);
    return text;
  }

  // A name with a word longer than a box is wide breaks anywhere in the
  // box, so that the grid keeps to the page's width; the opened preset shows
  // it whole.
  const longWord = (name) => name.split(/\s+/).some((word) => word.length > 24);

  function byRow(findings) {
    const rows = new Map();
    for (const finding of findings) {
      if (finding.row === undefined) continue;
      if (!rows.has(finding.row)) rows.set(finding.row, []);
      rows.get(finding.row).push(finding);
    }
    return rows;
  }

  // What a box shows, to tell whether a step changed it. Worded only when
  // first compared (see signature): an opening's boxes come on the screen
  // without it.
  const boxShows = (preset, findings) => {
    const place = preset.bank !== undefined ? [preset.bank, preset.switch - 1] : null;
    const refused = state.edit && state.edit.pasteRefusal;
    const here = place && refused && refused.bank === place[0] && refused.preset === place[1] ? refused.text : '';
    return { preset, findings, around: [place && isSelected(...place), place && state.comparison && state.comparison.differs(...place), here] };
  };

  const signature = (shows) => shows.text || (shows.text = JSON.stringify([shows.preset, shows.findings, ...shows.around]));

  // The boxes' signatures worded after the paint, ready for the first step.
  const wordSignatures = (screen) => screen.boxes.forEach((box) => signature(box.shows));

  // `screen`: where the table notes its boxes, bank rows and form, for
  // updateSheet.
  function presetTable(presets, findings, screen = null) {
    const rows = byRow(findings);
    const table = element('table', { class: 'presets' });
    const { banks, presetsPerBank } = state.layout;
    table.append(element('caption', { class: 'hint', text: state.core.words.presetsCaption +
      (state.edit ? ' To change a preset, click its box, or move to it with the arrow keys and press Enter.' : '') }));
    if (state.edit) page.wireGrid(table);
    const head = element('tr', {}, element('th', { class: 'bank', scope: 'col', text: 'Bank' }));
    for (let s = 1; s <= presetsPerBank; s++) head.append(element('th', { scope: 'col', text: 'Switch ' + s }));
    table.append(element('thead', {}, head));
    const body = element('tbody');
    for (let bank = 0; bank < banks; bank++) {
      const tr = element('tr', {}, element('th', { class: 'bank', scope: 'row', text: String(bank) }));
      for (let s = 0; s < presetsPerBank; s++) {
        const preset = presets[bank * presetsPerBank + s];
        const here = rows.get(preset.row) || [];
        const cell = presetCell(preset, here);
        tr.append(cell);
        if (screen) screen.boxes.push({ cell, shows: boxShows(preset, here) });
      }
      body.append(tr);
      if (screen) screen.bankRows.push(tr);
      const chosen = state.edit && state.edit.selected;
      if (chosen && chosen.bank === bank) {
        const form = page.presetForm(chosen.bank, chosen.preset, rows);
        if (screen) screen.form = form;
        body.append(form.tr);
      }
    }
    table.append(body);
    // At a large zoom the table scrolls sideways in its own box, which the
    // keyboard reaches too.
    return element('div', { class: 'table-scroll', tabindex: '0', role: 'region', 'aria-label': state.core.words.presets }, table);
  }

  const globalFindings = (findings, column) => findings.filter((f) => f.row === state.layout.globalRow && f.column === column);

  // A global value's cell: its label, and its number where it could be read.
  function globalCell(channel, column, here) {
    const lines = channel.number !== undefined ? [{ label: 'ch', value: String(channel.number), columns: [column] }] : null;
    const cell = presetCell({ switch: channel.label, name: '', lines }, here);
    cell.querySelector('.sw').className = 'name';
    // Being edited, the box's field says the channel's name.
    if (state.edit) cell.querySelector('div').replaceChildren();
    return cell;
  }

  const globalSignature = (channel, column, here) =>
    JSON.stringify([channel, here, state.edit ? state.edit.editor.text(state.layout.globalRow, column) : '']);

  function globalTable(channels, findings, screen = null) {
    const table = element('table', { class: 'presets globals' });
    table.append(element('caption', { class: 'hint', text: state.core.words.globalsCaption }));
    const tr = element('tr');
    channels.forEach((channel, column) => {
      const here = globalFindings(findings, column);
      const cell = globalCell(channel, column, here);
      let field = null;
      if (state.edit) {
        const said = [...cell.querySelectorAll('.finding')];
        field = page.fieldControl(state.layout.globalRow, state.layout.globalColumns[column], state.layout.globalColumns[column].name, here, said);
        cell.querySelector('div').after(field.wrap);
      }
      if (screen) screen.globals.push({ cell, field, signature: globalSignature(channel, column, here) });
      tr.append(cell);
    });
    table.append(element('tbody', {}, tr));
    const note = state.edit ? page.unplacedNote(state.layout.globalRow, state.layout.globalColumns) : null;
    return element('div', { class: 'table-scroll', tabindex: '0', role: 'region', 'aria-label': 'The global values' }, note, table);
  }

  // Findings that no preset's box or global cell shows: the sheet's shape,
  // the header lines, the run's own.
  function otherFindings(findings) {
    const boxed = new Set([...state.layout.presetRows.flat(), state.layout.globalRow]);
    return findings.filter((f) => f.row === undefined || !boxed.has(f.row));
  }

  function findingsList(findings) {
    const list = element('ul', { class: 'findings-list' });
    for (const f of findings) list.append(element('li', { class: f.severity, text: f.text }));
    return list;
  }

  // Makes `old` show what `fresh` shows, in place, so that the focus stays
  // on it; its place in the keyboard's path (tabindex) stays where the
  // arrow keys left it. `kept`: a child of `old` that stays as it is, after
  // the first of the fresh children.
  function refill(old, fresh, kept = null) {
    for (const { name } of [...old.attributes]) {
      if (name !== 'tabindex' && !fresh.hasAttribute(name)) old.removeAttribute(name);
    }
    for (const { name, value } of [...fresh.attributes]) {
      if (name !== 'tabindex' && old.getAttribute(name) !== value) old.setAttribute(name, value);
    }
    if (!kept) {
      old.replaceChildren(...fresh.childNodes);
      return;
    }
    for (const child of [...old.childNodes]) {
      if (child !== kept) child.remove();
    }
    const children = [...fresh.childNodes];
    kept.before(children[0]);
    kept.after(...children.slice(1));
  }

  function updateTables(screen, data) {
    const rows = byRow(data.findings);
    data.presets.forEach((preset, i) => {
      const here = rows.get(preset.row) || [];
      const shows = boxShows(preset, here);
      const box = screen.boxes[i];
      if (signature(box.shows) === signature(shows)) return;
      refill(box.cell, presetCell(preset, here));
      box.shows = shows;
    });

    const chosen = state.edit.selected;
    const form = screen.form;
    if (form && !(chosen && chosen.bank === form.bank && chosen.preset === form.preset)) {
      form.tr.remove();
      screen.form = null;
    }
    if (chosen && !screen.form) {
      screen.form = page.presetForm(chosen.bank, chosen.preset, rows);
      screen.bankRows[chosen.bank].after(screen.form.tr);
    } else if (screen.form) {
      screen.form.update(rows);
    }
    if (chosen !== screen.chosen) {
      // A box chosen or let go: the one box that Tab reaches in the grid is
      // the chosen one, or the first.
      for (const { cell } of screen.boxes) {
        const [bank, preset] = [+cell.dataset.bank, +cell.dataset.preset];
        cell.tabIndex = isSelected(bank, preset) || (!chosen && bank === 0 && preset === 0) ? 0 : -1;
      }
    }
    screen.chosen = chosen;

    data.channels.forEach((channel, column) => {
      const here = globalFindings(data.findings, column);
      const signature = globalSignature(channel, column, here);
      const shown = screen.globals[column];
      if (shown.signature === signature) return;
      const fresh = globalCell(channel, column, here);
      shown.field.fill(here, [...fresh.querySelectorAll('.finding')]);
      refill(shown.cell, fresh, shown.field.wrap);
      shown.signature = signature;
    });
  }

  const boxId = (bank, preset) => `box-${bank}-${preset}`;

  const isSelected = (bank, preset) =>
    !!(state.edit && state.edit.selected && state.edit.selected.bank === bank && state.edit.selected.preset === preset);

  Object.assign(page, { presetTable, globalTable, updateTables, wordSignatures, otherFindings, findingsList, longWord, boxId, isSelected });
})(self.KelvornPage);
