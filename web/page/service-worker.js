const version = '@SITE_VERSION@';
// Kelvorn's site kept in the browser: every file of the site, so that the
// page starts without a network after its first visit. A new version (this
// file changes with every file of the site) is fetched whole into a cache of
// its own; once it is complete it takes over at once and the old one goes:
// the page already open runs on as it started and says that a reload brings
// the new one. Only the site's own files are answered from the cache: what
// an owner opens or saves never passes through here (files are read by the
// page and saved from memory), and nothing else is kept.
'use strict';

const files = @SITE_FILES@;
const cacheName = 'kelvorn-' + version;

// A request's file of the site, relative to where the site is, or null. The
// site's address itself, and with a query, is its page.
function siteFile(request) {
  if (request.method !== 'GET') return null;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  return files.includes(name) ? name : null;
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    // Asked past the browser's HTTP cache: the files of this version, not older ones.
    await cache.addAll(files.map((name) => new Request(name, { cache: 'reload' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('kelvorn-') && name !== cacheName) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const name = siteFile(event.request);
  if (!name) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    const kept = await cache.match(name);
    return kept || fetch(event.request);
  })());
});
