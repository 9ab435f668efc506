// Kept work, the page's side: every edited sheet kept on its own in the
// browser (kept.js holds the store and checks what comes back) from its first
// step until it is saved or discarded, the list of kept sheets with their
// buttons, and the other tabs on the page.
(function (page) {
  'use strict';

  const { state, byId, element, button } = page;

  // Every edited sheet is kept on its own (kept.js) from its first step
  // until it is saved or discarded, under an id of this tab: opening another
  // file keeps it, and a tab writes and deletes only its own. The other tabs
  // on the page say, through a BroadcastChannel, that they are open, so that
  // a sheet one of them is editing is named as such and left to it.

  const tabId = self.crypto && crypto.randomUUID ? crypto.randomUUID() : Date.now() + '-' + Math.random().toString(36).slice(2);
  // liveTabs: the other tabs open on the page, each with the id of the
  // sheet it is editing (or null).
  // waiting: the edited sheets whose write waits for the paint (see keep).
  const kept = { store: null, failure: null, channel: null, liveTabs: new Map(), setAside: [], setAsideIds: new Set(), waiting: new Set() };
  let keptSerial = 0;
  const newKeptId = () => tabId + '-' + ++keptSerial;
  // Whether the browser keeps the edited sheets (it may refuse IndexedDB).
  const keepsInBrowser = () => kept.store !== null;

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

  // The write waits for the step's paint, so that the step is on the
  // screen first, yet for no longer than a tenth of a second (a hidden tab
  // paints nothing), and takes the sheet as it is by then. A tab that goes
  // before it keeps the sheet through keepWhileLeaving.
  function keep(edit = state.edit) {
    if (!edit) return;
    if (!kept.store) {
      if (keptNeeded(edit) && kept.failure) edit.message = 'The browser did not keep the edited sheet (' + kept.failure + '): save it now.';
      return;
    }
    if (kept.waiting.has(edit)) return;
    kept.waiting.add(edit);
    const write = () => {
      if (kept.waiting.delete(edit)) writeKept(edit);
    };
    requestAnimationFrame(() => setTimeout(write));
    setTimeout(write, 100);
  }

  function writeKept(edit) {
    const needed = keptNeeded(edit);
    const written = needed ? kept.store.put(keptEntry(edit)) : kept.store.remove(edit.keptId);
    const listed = needed === edit.listed;
    edit.listed = needed;
    written.then(() => {
      if (!listed) tellTabs('changed');
    }, (error) => {
      edit.message = 'The browser did not keep the edited sheet (' + error + '): save it now.';
      if (edit === state.edit) page.show(true);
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
    if (!page.openBytes(entry.name, entry.bytes, `Brought back as it was kept on ${when}.`, { bringingBack: true })) return;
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
    page.show(true);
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

  // The sheet on the screen, and any whose write still waits, as the tab
  // closes: written at once where the last write to IndexedDB may not land
  // before the tab is gone.
  function keepWhileLeaving() {
    if (!kept.store) return;
    for (const edit of new Set([state.edit, ...kept.waiting])) {
      if (!edit || !keptNeeded(edit)) continue;
      try {
        localStorage.setItem(KelvornKept.leavingPrefix + edit.keptId, KelvornKept.leavingText(keptEntry(edit)));
      } catch (error) {
        // IndexedDB holds the sheet as of the step before.
      }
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

  Object.assign(page, { keep, keepsInBrowser, newKeptId, tellTabs, showKept, forgetSavedCopies, startKeeping });
})(self.KelvornPage);
