// The page as one file or as Kelvorn's site (the <html> element's data-form
// says which): where the WebAssembly comes from, and on the site the service
// worker that keeps the site's files for starting without a network, the
// line that says when a new version is ready, and the browser's offer to
// install the site as an app.
(function (root) {
  'use strict';

  const onSite = document.documentElement.dataset.form === 'site';
  const byId = (id) => document.getElementById(id);

  // On the site the WebAssembly is a file beside the page, asked for at
  // once, while the page's script is still being read.
  const coreFile = onSite
    ? fetch('kelvorn-core.wasm').then((response) => {
      if (!response.ok) throw new Error('kelvorn-core.wasm: ' + response.status + ' ' + response.statusText);
      return response.arrayBuffer();
    })
    : null;
  // Nothing is left unhandled before the page asks for the bytes.
  if (coreFile) coreFile.catch(() => {});

  // The core's WebAssembly as bytes: the file's own (`carried` reads them
  // from the page), or the site's file.
  async function coreBytes(carried) {
    if (!onSite) return carried();
    return new Uint8Array(await coreFile);
  }

  function sayNewVersion() {
    const line = byId('new-version');
    if (line.childNodes.length) return;
    const reload = document.createElement('button');
    reload.type = 'button';
    reload.id = 'reload';
    reload.textContent = 'reload';
    // What the owner edits is kept as it changes; the page brings it back
    // after the reload as after any other.
    reload.addEventListener('click', () => location.reload());
    line.append('a new version of Kelvorn is ready: ', reload);
  }

  // The service worker takes a new version as soon as it has all of its
  // files; the page open then runs on as it started, and says so.
  function keepOffline() {
    if (!('serviceWorker' in navigator)) return;
    let controlled = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (controlled) sayNewVersion();
      controlled = true;
    });
    // The browser looks for a new version at each visit; a page left open
    // looks again when the owner comes back to it.
    navigator.serviceWorker.register('service-worker.js', { updateViaCache: 'none' }).then((registration) => {
      document.addEventListener('visibilitychange', () => {
        if (document.visibilityState === 'visible') registration.update().catch(() => {});
      });
    }).catch(() => {
      // Without it the page works as before; it only does not start
      // without a network.
    });
  }

  function offerInstalling() {
    let offer = null;
    window.addEventListener('beforeinstallprompt', (event) => {
      event.preventDefault();
      offer = event;
      byId('install-offer').hidden = false;
    });
    byId('install').addEventListener('click', async () => {
      if (!offer) return;
      const asked = offer;
      offer = null;
      await asked.prompt();
      byId('install-offer').hidden = true;
    });
    window.addEventListener('appinstalled', () => {
      byId('install-offer').hidden = true;
    });
  }

  if (onSite) {
    keepOffline();
    offerInstalling();
  }

  root.KelvornSite = { onSite, coreBytes };
})(typeof self !== 'undefined' ? self : this);
