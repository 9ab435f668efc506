// Saving the edited sheet: into the file it was opened from or where the
// owner says, where the browser lets the page write files; as a download
// otherwise.
(function (page) {
  'use strict';

  const { state, byId, button, saveLink, linkedBytes } = page;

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
    const bytes = page.currentBytes();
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
    page.keep(edit);
    if (edit !== state.edit) return;
    if (renamed) {
      state.opened = { ...state.opened, name };
      page.show();
    } else {
      page.show(true);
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
      edit.downloaded = linkedBytes(save);
      edit.editor.markSaved();
      page.keep();
      page.showKept();
    });
    return { save, nodes: [save] };
  }

  Object.assign(page, { saveControls, showSaveNote, writesFiles, openTypes, errorWords });
})(self.KelvornPage);
