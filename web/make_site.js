// Puts Kelvorn's site together in a folder that any static web host can
// serve: the page as index.html (kelvorn.html's words and core, its
// WebAssembly beside it as kelvorn-core.wasm), the web app manifest with
// icons drawn by icon.js, and the service worker that keeps every file of
// the site. The service worker names a version made of Kelvorn's and of the
// other files' bytes, so that any change to the site is a new version.
//
// node make_site.js --page DIR --core kelvorn-core.js --wasm kelvorn-core.wasm
//   --copyright /usr/share/doc/emscripten/copyright --licence LICENSE
//   --example presets.csv --version X.Y --out SITE_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const { options, pageText } = require('./inline.js');
const icon = require('./icon.js');

const themeColour = '#' + icon.blue.map((c) => c.toString(16).padStart(2, '0')).join('');

function manifest() {
  return JSON.stringify({
    id: './',
    name: 'Kelvorn: FCB1010 presets',
    short_name: 'Kelvorn',
    description: 'Preset sheets and dumps for the Behringer FCB1010, in the browser, without a network.',
    start_url: './',
    scope: './',
    display: 'standalone',
    theme_color: themeColour,
    background_color: '#ffffff',
    icons: [192, 512].map((size) => ({ src: `icon-${size}.png`, sizes: `${size}x${size}`, type: 'image/png' })),
  }, null, 2) + '\n';
}

function main() {
  const o = options(process.argv.slice(2));
  const files = {
    'index.html': Buffer.from(pageText(o, 'site'), 'utf8'),
    'kelvorn-core.wasm': fs.readFileSync(o.wasm),
    'manifest.webmanifest': Buffer.from(manifest(), 'utf8'),
    'icon-192.png': icon.png(192),
    'icon-512.png': icon.png(512),
  };
  const digest = crypto.createHash('sha256');
  for (const [name, bytes] of Object.entries(files)) digest.update(name + '\0').update(bytes);
  const version = o.version + '-' + digest.digest('hex').slice(0, 16);
  const worker = fs.readFileSync(path.join(o.page, 'service-worker.js'), 'utf8')
    .replace('@SITE_VERSION@', () => version)
    .replace('@SITE_FILES@', () => JSON.stringify(Object.keys(files)));
  fs.mkdirSync(o.out, { recursive: true });
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(o.out, name), bytes);
  fs.writeFileSync(path.join(o.out, 'service-worker.js'), worker);
}

main();
