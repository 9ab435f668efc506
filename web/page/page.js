// The page: opening a sheet or a dump, what the console programs make of
// it, and the presets as a table with every finding at its cell. Every
// sentence about a sheet or a dump is the programs' own; the page only
// arranges them.
(function () {
  'use strict';

  const byId = (id) => document.getElementById(id);
  const programsLine = (program, args) => '$ ' + [program, ...args].join(' ') + '\n';

  const firstPresetRow = 2;
  const globalRow = 104;

  const state = {
    core: null,
    opened: null, // {name, bytes, kind: 'sheet' | 'dump'}
    settings: null, // the device's dump for --settings-from: {name, bytes}
    names: null, // the sheet for --names-from: {name, bytes}
    namesFromKnown: false,
    dump: null, // what Send and Verify use: {name, bytes}
    urls: [],
    note: null, // a line about how the file came to be opened, shown with it
    waiting: null, // a file given before the page was ready: {file, take}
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
    state.urls.push(url);
    return url;
  }

  function saveLink(text, name, bytes, type, primary) {
    return element('a', {
      class: primary ? 'button primary' : 'button',
      href: blobUrl(bytes, type),
      download: name,
      text,
    });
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
    const worst = findings.some((f) => f.severity === 'error')
      ? 'error'
      : findings.some((f) => f.severity === 'warning')
      ? 'warning'
      : '';
    if (worst) cell.className = worst;
    const head = element('div', {}, element('span', { class: 'sw', text: String(preset.switch) }));
    // A space after the switch: a long name goes to the next line whole
    // rather than break inside a word.
    if (preset.name) head.append(' ', element('span', { class: 'name', text: preset.name }));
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
    return cell;
  }

  function byRow(findings) {
    const rows = new Map();
    for (const finding of findings) {
      if (finding.row === undefined) continue;
      if (!rows.has(finding.row)) rows.set(finding.row, []);
      rows.get(finding.row).push(finding);
    }
    return rows;
  }

  function presetTable(presets, findings) {
    const rows = byRow(findings);
    const table = element('table', { class: 'presets' });
    table.append(element('caption', { class: 'hint', text: 'The 100 presets: a row for each bank, switches 1 to 10.' }));
    const head = element('tr', {}, element('th', { class: 'bank', scope: 'col', text: 'Bank' }));
    for (let s = 1; s <= 10; s++) head.append(element('th', { scope: 'col', text: 'Switch ' + s }));
    table.append(element('thead', {}, head));
    const body = element('tbody');
    for (let bank = 0; bank < 10; bank++) {
      const tr = element('tr', {}, element('th', { class: 'bank', scope: 'row', text: String(bank) }));
      for (let s = 0; s < 10; s++) {
        const preset = presets[bank * 10 + s];
        tr.append(presetCell(preset, rows.get(preset.row) || []));
      }
      body.append(tr);
    }
    table.append(body);
    // At a large zoom the table scrolls sideways in its own box, which the
    // keyboard reaches too.
    return element('div', { class: 'table-scroll', tabindex: '0', role: 'region', 'aria-label': 'The 100 presets' }, table);
  }

  function globalTable(channels, findings) {
    const rows = byRow(findings);
    const atCell = (column) => (rows.get(globalRow) || []).filter((f) => f.column === column);
    const table = element('table', { class: 'presets globals' });
    table.append(element('caption', { class: 'hint', text: 'The global values: the MIDI channel of each message (line 105).' }));
    const tr = element('tr');
    // Each channel with its label, and its number where it could be read.
    channels.forEach((channel, column) => {
      const here = atCell(column);
      const lines = channel.number !== undefined ? [{ label: 'ch', value: String(channel.number), columns: [column] }] : null;
      const cell = presetCell({ switch: channel.label, name: '', lines }, here);
      cell.querySelector('.sw').className = 'name';
      tr.append(cell);
    });
    table.append(element('tbody', {}, tr));
    return element('div', { class: 'table-scroll', tabindex: '0', role: 'region', 'aria-label': 'The global values' }, table);
  }

  // Findings that no preset's box or global cell shows: the sheet's shape,
  // the header lines, the run's own.
  function otherFindings(findings) {
    return findings.filter(
      (f) => f.row === undefined || (f.row < firstPresetRow || (f.row > firstPresetRow + 99 && f.row !== globalRow))
    );
  }

  function findingsList(findings) {
    const list = element('ul', { class: 'findings-list' });
    for (const f of findings) list.append(element('li', { class: f.severity, text: f.text }));
    return list;
  }

  // ---- showing what was opened -------------------------------------------

  function resetResult(heading) {
    for (const url of state.urls) URL.revokeObjectURL(url);
    state.urls = [];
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
    state.dump = null;
    resetResult('Not opened: ' + name);
    setStatus(line, false);
    midiDumpChanged();
    byId('result').scrollIntoView({ block: 'start' });
  }

  function setStatus(text, good) {
    const status = byId('status');
    status.textContent = text;
    status.className = 'status ' + (good ? 'good' : 'bad');
  }

  function overviewActions(input, files, actions, optionArgs = []) {
    const page = stem(input) + '.html';
    const result = run('kelvorn-overview', [...optionArgs, ...fileArgs(input, page)], files);
    if (result.status !== 0 || !result.files[page]) return;
    const bytes = result.files[page];
    actions.append(
      element('a', {
        class: 'button',
        href: blobUrl(bytes, 'text/html;charset=utf-8'),
        target: '_blank',
        rel: 'noopener',
        id: 'overview-open',
        text: 'Open the overview to print',
      }),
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

  function showSheet(opened) {
    resetResult('Sheet: ' + opened.name);
    const output = stem(opened.name) + '.syx';
    const { files, name: settingsName } = gather(opened, state.settings, output);
    const settingsArgs = settingsName ? ['--settings-from', settingsName] : [];
    const check = run('kelvorn', ['--check', ...settingsArgs, ...fileArgs(opened.name)], files);
    const data = state.core.sheet(opened.name, opened.bytes);
    const conversion = run('kelvorn', [...settingsArgs, ...fileArgs(opened.name, output)], files);
    const dump = conversion.status === 0 ? conversion.files[output] : null;

    const actions = byId('actions');
    if (dump) {
      actions.append(saveLink('Save the dump (' + output + ')', output, dump, 'application/octet-stream', true));
      state.dump = { name: output, bytes: dump };
    } else {
      state.dump = null;
    }
    overviewActions(opened.name, { [opened.name]: opened.bytes }, actions);
    // The check's own summary, which also judges the device's dump beside
    // the sheet: its last line.
    setStatus(state.core.text(check.console).trim().split('\n').pop(), check.status === 0 && !!dump);

    const report = byId('report');
    report.append(
      element('h3', { text: 'The check: kelvorn --check' }),
      element('pre', { id: 'check-report', tabindex: '0', text: state.core.text(check.console) })
    );
    if (!dump) {
      // The conversion's own words, when it did not write the dump.
      report.append(element('h3', { text: 'The conversion: kelvorn' }), element('pre', { id: 'conversion-text', tabindex: '0', text: conversionLines(conversion) }));
    }
    if (data) {
      report.append(element('p', { id: 'divider', text: 'Cells divided by: ' + (data.divider === ';' ? 'semicolons (;)' : 'commas (,)') }));
      const other = otherFindings(data.findings);
      if (other.length) report.append(element('h3', { text: 'About the whole sheet' }), findingsList(other));
      byId('table-area').append(presetTable(data.presets, data.findings), globalTable(data.channels, data.findings));
    }
    midiDumpChanged();
  }

  // A run's lines between its banner and its closing prompt: what it did
  // and why it stopped. The console pane keeps them all.
  function conversionLines(result) {
    const text = state.core.text(result.console);
    return text.replace(/^\n+(-{79}\n){4}[^\n]*\n(-{79}\n){4}\n/, '').replace(/Press ENTER to quit\n$/, '');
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

  function show() {
    if (!state.opened) return;
    try {
      if (state.opened.kind === 'dump') showDump(state.opened);
      else showSheet(state.opened);
    } catch (error) {
      // The core stopped short of its own words (it ran out of memory
      // beyond what it could report), and is of no more use until a reload.
      setStatus('The page could not finish with ' + state.opened.name + ': ' + error + '. Reload the page and open the file again.', false);
      state.dump = null;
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
  async function openMain(file, note = null) {
    const bytes = await readFile(file);
    if (!bytes) return;
    openBytes(file.name, bytes, note);
  }

  function openBytes(name, bytes, note = null) {
    state.note = note;
    try {
      state.opened = { name, bytes, kind: state.core.holdsADump(name, bytes) ? 'dump' : 'sheet' };
    } catch (error) {
      showFailure(name, 'The page could not finish with ' + name + ': ' + error + '. Reload the page and open the file again.');
      return;
    }
    show();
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

  function wireFile(buttonId, inputId, take) {
    const input = byId(inputId);
    byId(buttonId).addEventListener('click', () => input.click());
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

  // ---- MIDI ---------------------------------------------------------------

  let midiPanel = null;
  function midiDumpChanged() {
    if (midiPanel) midiPanel.dumpChanged();
  }

  // ---- start ---------------------------------------------------------------

  function wasmBytes() {
    const text = byId('kelvorn-wasm').textContent.trim();
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  async function start() {
    wireFile('main-open', 'main-file', whenReady((f) => openMain(f)));
    wireFile('settings-open', 'settings-file', whenReady((f) => openBeside(f, 'settings')));
    wireFile('names-open', 'names-file', whenReady((f) => openBeside(f, 'names')));
    byId('settings-clear').addEventListener('click', () => forget('settings'));
    byId('names-clear').addEventListener('click', () => forget('names'));
    wireDrop();
    try {
      state.core = await KelvornCore.openCore(createKelvornCore, wasmBytes());
    } catch (error) {
      byId('open').append(element('p', { class: 'status bad', role: 'alert', text: 'The page could not start: ' + error + '. Open it in a current browser.' }));
      return;
    }
    const help = state.core.run('kelvorn-decode', ['--help'], {});
    state.namesFromKnown = state.core.text(help.console).includes('--names-from');
    byId('names-choice').hidden = !state.namesFromKnown;
    byId('names-hint').hidden = !state.namesFromKnown;
    midiPanel = KelvornMidi.panel({ core: state.core, dump: () => state.dump, open: openBytes, element, byId });
    const openSheet = () => (state.opened && state.opened.kind === 'sheet' ? state.opened : null);
    KelvornPedals.panel({ core: state.core, midi: midiPanel, sheet: openSheet, element, byId });
    document.documentElement.dataset.ready = 'true';
    if (state.waiting) {
      const { file, take } = state.waiting;
      state.waiting = null;
      take(file);
    }
  }

  start();
})();
