// The edited sheets the browser keeps until they are saved or discarded:
// each on its own in IndexedDB, under an id of the tab that edits it, so
// that opening another file, starting a new sheet or a second tab never
// drops or overwrites another sheet's edits. What comes back from storage
// is checked here (`checkEntry`, no DOM, tested under node) before the page
// uses it: any page opened from disk shares this storage, so an entry may
// have been planted. One that fails the check is set aside, not used.
(function (root) {
  'use strict';

  const databaseName = 'kelvorn-kept';
  const sheets = 'sheets';
  const setAside = 'set-aside';
  // The one entry pages before this one kept, in localStorage.
  const legacyKey = 'kelvorn-edited-sheet';
  const longestName = 255;

  // Why a file name cannot be used as the name of the sheet the programs
  // read, or null: the programs and the browser take it as a file in the
  // page's own folder, so it holds no folder, begins no option and holds no
  // control character.
  function nameFault(name) {
    if (typeof name !== 'string' || name === '') return 'it has no file name';
    if (name.length > longestName) return 'its file name is longer than ' + longestName + ' characters';
    if (/[/\\]/.test(name) || name === '.' || name === '..') return 'its file name names a folder';
    if (name.startsWith('-')) return 'its file name begins with a dash, as an option does';
    // eslint-disable-next-line no-control-regex
    if (/[\u0000-\u001f\u007f]/.test(name)) return 'its file name holds a control character';
    return null;
  }

  const asBytes = (value) =>
    value instanceof Uint8Array ? value : value instanceof ArrayBuffer ? new Uint8Array(value) : null;

  // An entry as stored, checked: { entry } ready to use, or { reason } why
  // it cannot be. `limits`: { sizeLimit, rows, width } of the sheets the
  // core reads and the editor's layout.
  //   entry: { id, tab, name, time, bytes, edits: [{ row, column, text }],
  //            downloaded: bytes of the sheet last downloaded, or null }
  function checkEntry(stored, limits) {
    if (!stored || typeof stored !== 'object') return { reason: 'it is not a kept sheet' };
    if (typeof stored.id !== 'string' || stored.id === '') return { reason: 'it has no id' };
    const fault = nameFault(stored.name);
    if (fault) return { reason: fault };
    const time = Number(stored.time);
    if (!Number.isFinite(time)) return { reason: 'it has no time' };
    const bytes = asBytes(stored.bytes);
    if (!bytes) return { reason: 'its sheet is not bytes' };
    if (bytes.length > limits.sizeLimit) return { reason: 'its sheet is larger than the programs read' };
    let downloaded = null;
    if (stored.downloaded != null) {
      downloaded = asBytes(stored.downloaded);
      if (!downloaded || downloaded.length > limits.sizeLimit) return { reason: 'its saved copy is not a sheet\'s bytes' };
    }
    if (!Array.isArray(stored.edits)) return { reason: 'it holds no list of edits' };
    const seen = new Set();
    const edits = [];
    for (const edit of stored.edits) {
      const { row, column, text } = edit || {};
      if (!Number.isInteger(row) || row < 0 || row >= limits.rows || !Number.isInteger(column) || column < 0 ||
          column >= limits.width || typeof text !== 'string' || text.length > limits.sizeLimit) {
        return { reason: 'it holds an edit out of place' };
      }
      const place = row * limits.width + column;
      if (seen.has(place)) return { reason: 'it holds two edits of one cell' };
      seen.add(place);
      edits.push({ row, column, text });
    }
    const tab = typeof stored.tab === 'string' ? stored.tab : null;
    return { entry: { id: stored.id, tab, name: stored.name, time, bytes, edits, downloaded } };
  }

  // The localStorage entry of earlier pages ({ name, time, bytes: base64,
  // edits }), or one of a tab that closed (`leavingText`), as an entry to
  // check, or { reason } where its bytes do not decode.
  function fromLegacy(text, id) {
    let kept;
    try {
      kept = JSON.parse(text);
    } catch (error) {
      return { reason: 'it is not a kept sheet' };
    }
    if (!kept || typeof kept !== 'object') return { reason: 'it is not a kept sheet' };
    const decode = (text) => Uint8Array.from(atob(String(text)), (c) => c.charCodeAt(0));
    let bytes;
    let downloaded = null;
    try {
      bytes = decode(kept.bytes);
      if (kept.downloaded != null) downloaded = decode(kept.downloaded);
    } catch (error) {
      return { reason: 'its sheet\'s bytes do not decode' };
    }
    return { stored: { id: typeof kept.id === 'string' ? kept.id : id, tab: null, name: kept.name, time: Date.parse(kept.time), bytes,
      edits: kept.edits, downloaded } };
  }

  // A kept sheet as text, written at once as a tab closes (localStorage
  // waits for nothing), and read back at the next start into IndexedDB.
  const leavingPrefix = 'kelvorn-kept:';
  const toBase64 = (bytes) => {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  };
  function leavingText(entry) {
    return JSON.stringify({ ...entry, time: new Date(entry.time).toISOString(), bytes: toBase64(entry.bytes),
      downloaded: entry.downloaded ? toBase64(entry.downloaded) : null });
  }

  const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

  const request = (r) => new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });

  // The kept sheets in this browser: a promise of a store, or a rejection
  // where the browser keeps nothing (no IndexedDB, storage refused).
  async function openStore() {
    if (!root.indexedDB) throw new Error('this browser has no IndexedDB');
    const opening = root.indexedDB.open(databaseName, 1);
    opening.onupgradeneeded = () => {
      opening.result.createObjectStore(sheets, { keyPath: 'id' });
      opening.result.createObjectStore(setAside, { autoIncrement: true });
    };
    const db = await request(opening);
    // Another page that needs the database anew (a newer page) is not kept
    // waiting by this one.
    db.onversionchange = () => db.close();
    const done = (t) => new Promise((resolve, reject) => {
      t.oncomplete = () => resolve();
      t.onerror = () => reject(t.error);
      t.onabort = () => reject(t.error || new Error('the browser did not keep it'));
    });
    // Transactions on one store run in the order they were made, so each
    // write is made at once: a later state never lands before an earlier
    // one, and a write made just before the tab closes is on its way.
    const inOrder = (work) => {
      try {
        return work();
      } catch (error) {
        return Promise.reject(error);
      }
    };
    const commit = (t) => {
      if (typeof t.commit === 'function') t.commit();
      return done(t);
    };
    return {
      async get(id) {
        const t = db.transaction(sheets, 'readonly');
        return request(t.objectStore(sheets).get(id));
      },
      async all() {
        const t = db.transaction(sheets, 'readonly');
        return request(t.objectStore(sheets).getAll());
      },
      put: (entry) => inOrder(() => {
        const t = db.transaction(sheets, 'readwrite');
        t.objectStore(sheets).put(entry);
        return commit(t);
      }),
      remove: (id) => inOrder(() => {
        const t = db.transaction(sheets, 'readwrite');
        t.objectStore(sheets).delete(id);
        return commit(t);
      }),
      // An entry that failed the check leaves the list, but is not deleted:
      // it goes where the page never reads it back from.
      setAside: (stored, reason) => inOrder(() => {
        const t = db.transaction([sheets, setAside], 'readwrite');
        t.objectStore(setAside).add({ reason, time: Date.now(), stored });
        if (stored && typeof stored === 'object' && stored.id !== undefined) {
          try {
            t.objectStore(sheets).delete(stored.id);
          } catch (error) {
            // An id no key can be: nothing stored under it.
          }
        }
        return done(t);
      }),
    };
  }

  const api = { nameFault, checkEntry, fromLegacy, leavingText, leavingPrefix, sameBytes, openStore, legacyKey };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.KelvornKept = api;
})(typeof self !== 'undefined' ? self : this);
