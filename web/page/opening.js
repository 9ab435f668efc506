// Opening files: the main file (a sheet or a dump, told apart as the
// programs tell them) from the file input, the browser's file picker or a
// drop, and the files beside it (the device's settings, the names).
(function (page) {
  'use strict';

  const { state, byId } = page;

  // The file's bytes, or null after the line that says why it was not
  // opened: larger than the programs read (said from its size alone, at
  // once), or unreadable for the browser.
  async function readFile(file) {
    if (file.size > state.core.facts.sheet_size_limit) {
      page.showFailure(file.name, state.core.tooLarge(file.name));
      return null;
    }
    try {
      return new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      page.showFailure(file.name, 'The browser could not read ' + file.name + ' (' + (error && error.name ? error.name : error) + (error && error.message ? ': ' + error.message : '') + '): check that the file is still there and that you may read it, then open it again.');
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
    page.setStatus('The page is still starting: it opens ' + name + ' when it is ready.', true);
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
    if (!page.keepsInBrowser() && state.edit && state.edit.editor.unsaved() &&
        !window.confirm('The browser cannot keep the edits of ' + state.edit.base.name + ', which are not saved. Open ' + name + ' and lose them?')) {
      return false;
    }
    state.note = note;
    try {
      state.opened = { name, bytes, kind: state.core.holdsADump(name, bytes) ? 'dump' : 'sheet' };
      // A copy taken from the sheet open before pastes into this one.
      const copied = state.edit ? { clip: state.edit.clip, clipLine: state.edit.clipLine } : null;
      state.edit = state.opened.kind === 'sheet' ? page.startEditing(name, bytes) : null;
      if (state.edit) state.edit.handle = handle;
      if (state.edit && copied) Object.assign(state.edit, copied, { clip: copied.clip && { ...copied.clip, at: undefined, bank: undefined } });
    } catch (error) {
      page.showFailure(name, 'The page could not finish with ' + name + ': ' + error + '. Reload the page and open the file again.');
      return false;
    }
    page.show();
    page.tellTabs('here');
    if (bringingBack) return true;
    page.forgetSavedCopies(bytes).then(page.showKept, page.showKept);
    return true;
  }

  // The main file: through the browser's file picker where the page may
  // write back into the file it opens, through the file input otherwise.
  async function pickMain() {
    let handle;
    try {
      [handle] = await window.showOpenFilePicker({ types: page.openTypes, multiple: false });
    } catch (error) {
      if (!error || error.name !== 'AbortError') byId('main-file').click();
      return;
    }
    let file;
    try {
      file = await handle.getFile();
    } catch (error) {
      page.showFailure(handle.name, 'The browser could not read ' + handle.name + ' (' + page.errorWords(error) + '): check that the file is still there and that you may read it, then open it again.');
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
    page.show();
  }

  function forget(which) {
    state[which] = null;
    byId(which + '-clear').hidden = true;
    page.show();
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

  Object.assign(page, { openBytes, openMain, openBeside, pickMain, forget, whenReady, wireFile, wireDrop });
})(self.KelvornPage);
