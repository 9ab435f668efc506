// A stand-in for the browser's File System Access API (showOpenFilePicker,
// showSaveFilePicker, a file handle's permission and createWritable), put
// in place before the page's scripts run. As strict as Chromium's: the
// pickers and the permission request need the owner's gesture, a write
// lands only when its stream closes, and an aborted stream writes nothing.
//
// Configured by window.__fileSystemConfig before this runs:
//   files: { name: base64 } the files the open picker offers (the first);
//   saveAs: the name the save picker answers with (null: the owner closes
//     it);
//   permission: what queryPermission answers first ('granted' or
//     'prompt'; a request after 'prompt' grants it);
//   failWrites: true for a disk that refuses every write.
// What happened is in window.__fileSystem: written { name: base64 }, the
// pickers opened and the permissions asked.
(function () {
  'use strict';
  const config = window.__fileSystemConfig || {};
  const seen = { written: {}, opened: 0, savePickers: 0, permissionsAsked: 0 };
  window.__fileSystem = seen;
  const toBase64 = (bytes) => btoa(String.fromCharCode(...bytes));
  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const files = new Map(Object.entries(config.files || {}).map(([name, b64]) => [name, fromBase64(b64)]));

  function needGesture(what) {
    if (!navigator.userActivation.isActive) throw new DOMException(what + ' needs a user gesture', 'SecurityError');
  }

  function handle(name) {
    let permission = config.permission || 'granted';
    return {
      kind: 'file',
      name,
      async getFile() {
        if (!files.has(name)) throw new DOMException('A requested file could not be found', 'NotFoundError');
        return new File([files.get(name)], name, { type: 'text/csv' });
      },
      async queryPermission(options) {
        if (!options || options.mode !== 'readwrite') throw new TypeError('the page asks to write');
        return permission;
      },
      async requestPermission(options) {
        if (!options || options.mode !== 'readwrite') throw new TypeError('the page asks to write');
        needGesture('requestPermission');
        seen.permissionsAsked++;
        permission = 'granted';
        return permission;
      },
      async createWritable() {
        if (permission !== 'granted') throw new DOMException('The request is not allowed', 'NotAllowedError');
        const parts = [];
        let state = 'open';
        return {
          async write(data) {
            if (state !== 'open') throw new TypeError('the stream is closed');
            if (config.failWrites) {
              state = 'errored';
              throw new DOMException('The disk is full', 'QuotaExceededError');
            }
            if (data instanceof Blob) parts.push(new Uint8Array(await data.arrayBuffer()));
            else if (ArrayBuffer.isView(data)) parts.push(new Uint8Array(data.buffer, data.byteOffset, data.byteLength).slice());
            else if (data instanceof ArrayBuffer) parts.push(new Uint8Array(data).slice());
            else throw new TypeError('write takes bytes in this stand-in');
          },
          async close() {
            if (state !== 'open') throw new TypeError('the stream cannot close');
            state = 'closed';
            const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
            let at = 0;
            for (const part of parts) {
              all.set(part, at);
              at += part.length;
            }
            files.set(name, all);
            seen.written[name] = toBase64(all);
          },
          async abort() {
            state = 'aborted';
          },
        };
      },
    };
  }

  window.showOpenFilePicker = async function () {
    needGesture('showOpenFilePicker');
    seen.opened++;
    const [name] = files.keys();
    if (name === undefined) throw new DOMException('The user aborted a request', 'AbortError');
    return [handle(name)];
  };
  window.showSaveFilePicker = async function (options) {
    needGesture('showSaveFilePicker');
    seen.savePickers++;
    seen.suggestedName = options && options.suggestedName;
    if (!config.saveAs) throw new DOMException('The user aborted a request', 'AbortError');
    return handle(config.saveAs);
  };
})();
