// The page: opening a sheet or a dump, what the console programs make of
// it, and the presets as a table with every finding at its cell. Every
// sentence about a sheet or a dump is the programs' own; the page only
// arranges them.
(function () {
  'use strict';

  const byId = (id) => document.getElementById(id);
  const programsLine = (program, args) => '$ ' + [program, ...args].join(' ') + '\n';

  const state = {
    core: null,
    opened: null, // {name, bytes, kind: 'sheet' | 'dump'}
    settings: null, // the device's dump for --settings-from: {name, bytes}
    names: null, // the sheet for --names-from: {name, bytes}
    namesFromKnown: false,
    dump: null, // what Send and Verify use: {name, bytes}
    urls: new Set(),
    note: null, // a line about how the file came to be opened, shown with it
    waiting: null, // a file given before the page was ready: {file, take}
    layout: null, // the sheet's layout, the core's (web/edit_json.h)
    edit: null, // the sheet being edited: see startEditing
  };

  function element(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes || {})) {
      if (key === 'class') node.className = value;
      else if (key === 'text') node.textContent = value;
      else node.setAttribute(key, value);
    }
    for (const child of children) {
      if (child !== null && child !== undefined) node.append(child);
    }
    return node;
  }

  function stem(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
  }

  // A file name begins no option: the programs take what follows `--` as a file.
  function fileArgs(...names) {
    return names.some((n) => n.startsWith('-')) ? ['--', ...names] : names;
  }

  function blobUrl(bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    state.urls.add(url);
    return url;
  }

  // A link to bytes the page made. It makes their Blob URL (again, after
  // `relink` gave it other bytes) only when it is about to be used: pointed
  // at, focused, pressed or clicked, before the browser follows it. Until
  // then it leads to nothing, and a step costs no Blob.
  const linked = new WeakMap();
  function blobLink(attributes, bytes, type) {
    const link = element('a', { ...attributes, href: '#' });
    linked.set(link, { bytes, type, url: null, fresh: false });
    for (const use of ['pointerenter', 'pointerdown', 'focus', 'contextmenu', 'dragstart', 'click']) {
      link.addEventListener(use, () => freshen(link));
    }
    return link;
  }

  function freshen(link) {
    const held = linked.get(link);
    if (held.fresh) return;
    if (held.url) {
      URL.revokeObjectURL(held.url);
      state.urls.delete(held.url);
    }
    held.url = blobUrl(held.bytes, held.type);
    held.fresh = true;
    link.href = held.url;
  }

  function relink(link, bytes) {
    const held = linked.get(link);
    if (held.bytes === bytes) return;
    held.bytes = bytes;
    held.fresh = false;
  }

  function saveLink(text, name, bytes, type, primary) {
    return blobLink({ class: primary ? 'button primary' : 'button', download: name, text }, bytes, type);
  }

  // ---- the console pane ---------------------------------------------------

  function clearConsole() {
    byId('console').textContent = '';
  }

  function run(program, args, files) {
    const result = state.core.run(program, args, files);
    byId('console').textContent += programsLine(program, args) + state.core.text(result.console);
    return result;
  }

  // ---- the table of presets -----------------------------------------------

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
      const differs = comparison && comparison.differs(bank, index);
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
    if (preset.lines) {
      const list = element('ul');
      for (const line of preset.lines) {
        const item = element('li', {}, element('b', { text: line.label }));
        if (line.value) item.append(' ' + line.value);
        if ((line.columns || []).some((c) => faultyColumns.has(c))) item.className = 'fault';
        list.append(item);
      }
      cell.append(list);
    }
    for (const finding of findings) cell.append(findingLine(finding));
    const refused = state.edit && state.edit.pasteRefusal;
    if (refused && preset.bank === refused.bank && preset.switch - 1 === refused.preset) {
      cell.append(element('p', { class: 'finding error', role: 'alert', id: 'paste-refusal', text: refused.text }));
    }
    return cell;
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

  // What a box shows, to tell whether a step changed it.
  const boxSignature = (preset, findings) => {
    const place = preset.bank !== undefined ? [preset.bank, preset.switch - 1] : null;
    const refused = state.edit && state.edit.pasteRefusal;
    const here = place && refused && refused.bank === place[0] && refused.preset === place[1] ? refused.text : '';
    return JSON.stringify([preset, findings, place && isSelected(...place), place && comparison && comparison.differs(...place), here]);
  };

  // `screen`: where the table notes its boxes, bank rows and form, for
  // updateSheet.
  function presetTable(presets, findings, screen = null) {
    const rows = byRow(findings);
    const table = element('table', { class: 'presets' });
    const { banks, presetsPerBank } = state.layout;
    table.append(element('caption', { class: 'hint', text: state.core.words.presetsCaption +
      (state.edit ? ' To change a preset, click its box, or move to it with the arrow keys and press Enter.' : '') }));
    if (state.edit) wireGrid(table);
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
        if (screen) screen.boxes.push({ cell, signature: boxSignature(preset, here) });
      }
      body.append(tr);
      if (screen) screen.bankRows.push(tr);
      const chosen = state.edit && state.edit.selected;
      if (chosen && chosen.bank === bank) {
        const form = presetForm(chosen.bank, chosen.preset, rows);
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
        field = fieldControl(state.layout.globalRow, state.layout.globalColumns[column], state.layout.globalColumns[column].name, here, said);
        cell.querySelector('div').after(field.wrap);
      }
      if (screen) screen.globals.push({ cell, field, signature: globalSignature(channel, column, here) });
      tr.append(cell);
    });
    table.append(element('tbody', {}, tr));
    const note = state.edit ? unplacedNote(state.layout.globalRow, state.layout.globalColumns) : null;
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

  // ---- showing what was opened -------------------------------------------

  function resetResult(heading) {
    for (const url of state.urls) URL.revokeObjectURL(url);
    state.urls.clear();
    onScreen = null;
    byId('result').hidden = false;
    byId('result-heading').textContent = heading;
    byId('actions').replaceChildren();
    byId('report').replaceChildren();
    byId('table-area').replaceChildren();
    byId('opened-note').textContent = state.note || '';
    byId('opened-note').hidden = !state.note;
    clearConsole();
  }

  // Nothing of what was open before stays on screen beside a file that
  // could not be opened: only the line that says why.
  function showFailure(name, line) {
    state.opened = null;
    state.edit = null;
    state.dump = null;
    resetResult('Not opened: ' + name);
    setStatus(line, false);
    midiDumpChanged();
    byId('result').scrollIntoView({ block: 'start' });
  }

  // A status the same as before stays as it is: said once, not after
  // every step.
  function setStatus(text, good) {
    const status = byId('status');
    if (status.textContent !== text) status.textContent = text;
    setAttribute(status, 'class', 'status ' + (good ? 'good' : 'bad'));
  }

  function overviewActions(input, files, actions, optionArgs = []) {
    const page = stem(input) + '.html';
    const result = run('kelvorn-overview', [...optionArgs, ...fileArgs(input, page)], files);
    if (result.status !== 0 || !result.files[page]) return;
    const bytes = result.files[page];
    actions.append(
      blobLink({
        class: 'button',
        target: '_blank',
        rel: 'noopener',
        id: 'overview-open',
        text: 'Open the overview to print',
      }, bytes, 'text/html;charset=utf-8'),
      saveLink('Save the overview (' + page + ')', page, bytes, 'text/html;charset=utf-8')
    );
  }

  // Input files of one run under their own names; a file beside the main
  // one whose name the main file or the output already has goes into a
  // folder of its own.
  function gather(main, extra, output) {
    const files = { [main.name]: main.bytes };
    let name = null;
    if (extra) {
      name = extra.name === main.name || extra.name === output ? 'beside/' + extra.name : extra.name;
      files[name] = extra.bytes;
    }
    return { files, name };
  }

  // Renders of a sheet so far: an overview made after its render is shown
  // only if no other render came since.
  let sheetRenders = 0;
  // The sheet being edited as it is on the screen: its boxes, global
  // fields, form, links and report, with what each shows, so that a step
  // changes on the screen only what it changed (see updateSheet).
  let onScreen = null;

  // The check, the sheet as the page shows it, and the conversion, each
  // run as the console programs run and in the console pane.
  function sheetRuns(opened) {
    const output = stem(opened.name) + '.syx';
    const { files, name: settingsName } = gather(opened, state.settings, output);
    const settingsArgs = settingsName ? ['--settings-from', settingsName] : [];
    const check = run('kelvorn', ['--check', ...settingsArgs, ...fileArgs(opened.name)], files);
    const data = state.core.sheet(opened.name, opened.bytes);
    const conversion = run('kelvorn', [...settingsArgs, ...fileArgs(opened.name, output)], files);
    const dump = conversion.status === 0 ? conversion.files[output] : null;
    return { opened, output, check, data, conversion, dump };
  }

  // The overview, the slowest of the runs, comes once the findings and the
  // dump are on the screen, unless another render came since.
  function afterPaint(render, work) {
    requestAnimationFrame(() => setTimeout(() => {
      if (render === sheetRenders) work();
    }));
  }

  function showSheet(opened, edited = false) {
    const render = ++sheetRenders;
    const updating = edited && onScreen !== null && onScreen.edit === state.edit;
    if (updating) clearConsole();
    else resetResult('Sheet: ' + opened.name);
    const runs = sheetRuns(opened);
    if (updating && runs.data) {
      updateSheet(runs, render);
    } else {
      if (updating) {
        const said = byId('console').textContent;
        resetResult('Sheet: ' + opened.name);
        byId('console').textContent = said;
      }
      renderSheet(runs, render, !edited);
    }
    midiDumpChanged();
  }

  // The check's own summary, which also judges the device's dump beside
  // the sheet: its last line.
  function sheetStatus({ check, dump }) {
    setStatus(state.core.text(check.console).trim().split('\n').pop(), check.status === 0 && !!dump);
  }

  function dumpLink(output, dump) {
    return saveLink('Save the dump (' + output + ')', output, dump, 'application/octet-stream', true);
  }

  // `opening`: the status, the check's report and the dump come on the
  // screen first, and the 100 boxes, the longest to lay out, in the next
  // frame, before the overview.
  function renderSheet(runs, render, opening) {
    const { opened, output, data, dump } = runs;
    const screen = { edit: state.edit, boxes: [], bankRows: [], form: null, globals: [], dumpLink: null, report: [] };
    const drawTables = () => {
      if (!data) return;
      byId('table-area').append(presetTable(data.presets, data.findings, screen), globalTable(data.channels, data.findings, screen));
      screen.chosen = state.edit && state.edit.selected;
      onScreen = state.edit ? screen : null;
    };
    onScreen = null;
    if (opening) afterPaint(render, drawTables);
    const actions = byId('actions');
    if (dump) {
      screen.dumpLink = dumpLink(output, dump);
      actions.append(screen.dumpLink);
      state.dump = { name: output, bytes: dump };
    } else {
      state.dump = null;
    }
    screen.overviewPlace = element('span', { class: 'contents' });
    actions.append(screen.overviewPlace);
    afterPaint(render, () => overviewActions(opened.name, { [opened.name]: opened.bytes }, screen.overviewPlace));
    if (state.edit) {
      const { save, nodes } = saveControls(opened);
      actions.append(...nodes, element('p', { id: 'save-result', class: 'status', role: 'status' }));
      screen.sheetLink = save;
      showSaveNote();
      byId('report').append(editTools());
    }
    sheetStatus(runs);
    screen.report = reportNodes(runs);
    byId('report').append(...screen.report);
    if (!opening) drawTables();
  }

  // The check's words, the conversion's when it wrote no dump, the divider
  // and the findings about the whole sheet.
  function reportNodes({ check, data, conversion, dump }) {
    const nodes = [
      element('h3', { text: 'The check: kelvorn --check' }),
      element('pre', { id: 'check-report', tabindex: '0', text: state.core.text(check.console) }),
    ];
    if (!dump) {
      // The conversion's own words, when it did not write the dump.
      nodes.push(element('h3', { text: 'The conversion: kelvorn' }), element('pre', { id: 'conversion-text', tabindex: '0', text: conversionLines(conversion) }));
    }
    if (data) {
      nodes.push(element('p', { id: 'divider', text: 'Cells divided by: ' + (data.divider === ';' ? 'semicolons (;)' : 'commas (,)') }));
      const other = otherFindings(data.findings);
      if (other.length) nodes.push(element('h3', { text: 'About the whole sheet' }), findingsList(other));
    }
    return nodes;
  }

  // After a step: the sheet's runs shown where they were, each box, field
  // and line of the report changed only where the step changed it, so that
  // the focus stays where it is and the page lays out only what changed.
  // The links are given the new bytes (see relink).
  function updateSheet(runs, render) {
    const { opened, output, data, dump } = runs;
    const screen = onScreen;
    if (dump) {
      if (screen.dumpLink) relink(screen.dumpLink, dump);
      else byId('actions').prepend((screen.dumpLink = dumpLink(output, dump)));
      state.dump = { name: output, bytes: dump };
    } else {
      if (screen.dumpLink) screen.dumpLink.remove();
      screen.dumpLink = null;
      state.dump = null;
    }
    screen.overviewPlace.replaceChildren();
    afterPaint(render, () => overviewActions(opened.name, { [opened.name]: opened.bytes }, screen.overviewPlace));
    if (linked.has(screen.sheetLink)) relink(screen.sheetLink, opened.bytes);
    updateEditTools();
    sheetStatus(runs);
    const report = reportNodes(runs);
    if (report.length !== screen.report.length || report.some((node, i) => !node.isEqualNode(screen.report[i]))) {
      for (const node of screen.report) node.remove();
      byId('report').append(...report);
      screen.report = report;
    }
    updateTables(screen, data);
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
      const signature = boxSignature(preset, here);
      const box = screen.boxes[i];
      if (box.signature === signature) return;
      refill(box.cell, presetCell(preset, here));
      box.signature = signature;
    });

    const chosen = state.edit.selected;
    const form = screen.form;
    if (form && !(chosen && chosen.bank === form.bank && chosen.preset === form.preset)) {
      form.tr.remove();
      screen.form = null;
    }
    if (chosen && !screen.form) {
      screen.form = presetForm(chosen.bank, chosen.preset, rows);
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

  // A run's lines between its banner and its closing prompt: what it did
  // and why it stopped. The console pane keeps them all.
  function conversionLines(result) {
    let text = state.core.text(result.console);
    const { banner, closing_prompt: prompt } = state.core.facts;
    if (text.startsWith(banner)) text = text.slice(banner.length);
    if (text.endsWith(prompt)) text = text.slice(0, -prompt.length);
    return text;
  }

  function showDump(opened) {
    resetResult('Dump: ' + opened.name);
    const data = state.core.dump(opened.name, opened.bytes);
    const useNames = state.namesFromKnown && state.names;
    const output = stem(opened.name) + '.csv';
    const { files, name: namesName } = gather(opened, useNames ? state.names : null, output);
    const namesArgs = namesName ? ['--names-from', namesName] : [];
    const decoding = run('kelvorn-decode', [...namesArgs, ...fileArgs(opened.name, output)], files);
    const sheet = decoding.status === 0 ? decoding.files[output] : null;

    const actions = byId('actions');
    if (sheet) actions.append(saveLink('Save the sheet (' + output + ')', output, sheet, 'text/csv', true));
    if (sheet) {
      const edit = element('button', { type: 'button', id: 'edit-decoded', text: 'Edit its sheet' });
      edit.addEventListener('click', () => openBytes(output, sheet, 'The sheet kelvorn-decode made of ' + opened.name + ', to edit.'));
      actions.append(edit);
    }
    overviewActions(opened.name, files, actions, namesArgs);

    const report = byId('report');
    if (!data || data.refusal) {
      setStatus(data ? data.refusal : state.core.text(decoding.console).trim(), false);
      state.dump = null;
    } else {
      setStatus('A preset dump: ' + (sheet ? 'its sheet is ready.' : 'no sheet written.'), !!sheet);
      state.dump = { name: opened.name, bytes: opened.bytes.slice(data.offset, data.offset + data.size) };
    }
    // The page keeps the device's settings with its own button, not with
    // the command line that kelvorn-decode names (the console pane keeps it).
    const decodeText = conversionLines(decoding)
      .split('\n')
      .filter((line) => !(line.startsWith('Notice: ') && line.includes(' --settings-from ')))
      .join('\n');
    report.append(
      element('h3', { text: 'The decoding: kelvorn-decode' }),
      element('pre', { id: 'decode-text', tabindex: '0', text: decodeText })
    );
    if (sheet && data && data.device_settings) report.append(keepSettingsPointer(opened));
    if (data && data.presets) {
      if (useNames) {
        const named = state.core.sheet(state.names.name, state.names.bytes);
        if (named) data.presets.forEach((p, i) => (p.name = named.presets[i].name));
      }
      const other = otherFindings(data.findings);
      if (other.length) report.append(element('h3', { text: 'About the whole dump' }), findingsList(other));
      byId('table-area').append(presetTable(data.presets, data.findings), globalTable(data.channels, data.findings));
    }
    midiDumpChanged();
  }

  // The device holds settings beyond the sheet: the page's own button keeps
  // them when the sheet goes back, as --settings-from does.
  function keepSettingsPointer(opened) {
    const keep = element('button', { type: 'button', id: 'keep-these-settings', text: 'Keep the settings of ' + opened.name });
    keep.addEventListener('click', () => {
      state.settings = { name: opened.name, bytes: opened.bytes };
      byId('settings-name').textContent = opened.name;
      byId('settings-clear').hidden = false;
      keep.replaceWith(element('span', { class: 'hint', text: 'Kept: the next sheet you open here keeps the settings of ' + opened.name + '.' }));
    });
    return element(
      'div',
      { class: 'pointer', id: 'settings-pointer' },
      element('p', {
        text: 'This dump holds the device\'s own settings (global options, pedal calibration) beyond the sheet. To keep them when the edited sheet goes back to the device, open the sheet with the device\'s dump beside it: “Keep the device\'s settings from its dump…” above, or this button.',
      }),
      keep
    );
  }

  function show(edited = false) {
    if (!state.opened) return;
    const focused = document.activeElement && document.activeElement.id;
    try {
      if (state.opened.kind === 'dump') showDump(state.opened);
      else showSheet(state.edit ? { name: state.opened.name, bytes: currentBytes() } : state.opened, edited);
    } catch (error) {
      // The core stopped short of its own words (it ran out of memory
      // beyond what it could report), and is of no more use until a reload.
      setStatus('The page could not finish with ' + state.opened.name + ': ' + error + '. Reload the page and open the file again.', false);
      state.dump = null;
    }
    if (edited) {
      // A step leaves the focus where it was; where it was on something
      // shown again, it goes to what took its place.
      const again = focused && byId(focused);
      if (again && document.activeElement !== again) again.focus();
      return;
    }
    byId('result').scrollIntoView({ block: 'start' });
  }

  // ---- opening files ------------------------------------------------------

  // The file's bytes, or null after the line that says why it was not
  // opened: larger than the programs read (said from its size alone, at
  // once), or unreadable for the browser.
  async function readFile(file) {
    if (file.size > state.core.facts.sheet_size_limit) {
      showFailure(file.name, state.core.tooLarge(file.name));
      return null;
    }
    try {
      return new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      showFailure(file.name, 'The browser could not read ' + file.name + ' (' + (error && error.name ? error.name : error) + (error && error.message ? ': ' + error.message : '') + '): check that the file is still there and that you may read it, then open it again.');
      return null;
    }
  }

  // A file given before the page is ready is opened once it is.
  function whenReady(take) {
    return (file) => {
      if (state.core) return take(file);
      state.waiting = { file, take };
      setStatusBeforeReady(file.name);
    };
  }

  function setStatusBeforeReady(name) {
    byId('result').hidden = false;
    byId('result-heading').textContent = 'Opening: ' + name;
    setStatus('The page is still starting: it opens ' + name + ' when it is ready.', true);
  }

  // A dump or a sheet, told apart as the programs tell them.
  // `handle`: the file's handle where the browser gave one (the File
  // System Access API), for Save to write into.
  async function openMain(file, note = null, handle = null) {
    const bytes = await readFile(file);
    if (!bytes) return;
    openBytes(file.name, bytes, note, { handle });
  }

  // The sheet being edited stays kept (see keep) when another is opened.
  // True where the file was opened.
  function openBytes(name, bytes, note = null, { handle = null, bringingBack = false } = {}) {
    // Where the browser keeps nothing, edits not saved go only when the
    // owner says so.
    if (!kept.store && state.edit && state.edit.editor.unsaved() &&
        !window.confirm('The browser cannot keep the edits of ' + state.edit.base.name + ', which are not saved. Open ' + name + ' and lose them?')) {
      return false;
    }
    state.note = note;
    try {
      state.opened = { name, bytes, kind: state.core.holdsADump(name, bytes) ? 'dump' : 'sheet' };
      // A copy taken from the sheet open before pastes into this one.
      const copied = state.edit ? { clip: state.edit.clip, clipLine: state.edit.clipLine } : null;
      state.edit = state.opened.kind === 'sheet' ? startEditing(name, bytes) : null;
      if (state.edit) state.edit.handle = handle;
      if (state.edit && copied) Object.assign(state.edit, copied, { clip: copied.clip && { ...copied.clip, at: undefined, bank: undefined } });
    } catch (error) {
      showFailure(name, 'The page could not finish with ' + name + ': ' + error + '. Reload the page and open the file again.');
      return false;
    }
    show();
    tellTabs('here');
    if (bringingBack) return true;
    forgetSavedCopies(bytes).then(showKept, showKept);
    return true;
  }

  // The main file: through the browser's file picker where the page may
  // write back into the file it opens, through the file input otherwise.
  async function pickMain() {
    let handle;
    try {
      [handle] = await window.showOpenFilePicker({ types: openTypes, multiple: false });
    } catch (error) {
      if (!error || error.name !== 'AbortError') byId('main-file').click();
      return;
    }
    let file;
    try {
      file = await handle.getFile();
    } catch (error) {
      showFailure(handle.name, 'The browser could not read ' + handle.name + ' (' + errorWords(error) + '): check that the file is still there and that you may read it, then open it again.');
      return;
    }
    whenReady((f) => openMain(f, null, handle))(file);
  }

  async function openBeside(file, which) {
    const bytes = await readFile(file);
    if (!bytes) return;
    state[which] = { name: file.name, bytes };
    byId(which + '-name').textContent = file.name;
    byId(which + '-clear').hidden = false;
    // Nothing open yet: no result to show (nor the line of a file that
    // waited for the page to start).
    if (!state.opened) byId('result').hidden = true;
    show();
  }

  function forget(which) {
    state[which] = null;
    byId(which + '-clear').hidden = true;
    show();
  }

  // `pick`: how the button chooses the file, where not by the file input.
  function wireFile(buttonId, inputId, take, pick = null) {
    const input = byId(inputId);
    byId(buttonId).addEventListener('click', () => (pick ? pick() : input.click()));
    input.addEventListener('change', () => {
      if (input.files.length) take(input.files[0]);
      input.value = '';
    });
  }

  function wireDrop() {
    let depth = 0;
    const body = document.body;
    body.addEventListener('dragenter', (e) => {
      e.preventDefault();
      depth++;
      body.classList.add('dragging');
      byId('drop-note').hidden = false;
    });
    body.addEventListener('dragover', (e) => e.preventDefault());
    body.addEventListener('dragleave', () => {
      if (--depth <= 0) {
        depth = 0;
        body.classList.remove('dragging');
        byId('drop-note').hidden = true;
      }
    });
    body.addEventListener('drop', (e) => {
      e.preventDefault();
      depth = 0;
      body.classList.remove('dragging');
      byId('drop-note').hidden = true;
      const files = e.dataTransfer ? [...e.dataTransfer.files] : [];
      if (!files.length) return;
      const note = files.length > 1
        ? files.length + ' files were dropped: the page opened the first one, ' + files[0].name + '. Drop or open the others one at a time.'
        : null;
      whenReady((file) => openMain(file, note))(files[0]);
    });
  }

  // ---- editing ------------------------------------------------------------
  //
  // The sheet opened stays as its bytes; the editor (edit.js) holds its
  // cells and the steps taken, and the core writes the changed cells into
  // the opened bytes, so everything else is shown, checked and saved from
  // the sheet as it would be saved.

  const boxId = (bank, preset) => `box-${bank}-${preset}`;
  const fieldId = (row, column) => `field-${row}-${column}`;
  const isSelected = (bank, preset) =>
    !!(state.edit && state.edit.selected && state.edit.selected.bank === bank && state.edit.selected.preset === preset);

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
          if (line) return { refusal: unplacedWords(line), row: change.row, column: change.column };
          const refusal = state.core.edit.refusal(change.row, change.column, change.text, divider);
          if (refusal) return { refusal, row: change.row, column: change.column };
        }
        return null;
      },
    });
    return { editor, unplaced, base: { name, bytes }, selected: null, clip: null, clipLine: '', message: '',
      keptId: newKeptId(), listed: false, downloaded: null, handle: null, saveNote: null };
  }

  // Why a cell the reader cannot place is not changed here, and what to do.
  const unplacedWords = (line) =>
    'The sheet\'s shape is wrong here, so this field cannot tell which cell it would write: it is read-only. Mend the sheet as the check says, save it and open it again. ' + line;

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
    keep();
    show(true);
    if (!result.done) {
      const at = result.row !== undefined ? byId(fieldId(result.row, result.column)) : null;
      // The refused text goes; the field shows the cell as it is.
      if (at && at.type === 'text') at.value = state.edit.editor.text(result.row, result.column);
      if (at) at.focus();
    }
  }

  function editTools() {
    const { editor } = state.edit;
    const undo = element('button', { type: 'button', id: 'undo' });
    undo.addEventListener('click', () => stepped(editor.undo()));
    const redo = element('button', { type: 'button', id: 'redo' });
    redo.addEventListener('click', () => stepped(editor.redo()));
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

  // Sets an attribute, or removes it for null, only where it differs.
  function setAttribute(node, name, value) {
    if (value === null) {
      if (node.hasAttribute(name)) node.removeAttribute(name);
    } else if (node.getAttribute(name) !== value) {
      node.setAttribute(name, value);
    }
  }

  // A field of a preset or a global value: an on/off control for a flag
  // that reads 0 or 1, a text field otherwise, with the check's line at it.
  // `said`: the finding lines already shown beside the field (a global
  // value's box), which the field points at instead of repeating them.
  // Its `fill(findings, said)` shows the cell and its findings after a step
  // in place: a value being typed into the field stays until the cell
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
        control.addEventListener('change', () => stepped(editor.change(row, column.column, control.checked ? '1' : '0')));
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
          setTimeout(() => stepped(result));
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

  function button(text, id, action) {
    const b = element('button', id ? { type: 'button', id, text } : { type: 'button', text });
    b.addEventListener('click', action);
    return b;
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
    const act = (result) => stepped(result);
    const presetButtons = element('div', { class: 'choices' },
      button('Copy preset', 'copy-preset', () => copyToClipboard(bank, preset)),
      button('Paste onto preset', 'paste-preset', () => {
        const clip = copied();
        if (!clip) return;
        const target = { bank, preset };
        if (clip.kind === 'bank' && !askBankOver(clip, `the ten presets from bank ${bank}, preset ${preset + 1} on`)) return;
        pastedAt(target, editor.paste(clip.kind === 'bank' ? { ...clip, kind: 'lines', from: clip.from } : clip, target));
      }),
      button('Swap with the copied preset', 'swap-preset', () => copied() && copied().at && act(editor.swapPresets(copied().at, { bank, preset }))),
      button('Clear preset', 'clear-preset', () => act(editor.clearPreset(bank, preset))));
    const bankButtons = element('div', { class: 'choices' },
      button(`Copy bank ${bank}`, 'copy-bank', () => copyBankToClipboard(bank)),
      button(`Paste onto bank ${bank}`, 'paste-bank', () => copied() && copied().kind === 'bank' && act(editor.paste(copied(), { bank }))),
      button(`Swap bank ${bank} with the copied bank`, 'swap-bank', () => copied() && copied().bank !== undefined && act(editor.swapBanks(copied().bank, bank))),
      button(`Clear bank ${bank}`, 'clear-bank', () => act(editor.clearBank(bank))));
    const heading = element('h3');
    // A name too long for its box, whole (the Name field holds it too).
    const fullName = element('p', { class: 'full-name', 'aria-hidden': 'true' });
    const showName = () => {
      const name = editor.text(row, state.layout.nameColumn);
      fullName.hidden = !longWord(name);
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
      const sends = state.core.edit.presetMessages(state.opened.name, currentBytes(), bank, preset);
      if (!sends) return;
      tried.textContent = sends.refusal ? sends.refusal : midiPanel ? midiPanel.tryPreset(sends.messages, words) : '';
    });
    const tryRow = element('div', {},
      element('p', { class: 'hint', text: 'Try this preset: the page sends its program changes, control changes and note on their channels to the MIDI output, as the FCB1010 would when its switch is pressed. The page sends them, not the device.' }),
      tryIt, tried);
    const close = button('Done with this preset', 'close-preset', () => choose(null));
    // The form stays in view while the grid scrolls sideways (a phone, a
    // large zoom): only the grid itself scrolls.
    const body = element('div', { class: 'form-body' }, heading, fullName, unplacedNote(row, columns), fields, presetButtons, bankButtons, setRow, tryRow, close);
    const cell = element('td', { colspan: '11', class: 'preset-form', role: 'group', 'aria-label': 'Editing ' + words }, body);
    cell.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') choose(null);
    });
    const update = (byRow) => {
      const now = byRow.get(row) || [];
      for (const field of controls) field.fill(now);
      showCopy();
      showName();
    };
    return { bank, preset, tr: element('tr', { class: 'editing' }, cell), update };
  }

  function choose(place) {
    const previous = state.edit.selected;
    state.edit.selected = place;
    show(true);
    if (place) {
      const first = document.querySelector('.preset-form input');
      if (first) first.focus();
    } else if (previous && byId(boxId(previous.bank, previous.preset))) {
      byId(boxId(previous.bank, previous.preset)).focus();
    }
  }

  // The boxes as a grid: the arrow keys move between them, Enter or a click
  // chooses one.
  function wireGrid(table) {
    table.addEventListener('click', (e) => {
      const box = e.target.closest('td.box');
      if (box && !isSelected(+box.dataset.bank, +box.dataset.preset)) choose({ bank: +box.dataset.bank, preset: +box.dataset.preset });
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
      const next = byId(boxId(bank, preset));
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
    show(true);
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
    keep();
    state.edit.pasteRefusal = { bank: target.bank, preset: target.preset, text: result.refusal };
    const box = document.activeElement;
    show(true);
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

  // ---- keeping edited sheets in the browser -------------------------------
  //
  // Every edited sheet is kept on its own (kept.js) from its first step
  // until it is saved or discarded, under an id of this tab: opening another
  // file keeps it, and a tab writes and deletes only its own. The other tabs
  // on the page say, through a BroadcastChannel, that they are open, so that
  // a sheet one of them is editing is named as such and left to it.

  const tabId = self.crypto && crypto.randomUUID ? crypto.randomUUID() : Date.now() + '-' + Math.random().toString(36).slice(2);
  // liveTabs: the other tabs open on the page, each with the id of the
  // sheet it is editing (or null).
  const kept = { store: null, failure: null, channel: null, liveTabs: new Map(), setAside: [], setAsideIds: new Set() };
  let keptSerial = 0;
  const newKeptId = () => tabId + '-' + ++keptSerial;

  const keptLimits = () => ({
    sizeLimit: state.core.facts.sheet_size_limit,
    rows: state.layout.rows,
    width: state.layout.presetColumns.length,
  });

  function tellTabs(type) {
    if (kept.channel) kept.channel.postMessage({ type, tab: tabId, editing: state.edit ? state.edit.keptId : null });
  }

  const editedElsewhere = (entry) => [...kept.liveTabs.values()].includes(entry.id);

  // After every step of `edit` (the sheet on the screen, or one whose save
  // ended after another was opened): kept while it differs from what was
  // last written, or while its one save was a download; otherwise no more.
  const keptNeeded = (edit) => edit.editor.unsaved() || edit.downloaded !== null;
  const keptEntry = (edit) => ({
    id: edit.keptId,
    tab: tabId,
    name: edit.base.name,
    time: Date.now(),
    bytes: edit.base.bytes,
    edits: edit.editor.edits(),
    downloaded: edit.editor.unsaved() ? null : edit.downloaded,
  });

  function keep(edit = state.edit) {
    if (!edit) return;
    const needed = keptNeeded(edit);
    if (!kept.store) {
      if (needed && kept.failure) edit.message = 'The browser did not keep the edited sheet (' + kept.failure + '): save it now.';
      return;
    }
    const written = needed ? kept.store.put(keptEntry(edit)) : kept.store.remove(edit.keptId);
    const listed = needed === edit.listed;
    edit.listed = needed;
    written.then(() => {
      if (!listed) tellTabs('changed');
    }, (error) => {
      edit.message = 'The browser did not keep the edited sheet (' + error + '): save it now.';
      if (edit === state.edit) show(true);
    });
  }

  // The kept sheets as stored, each checked: those that fail are set aside
  // and named once; the others come back as entries.
  async function keptEntries() {
    // One move at a time: lists drawn at once move each entry once.
    kept.moving = (kept.moving || Promise.resolve()).then(moveLocalEntries).catch(() => {});
    await kept.moving;
    const entries = [];
    for (const stored of await kept.store.all()) {
      const { entry, reason } = KelvornKept.checkEntry(stored, keptLimits());
      if (entry) {
        entries.push(entry);
        continue;
      }
      // Read again by a list drawn at the same time: set aside once.
      const key = JSON.stringify(stored && stored.id);
      if (kept.setAsideIds.has(key)) continue;
      kept.setAsideIds.add(key);
      kept.setAside.push(setAsideLine(stored && stored.name, reason));
      await kept.store.setAside(stored, reason).catch(() => {});
    }
    return entries.sort((a, b) => b.time - a.time);
  }

  function setAsideLine(name, reason) {
    const shown = typeof name === 'string' && name ? '“' + (name.length > 80 ? name.slice(0, 80) + '…' : name) + '”' : 'without a name';
    return `A kept sheet ${shown} was set aside, not opened: ${reason}.`;
  }

  const cellsChanged = (count) => (count === 1 ? '1 cell changed' : count + ' cells changed');

  // What the browser keeps, shown at the start and whenever a sheet is open:
  // every kept sheet but the one on the screen.
  async function showKept() {
    if (!kept.store) return;
    const area = byId('kept');
    let entries;
    try {
      entries = await keptEntries();
    } catch (error) {
      entries = [];
      kept.setAside.push('The browser could not read the sheets it keeps (' + error + ').');
    }
    const others = entries.filter((e) => !(state.edit && e.id === state.edit.keptId));
    const list = element('ul', { class: 'kept-list' });
    for (const entry of others) list.append(keptItem(entry));
    const notes = kept.setAside.map((line) => element('p', { class: 'status bad', text: line }));
    area.replaceChildren(
      element('h3', { id: 'kept-heading', text: 'Kept in this browser, not saved' }),
      ...(others.length ? [list] : []),
      ...notes);
    area.hidden = !others.length && !notes.length;
  }

  function keptItem(entry) {
    const when = new Date(entry.time).toLocaleString();
    const id = 'kept-' + entry.id.replace(/[^A-Za-z0-9-]/g, '_');
    let words = `${entry.name}: ${cellsChanged(entry.edits.length)}, kept ${when}.`;
    if (entry.downloaded) words += ' Saved as a download: kept until you open the saved file here again, or discard it.';
    const item = element('li', {}, element('span', { id, text: words }));
    if (editedElsewhere(entry)) {
      item.append(element('span', { class: 'hint', text: ' Another tab is editing it: go on there.' }));
      return item;
    }
    const bring = button('Bring back ' + entry.name, null, () => bringBack(entry));
    const discard = button('Discard ' + entry.name, null, async () => {
      await kept.store.remove(entry.id).catch(() => {});
      tellTabs('changed');
      showKept();
    });
    for (const b of [bring, discard]) b.setAttribute('aria-describedby', id);
    item.append(' ', bring, ' ', discard);
    return item;
  }

  // A kept sheet opened as it was kept, its edits one step to undo; from
  // now on kept under its own id by this tab.
  function bringBack(entry) {
    const when = new Date(entry.time).toLocaleString();
    if (!openBytes(entry.name, entry.bytes, `Brought back as it was kept on ${when}.`, { bringingBack: true })) return;
    if (!state.edit) return;
    const edit = state.edit;
    edit.keptId = entry.id;
    edit.listed = true;
    tellTabs('here');
    if (entry.edits.length) {
      const result = edit.editor.changeMany(entry.edits, 'bring back the kept changes');
      if (!result.done) edit.message = result.refusal;
    }
    if (entry.downloaded) {
      edit.downloaded = entry.downloaded;
      edit.editor.markSaved();
    }
    keep();
    show(true);
    showKept();
  }

  // A file opened again with the bytes of a kept sheet's download: that
  // download is saved, and the kept copy goes. Another tab's is its own.
  async function forgetSavedCopies(bytes) {
    if (!kept.store) return;
    let removed = false;
    for (const entry of await keptEntries().catch(() => [])) {
      if (!entry.downloaded || !KelvornKept.sameBytes(entry.downloaded, bytes)) continue;
      if (editedElsewhere(entry)) continue;
      await kept.store.remove(entry.id).catch(() => {});
      removed = true;
    }
    if (removed) tellTabs('changed');
  }

  // The sheet on the screen as the tab closes, written at once where the
  // last write to IndexedDB may not land before the tab is gone.
  function keepWhileLeaving() {
    const edit = state.edit;
    if (!edit || !kept.store || !keptNeeded(edit)) return;
    try {
      localStorage.setItem(KelvornKept.leavingPrefix + edit.keptId, KelvornKept.leavingText(keptEntry(edit)));
    } catch (error) {
      // IndexedDB holds the sheet as of the step before.
    }
  }

  // The page's earlier single entry in localStorage, and the entries of
  // tabs that closed, moved into IndexedDB (and only then removed), checked
  // as every entry is.
  async function moveLocalEntries() {
    let keys;
    try {
      keys = Object.keys(localStorage).filter((k) => k === KelvornKept.legacyKey || k.startsWith(KelvornKept.leavingPrefix));
    } catch (error) {
      return;
    }
    for (const key of keys) {
      const text = localStorage.getItem(key);
      if (text === null) continue;
      const { stored, reason } = KelvornKept.fromLegacy(text, newKeptId());
      // A tab that brought the sheet back since keeps it as it is now.
      const now = stored && (await kept.store.get(stored.id).catch(() => null));
      if (stored && !(now && Number(now.time) > stored.time)) await kept.store.put(stored);
      else if (!stored) await kept.store.setAside(text, reason);
      if (!stored) kept.setAside.push(setAsideLine(null, reason));
      localStorage.removeItem(key);
    }
  }

  async function startKeeping() {
    try {
      kept.store = await KelvornKept.openStore();
    } catch (error) {
      kept.failure = String(error);
      return;
    }
    if (typeof BroadcastChannel === 'function') {
      kept.channel = new BroadcastChannel('kelvorn-kept');
      kept.channel.onmessage = ({ data }) => {
        if (!data || typeof data.tab !== 'string') return;
        if (data.type === 'bye') kept.liveTabs.delete(data.tab);
        else kept.liveTabs.set(data.tab, typeof data.editing === 'string' ? data.editing : null);
        if (data.type === 'hello') tellTabs('here');
        showKept();
      };
      tellTabs('hello');
      window.addEventListener('pagehide', () => tellTabs('bye'));
    }
    window.addEventListener('pagehide', keepWhileLeaving);
    // Kept edits of a sheet opened before the store was ready.
    if (state.edit) keep();
    await showKept();
  }

  // ---- saving the edited sheet --------------------------------------------
  //
  // Where the browser lets the page write files (the File System Access
  // API), the sheet is written into the file it was opened from, or where
  // the owner says, and counts as saved only once the write is done. Where
  // it offers only a download, the kept copy stays until the saved file is
  // opened here again.

  const writesFiles = () => typeof window.showOpenFilePicker === 'function' && typeof window.showSaveFilePicker === 'function';
  const sheetTypes = [{ description: 'Preset sheets', accept: { 'text/csv': ['.csv', '.txt'] } }];
  const openTypes = [{ description: 'Preset sheets and dumps', accept: { 'text/csv': ['.csv', '.txt'], 'application/octet-stream': ['.syx'] } }];

  async function mayWrite(handle) {
    if (typeof handle.queryPermission !== 'function') return true;
    const options = { mode: 'readwrite' };
    if ((await handle.queryPermission(options)) === 'granted') return true;
    return typeof handle.requestPermission === 'function' && (await handle.requestPermission(options)) === 'granted';
  }

  const errorWords = (error) => (error && error.name ? error.name + (error.message ? ': ' + error.message : '') : String(error));

  function saidSave(edit, text, good) {
    edit.saveNote = { text, good };
    if (edit === state.edit) showSaveNote();
  }

  function showSaveNote() {
    const line = byId('save-result');
    const note = state.edit && state.edit.saveNote;
    if (!line) return;
    line.textContent = note ? note.text : '';
    line.className = note ? 'status ' + (note.good ? 'good' : 'bad') : 'status';
    line.setAttribute('role', note && !note.good ? 'alert' : 'status');
  }

  async function saveSheet(asNew) {
    const edit = state.edit;
    const bytes = currentBytes();
    const step = edit.editor.savePoint();
    let handle = asNew ? null : edit.handle;
    try {
      if (!handle) handle = await window.showSaveFilePicker({ suggestedName: edit.base.name, types: sheetTypes });
    } catch (error) {
      saidSave(edit, error && error.name === 'AbortError'
        ? 'Not saved: no file was chosen. Your edits are kept.'
        : 'Not saved: the browser did not offer a file to write (' + errorWords(error) + '). Your edits are kept.', false);
      return;
    }
    const name = handle.name || edit.base.name;
    try {
      if (!(await mayWrite(handle))) throw new Error('the browser did not let the page write it');
      const writable = await handle.createWritable();
      try {
        await writable.write(bytes);
        await writable.close();
      } catch (error) {
        if (typeof writable.abort === 'function') await writable.abort().catch(() => {});
        throw error;
      }
    } catch (error) {
      saidSave(edit, `Not saved: ${name} was not written (${errorWords(error)}). Your edits are kept in this browser: save again, or save the sheet as another file.`, false);
      return;
    }
    edit.handle = handle;
    edit.downloaded = null;
    edit.editor.markSaved(step);
    const renamed = name !== edit.base.name && !KelvornKept.nameFault(name);
    if (renamed) edit.base.name = name;
    saidSave(edit, 'Saved: ' + name + ' is written.', true);
    keep(edit);
    if (edit !== state.edit) return;
    if (renamed) {
      state.opened = { ...state.opened, name };
      show();
    } else {
      show(true);
    }
  }

  // The save controls of the sheet being edited.
  function saveControls(opened) {
    if (writesFiles()) {
      const save = button('Save the sheet (' + opened.name + ')', 'save-sheet', () => saveSheet(false));
      save.className = 'button';
      const saveAs = button('Save the sheet as…', 'save-sheet-as', () => saveSheet(true));
      saveAs.className = 'button';
      return { save, nodes: [save, saveAs] };
    }
    const save = saveLink('Save the sheet (' + opened.name + ')', opened.name, opened.bytes, 'text/csv');
    save.id = 'save-sheet';
    save.addEventListener('click', () => {
      const edit = state.edit;
      edit.downloaded = linked.get(save).bytes;
      edit.editor.markSaved();
      keep();
      showKept();
    });
    return { save, nodes: [save] };
  }

  // ---- MIDI ---------------------------------------------------------------

  let midiPanel = null;
  let comparison = null; // the sheet compared with the device's dump (compare.js)
  function midiDumpChanged() {
    if (midiPanel) midiPanel.dumpChanged();
  }

  // ---- start ---------------------------------------------------------------

  // Bytes the page carries as base64 in a script element of its own.
  function carriedBytes(id) {
    const text = byId(id).textContent.trim();
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  async function start() {
    wireFile('main-open', 'main-file', whenReady((f) => openMain(f)), writesFiles() ? pickMain : null);
    wireFile('settings-open', 'settings-file', whenReady((f) => openBeside(f, 'settings')));
    wireFile('names-open', 'names-file', whenReady((f) => openBeside(f, 'names')));
    byId('settings-clear').addEventListener('click', () => forget('settings'));
    byId('names-clear').addEventListener('click', () => forget('names'));
    wireDrop();
    try {
      state.core = await KelvornCore.openCore(createKelvornCore, await KelvornSite.coreBytes(() => carriedBytes('kelvorn-wasm')));
    } catch (error) {
      byId('open').append(element('p', { class: 'status bad', role: 'alert', text: 'The page could not start: ' + error + '. Open it in a current browser.' }));
      return;
    }
    const help = state.core.run('kelvorn-decode', ['--help'], {});
    state.namesFromKnown = state.core.text(help.console).includes('--names-from');
    byId('names-choice').hidden = !state.namesFromKnown;
    byId('names-hint').hidden = !state.namesFromKnown;
    state.layout = state.core.edit.layout();
    // The FCB1010's modes for a transfer, in kelvorn-midi's words.
    for (const said of document.querySelectorAll('[data-core-words]')) said.textContent = state.core.words[said.dataset.coreWords];
    byId('new-sheet').addEventListener('click', () => {
      const bytes = state.core.edit.newSheet();
      if (bytes) openBytes('new.csv', bytes, 'A new sheet: every preset sends nothing, every channel is 1.');
    });
    byId('new-from-example').addEventListener('click', () => {
      const example = byId('kelvorn-example');
      openBytes(example.dataset.name, carriedBytes('kelvorn-example'), 'A new sheet from Kelvorn\'s example: change it, and save it under a name of your own.');
    });
    startKeeping();
    wireEditKeys();
    const history = KelvornHistory.panel({ core: state.core, open: openBytes, element, byId });
    midiPanel = KelvornMidi.panel({ core: state.core, dump: () => state.dump, open: openBytes, element, byId, history });
    // The sheet as edited so far: the pedals are judged by its channels.
    const openSheet = () => {
      if (!state.opened || state.opened.kind !== 'sheet') return null;
      return state.edit ? { name: state.opened.name, bytes: currentBytes() } : state.opened;
    };
    comparison = KelvornCompare.panel({ core: state.core, midi: midiPanel, dump: () => state.dump, editing: () => !!state.edit,
      choose: (place) => state.edit && choose(place), redraw: () => show(true), element, byId });
    KelvornPedals.panel({ core: state.core, midi: midiPanel, sheet: openSheet, element, byId });
    document.documentElement.dataset.ready = 'true';
    if (state.waiting) {
      const { file, take } = state.waiting;
      state.waiting = null;
      take(file);
    }
    requestAnimationFrame(() => setTimeout(warmUp));
  }

  // The runs of a sheet, once on a new sheet when the page is ready and
  // their results set aside, so that the browser has compiled the programs'
  // code before the first file: the first of each run takes several times
  // as long as the next.
  function warmUp() {
    if (state.opened) return;
    const name = 'new.csv';
    try {
      const bytes = state.core.edit.newSheet();
      if (!bytes) return;
      state.core.holdsADump(name, bytes);
      state.core.edit.cells(name, bytes);
      state.core.run('kelvorn', ['--check', name], { [name]: bytes });
      state.core.sheet(name, bytes);
      state.core.run('kelvorn', [name, 'new.syx'], { [name]: bytes });
    } catch (error) {
      // Nothing lost: the first file opened says what the core cannot do.
    }
  }

  start();
})();
