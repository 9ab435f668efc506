// The device's history in this browser, as kelvorn-midi keeps it in the
// data folder: every dump the FCB1010 sends to Receive, Verify or Compare
// with the device is kept in the browser's own storage (IndexedDB, a
// database of its own), named by the date and time it came; a dump the same
// as the last one kept is not kept again; past 200 the oldest go, but the
// newest of each day always stays. The list says what each dump changed
// from the one before, in the core's words, and each can be saved as a
// file or opened in the page as its sheet. Storage that fails is said, and
// never stops a transfer.
(function (root) {
  'use strict';

  const databaseName = 'kelvorn-history';
  const storeName = 'dumps';
  const limit = 200;

  // "2026-12-17 14:03:22", in the computer's own time.
  function stampOf(date) {
    const two = (n) => String(n).padStart(2, '0');
    return date.getFullYear() + '-' + two(date.getMonth() + 1) + '-' + two(date.getDate()) + ' ' +
      two(date.getHours()) + ':' + two(date.getMinutes()) + ':' + two(date.getSeconds());
  }

  // "2026-12-17_14-03-22.syx", "-2" and on for later dumps of the same second.
  const fileName = (entry) => entry.stamp.replace(' ', '_').replace(/:/g, '-') + (entry.number > 1 ? '-' + entry.number : '') + '.syx';

  const reasonOf = (error) => (error && (error.message || error.name)) || String(error);

  function request(r) {
    return new Promise((resolve, reject) => {
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  }

  function openDatabase() {
    const opening = indexedDB.open(databaseName, 1);
    opening.onupgradeneeded = () => opening.result.createObjectStore(storeName, { keyPath: 'id', autoIncrement: true });
    return request(opening);
  }

  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // The entries (oldest first) that go to bring the history down to the
  // limit: the oldest first, never the newest of a day.
  function pastTheLimit(entries) {
    const going = [];
    let staying = entries.length;
    for (let i = 0; i < entries.length && staying > limit; i++) {
      const newestOfItsDay = i + 1 === entries.length || entries[i + 1].stamp.slice(0, 10) !== entries[i].stamp.slice(0, 10);
      if (!newestOfItsDay) {
        going.push(entries[i]);
        staying--;
      }
    }
    return going;
  }

  function panel({ core, open, element, byId, now = () => new Date() }) {
    const list = byId('history-list');
    const status = byId('history-status');
    let entries = []; // {id, stamp, number, bytes}, oldest first
    let urls = [];
    let database = null;

    async function store(mode, work) {
      if (!database) database = await openDatabase();
      const transaction = database.transaction(storeName, mode);
      const result = await work(transaction.objectStore(storeName));
      await new Promise((resolve, reject) => {
        transaction.oncomplete = resolve;
        transaction.onerror = () => reject(transaction.error);
        transaction.onabort = () => reject(transaction.error);
      });
      return result;
    }

    // What differs from the dump kept before, as kelvorn-midi --history says it.
    function change(before, bytes) {
      if (!before) return 'the first dump kept';
      const answer = core.verify('the dump before it', before, bytes);
      if (!answer) return '';
      if (answer.outcome === 'same') return 'the same as the dump before it';
      const line = answer.lines[0];
      return 'differs in ' + line.slice(line.indexOf(', in ') + 5, line.endsWith(':') ? -1 : undefined);
    }

    function draw() {
      for (const url of urls) URL.revokeObjectURL(url);
      urls = [];
      status.textContent = entries.length ? '' : 'No dump of the FCB1010 is kept in this browser yet: Receive, Verify and Compare with the device keep each dump the device sends.';
      const items = [];
      let before = null;
      for (const entry of entries) {
        const name = fileName(entry);
        const url = URL.createObjectURL(new Blob([entry.bytes], { type: 'application/octet-stream' }));
        urls.push(url);
        const when = entry.stamp.slice(0, 16);
        const save = element('a', { class: 'button', href: url, download: name, text: 'Save', 'aria-label': 'Save ' + name });
        const sheet = element('button', { type: 'button', text: 'Open its sheet', 'aria-label': 'Open its sheet, ' + name });
        sheet.addEventListener('click', () => open(name, entry.bytes));
        items.push(element('li', {}, element('span', { text: when + ', ' + name + ': ' + change(before, entry.bytes) + ' ' }), save, ' ', sheet));
        before = entry.bytes;
      }
      list.replaceChildren(...items);
    }

    async function load() {
      try {
        entries = await store('readonly', (dumps) => request(dumps.getAll()));
      } catch (error) {
        status.textContent = 'This browser keeps no history here (' + reasonOf(error) + ').';
        return;
      }
      draw();
    }

    // Keeps the dump the device sent, and says so in `log`.
    async function keep(bytes, log) {
      await ready;
      const last = entries[entries.length - 1];
      if (last && sameBytes(last.bytes, bytes)) {
        log('The FCB1010\'s dump is the same as the last one kept in its history, which keeps it once.');
        return;
      }
      const stamp = stampOf(now());
      let number = 1;
      while (entries.some((e) => e.stamp === stamp && e.number === number)) number++;
      const entry = { stamp, number, bytes: Uint8Array.from(bytes) };
      try {
        entry.id = await store('readwrite', (dumps) => request(dumps.add(entry)));
        entries.push(entry);
        const going = pastTheLimit(entries);
        if (going.length) {
          await store('readwrite', (dumps) => Promise.all(going.map((e) => request(dumps.delete(e.id)))));
          entries = entries.filter((e) => !going.includes(e));
        }
      } catch (error) {
        log('Cannot keep the FCB1010\'s dump in this browser\'s history: ' + reasonOf(error) + '; the transfer goes on: save the dump yourself.');
        return;
      }
      log('Kept the FCB1010\'s dump in its history (The device\'s history, below, lists it).');
      draw();
    }

    // Before a send replaces what the device holds: how to keep that first,
    // when the history holds nothing of today's.
    function beforeSend(log) {
      const today = stampOf(now()).slice(0, 10);
      if (!entries.some((e) => e.stamp.startsWith(today))) {
        log('The FCB1010\'s history holds no dump from today: to keep what the device holds before a send replaces it, Receive its dump first, then Send.');
      }
    }

    const ready = load();
    return { keep, beforeSend, ready };
  }

  root.KelvornHistory = { panel, pastTheLimit, limit };
})(typeof self !== 'undefined' ? self : this);
