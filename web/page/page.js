// The page: opening a sheet or a dump, what the console programs make of
// it, and the presets as a table with every finding at its cell. Every
// sentence about a sheet or a dump is the programs' own; the page only
// arranges them.
(function () {
  'use strict';

  const byId = (id) => document.getElementById(id);
  const programsLine = (program, args) => '$ ' + [program, ...args].join(' ') + '\n';

  // Columns of a preset row and the box line that shows their message.
  const lineOfColumn = [];
  for (let c = 2; c <= 6; c++) lineOfColumn[c] = 'PC' + (c - 1);
  for (let c = 18; c <= 22; c++) lineOfColumn[c] = 'PC' + (c - 17);
  [7, 8, 23].forEach((c) => (lineOfColumn[c] = 'CC1'));
  [9, 10, 24].forEach((c) => (lineOfColumn[c] = 'CC2'));
  [11, 12, 13, 25].forEach((c) => (lineOfColumn[c] = 'ExpA'));
  [14, 15, 16, 26].forEach((c) => (lineOfColumn[c] = 'ExpB'));
  [17, 29].forEach((c) => (lineOfColumn[c] = 'Note'));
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
    if (preset.name) head.append(element('span', { class: 'name', text: preset.name }));
    cell.append(head);
    const faultyLines = new Set(findings.map((f) => lineOfColumn[f.column]).filter(Boolean));
    if (preset.lines) {
      const list = element('ul');
      for (const line of preset.lines) {
        const item = element('li', {}, element('b', { text: line.label }));
        if (line.value) item.append(' ' + line.value);
        if (faultyLines.has(line.label)) item.className = 'fault';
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
    const labels = ['PC1 ch', 'PC2 ch', 'PC3 ch', 'PC4 ch', 'PC5 ch', 'CC1 ch', 'CC2 ch', 'ExpA ch', 'ExpB ch', 'Note ch'];
    const table = element('table', { class: 'presets globals' });
    table.append(element('caption', { class: 'hint', text: 'The global values: the MIDI channel of each message (line 105).' }));
    const tr = element('tr');
    labels.forEach((label, column) => {
      const channel = channels ? channels[column] : null;
      const here = atCell(column);
      const cell = presetCell({ switch: label, name: '', lines: channel ? [{ label: 'ch', value: String(channel.number) }] : null }, here);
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
    clearConsole();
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
    setStatus(data ? data.summary : state.core.text(check.console).trim(), !!dump);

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
    report.append(
      element('h3', { text: 'The decoding: kelvorn-decode' }),
      element('pre', { id: 'decode-text', tabindex: '0', text: conversionLines(decoding) })
    );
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

  async function readFile(file) {
    return new Uint8Array(await file.arrayBuffer());
  }

  // A dump or a sheet, told apart as the programs tell them.
  async function openMain(file) {
    openBytes(file.name, await readFile(file));
  }

  function openBytes(name, bytes) {
    state.opened = { name, bytes, kind: state.core.holdsADump(name, bytes) ? 'dump' : 'sheet' };
    show();
  }

  async function openBeside(file, which) {
    state[which] = { name: file.name, bytes: await readFile(file) };
    byId(which + '-name').textContent = file.name;
    byId(which + '-clear').hidden = false;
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
      const file = e.dataTransfer && e.dataTransfer.files[0];
      if (file) openMain(file);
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
    wireFile('main-open', 'main-file', openMain);
    wireFile('settings-open', 'settings-file', (f) => openBeside(f, 'settings'));
    wireFile('names-open', 'names-file', (f) => openBeside(f, 'names'));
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
    document.documentElement.dataset.ready = 'true';
  }

  start();
})();
