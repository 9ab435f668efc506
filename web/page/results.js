// Showing what was opened: the console programs run on the sheet or the
// dump as a user runs them (their words in the console pane), the status,
// the check's report, the links to what they wrote, and the tables (grid.js).
// Every sentence about a sheet or a dump is the programs' own; the page only
// arranges them.
(function (page) {
  'use strict';

  const { state, byId, element, programsLine, stem, fileArgs, blobLink, relink, saveLink, setAttribute } = page;

  function clearConsole() {
    byId('console').textContent = '';
  }

  function run(program, args, files) {
    const result = state.core.run(program, args, files);
    byId('console').textContent += programsLine(program, args) + state.core.text(result.console);
    return result;
  }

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
    page.midiDumpChanged();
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
      renderSheet(runs, render);
    }
    page.midiDumpChanged();
  }

  // The check's own summary, which also judges the device's dump beside
  // the sheet: its last line.
  function sheetStatus({ check, dump }) {
    setStatus(state.core.text(check.console).trim().split('\n').pop(), check.status === 0 && !!dump);
  }

  function dumpLink(output, dump) {
    return saveLink('Save the dump (' + output + ')', output, dump, 'application/octet-stream', true);
  }

  // The status, the check's report, the dump and the 100 boxes come on the
  // screen together (a box out of view is laid out only when it comes near
  // it: style.css), and the overview after them.
  function renderSheet(runs, render) {
    const { opened, output, data, dump } = runs;
    const screen = { edit: state.edit, boxes: [], bankRows: [], form: null, globals: [], dumpLink: null, report: [] };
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
      const { save, nodes } = page.saveControls(opened);
      actions.append(...nodes, element('p', { id: 'save-result', class: 'status', role: 'status' }));
      screen.sheetLink = save;
      page.showSaveNote();
      byId('report').append(page.editTools());
    }
    sheetStatus(runs);
    screen.report = reportNodes(runs);
    byId('report').append(...screen.report);
    if (!data) return;
    byId('table-area').append(page.presetTable(data.presets, data.findings, screen), page.globalTable(data.channels, data.findings, screen));
    screen.chosen = state.edit && state.edit.selected;
    onScreen = state.edit ? screen : null;
    if (onScreen) afterPaint(render, () => page.wordSignatures(screen));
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
      const other = page.otherFindings(data.findings);
      if (other.length) nodes.push(element('h3', { text: 'About the whole sheet' }), page.findingsList(other));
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
    // The last step's overview keeps its place, unseen and out of reach,
    // until this step's takes it: the page below does not move at each step.
    const place = screen.overviewPlace;
    place.classList.add('stale');
    afterPaint(render, () => {
      place.replaceChildren();
      overviewActions(opened.name, { [opened.name]: opened.bytes }, place);
      place.classList.remove('stale');
    });
    relink(screen.sheetLink, opened.bytes);
    page.updateEditTools();
    sheetStatus(runs);
    const report = reportNodes(runs);
    if (report.length !== screen.report.length || report.some((node, i) => !node.isEqualNode(screen.report[i]))) {
      for (const node of screen.report) node.remove();
      byId('report').append(...report);
      screen.report = report;
    }
    page.updateTables(screen, data);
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
      edit.addEventListener('click', () => page.openBytes(output, sheet, 'The sheet kelvorn-decode made of ' + opened.name + ', to edit.'));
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
      const other = page.otherFindings(data.findings);
      if (other.length) report.append(element('h3', { text: 'About the whole dump' }), page.findingsList(other));
      byId('table-area').append(page.presetTable(data.presets, data.findings), page.globalTable(data.channels, data.findings));
    }
    page.midiDumpChanged();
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
      else showSheet(state.edit ? { name: state.opened.name, bytes: page.currentBytes() } : state.opened, edited);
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

  Object.assign(page, { show, showFailure, setStatus });
})(self.KelvornPage);
