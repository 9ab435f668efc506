// The page starts here: the buttons wired to the parts that do the work,
// the core opened, and the MIDI panels (midi.js, compare.js, pedals.js,
// history.js) given what they ask of the sheet on the screen.
(function (page) {
  'use strict';

  const { state, byId, element } = page;

  function midiDumpChanged() {
    if (state.midi) state.midi.dumpChanged();
  }

  // Bytes the page carries as base64 in a script element of its own.
  function carriedBytes(id) {
    const text = byId(id).textContent.trim();
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  async function start() {
    page.wireFile('main-open', 'main-file', page.whenReady((f) => page.openMain(f)), page.writesFiles() ? page.pickMain : null);
    page.wireFile('settings-open', 'settings-file', page.whenReady((f) => page.openBeside(f, 'settings')));
    page.wireFile('names-open', 'names-file', page.whenReady((f) => page.openBeside(f, 'names')));
    byId('settings-clear').addEventListener('click', () => page.forget('settings'));
    byId('names-clear').addEventListener('click', () => page.forget('names'));
    page.wireDrop();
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
      if (bytes) page.openBytes('new.csv', bytes, 'A new sheet: every preset sends nothing, every channel is 1.');
    });
    byId('new-from-example').addEventListener('click', () => {
      const example = byId('kelvorn-example');
      page.openBytes(example.dataset.name, carriedBytes('kelvorn-example'), 'A new sheet from Kelvorn\'s example: change it, and save it under a name of your own.');
    });
    page.startKeeping();
    page.wireEditKeys();
    const history = KelvornHistory.panel({ core: state.core, open: page.openBytes, element, byId });
    state.midi = KelvornMidi.panel({ core: state.core, dump: () => state.dump, open: page.openBytes, element, byId, history });
    // The sheet as edited so far: the pedals are judged by its channels.
    const openSheet = () => {
      if (!state.opened || state.opened.kind !== 'sheet') return null;
      return state.edit ? { name: state.opened.name, bytes: page.currentBytes() } : state.opened;
    };
    state.comparison = KelvornCompare.panel({ core: state.core, midi: state.midi, dump: () => state.dump, editing: () => !!state.edit,
      choose: (place) => state.edit && page.choose(place), redraw: () => page.show(true), element, byId });
    KelvornPedals.panel({ core: state.core, midi: state.midi, sheet: openSheet, element, byId });
    document.documentElement.dataset.ready = 'true';
    if (state.waiting) {
      const { file, take } = state.waiting;
      state.waiting = null;
      take(file);
    }
    requestAnimationFrame(() => setTimeout(() => warmUp()));
  }

  // The runs of a sheet on Kelvorn's example, when the page is ready, and
  // its boxes drawn off the page, all set aside, so that the browser has
  // compiled the programs' code and the page's before the first file: the
  // first of each run takes several times as long as the next. Three
  // rounds, each a task of its own that a file opened meanwhile stops:
  // the browser makes the code it ran often faster still, and the first
  // opening then takes about two thirds of the time it takes after one.
  const warmUpRounds = 3;

  function warmUp(round = 0) {
    if (state.opened || round === warmUpRounds) return;
    const name = byId('kelvorn-example').dataset.name;
    try {
      const bytes = carriedBytes('kelvorn-example');
      state.core.holdsADump(name, bytes);
      state.core.edit.cells(name, bytes);
      state.core.run('kelvorn', ['--check', name], { [name]: bytes });
      const data = state.core.sheet(name, bytes);
      state.core.run('kelvorn', [name, 'warm-up.syx'], { [name]: bytes });
      if (data) page.presetTable(data.presets, data.findings);
      if (data) page.globalTable(data.channels, data.findings);
    } catch (error) {
      // Nothing lost: the first file opened says what the core cannot do.
      return;
    }
    setTimeout(() => warmUp(round + 1));
  }

  Object.assign(page, { midiDumpChanged });
  start();
})(self.KelvornPage);
