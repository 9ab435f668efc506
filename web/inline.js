// Puts kelvorn.html together: the page's template, its style and scripts,
// the core that emscripten built (its JavaScript, and its WebAssembly as
// base64 for the page to hand over itself), and the notices of everything
// the page carries: Kelvorn's licence, and emscripten's runtime and the C
// and C++ libraries compiled into the WebAssembly, as the build machine's
// copyright file of emscripten states them. The example sheet goes in as
// base64 too, for a new sheet started from it.
//
// node inline.js --page DIR --core kelvorn-core.js --wasm kelvorn-core.wasm
//   --copyright /usr/share/doc/emscripten/copyright --licence LICENSE
//   --example presets.csv --version X.Y --out kelvorn.html
'use strict';

const fs = require('fs');
const path = require('path');
const crypto = require('crypto');

function options(argv) {
  const taken = {};
  for (let i = 0; i + 1 < argv.length; i += 2) {
    if (!argv[i].startsWith('--')) throw new Error('unexpected argument ' + argv[i]);
    taken[argv[i].slice(2)] = argv[i + 1];
  }
  for (const name of ['page', 'core', 'wasm', 'copyright', 'licence', 'example', 'version', 'out']) {
    if (!(name in taken)) throw new Error('missing --' + name);
  }
  return taken;
}

function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

// The parts of emscripten in the page: its own runtime (the "Files: *"
// paragraph) and the libraries compiled from system/lib.
const carried = [
  'system/lib/libc/musl/',
  'system/lib/libcxx/',
  'system/lib/libcxxabi/',
  'system/lib/compiler-rt/',
  'system/lib/dlmalloc.c',
];

// The paragraphs of a machine-readable copyright file that name the files
// the page carries, and the licence texts they refer to.
function emscriptenNotices(copyrightPath) {
  const text = fs.readFileSync(copyrightPath, 'utf8');
  const paragraphs = text.split(/\n\s*\n/);
  const field = (paragraph, name) => {
    const match = paragraph.match(new RegExp('^' + name + ':(.*(?:\\n[ \\t].*)*)', 'm'));
    return match ? match[1] : null;
  };
  const picked = [];
  const licences = new Set();
  for (const paragraph of paragraphs) {
    const files = field(paragraph, 'Files');
    if (files === null) continue;
    const patterns = files.split(/\s+/).filter(Boolean);
    const wanted = patterns.some((p) => p === '*' || carried.some((c) => p.startsWith(c)));
    if (!wanted) continue;
    picked.push(paragraph.trim());
    const licence = field(paragraph, 'License');
    if (licence === null) continue;
    const names = licence.split('\n')[0].trim();
    for (const name of names.split(/\s+(?:or|and)\s+/)) {
      licences.add(name.replace(/\s+with\s+.*$/, '').trim());
    }
  }
  if (picked.length === 0) throw new Error(copyrightPath + ' names none of the files the page carries');
  const texts = [];
  for (const paragraph of paragraphs) {
    const licence = field(paragraph, 'License');
    if (licence === null || field(paragraph, 'Files') !== null) continue;
    const name = licence.split('\n')[0].trim();
    if (!licences.has(name)) continue;
    texts.push(paragraph.trim());
    // Debian keeps the long common licences once, in common-licenses.
    const common = paragraph.match(/\/usr\/share\/common-licenses\/([A-Za-z0-9.+-]+)/);
    if (common && fs.existsSync('/usr/share/common-licenses/' + common[1])) {
      texts.push(fs.readFileSync('/usr/share/common-licenses/' + common[1], 'utf8').trim());
    }
  }
  return picked.join('\n\n') + '\n\n' + texts.join('\n\n') + '\n';
}

function emscriptenVersion() {
  for (const file of ['/usr/share/emscripten/emscripten-version.txt']) {
    if (fs.existsSync(file)) return fs.readFileSync(file, 'utf8').trim().replace(/"/g, '');
  }
  return '';
}

function licenceSection(o) {
  const kelvorn = fs.existsSync(o.licence)
    ? fs.readFileSync(o.licence, 'utf8')
    : 'Kelvorn is free software under the MIT licence.\n';
  const version = emscriptenVersion();
  return [
    '<div class="licences">',
    '<p>Kelvorn ' + escapeHtml(o.version) + ': the console programs kelvorn, kelvorn-decode and',
    'kelvorn-overview, compiled to WebAssembly, run in this page; the dumps, sheets and pages it',
    'saves are theirs, byte for byte.</p>',
    '<h3>Kelvorn</h3>',
    '<pre>' + escapeHtml(kelvorn) + '</pre>',
    '<h3>emscripten' + (version ? ' ' + escapeHtml(version) : '') + ' and the C and C++ libraries</h3>',
    '<p>The page carries emscripten\'s JavaScript runtime and, compiled into its WebAssembly, musl',
    '(the C library), libc++ and libc++abi (the C++ library), compiler-rt and dlmalloc. Their',
    'notices, as the copyright file of the emscripten that built the page states them:</p>',
    '<pre>' + escapeHtml(emscriptenNotices(o.copyright)) + '</pre>',
    '</div>',
  ].join('\n');
}

// A script's text inside <script>: "</script" and "<!--" must not appear in it.
function scriptText(text) {
  return text.replace(/<\/script/gi, '<\\/script').replace(/<!--/g, '<\\!--');
}

// The page's policy runs its one script and no other: the hash of the text
// of the one <script> element without a type, exactly as it stands.
function scriptHash(page) {
  const scripts = [...page.matchAll(/<script>([\s\S]*?)<\/script>/g)];
  if (scripts.length !== 1) throw new Error('the page must hold one script to run, not ' + scripts.length);
  return "'sha256-" + crypto.createHash('sha256').update(scripts[0][1], 'utf8').digest('base64') + "'";
}

// The page's scripts, in the order they run.
const scriptFiles = ['core.js', 'site.js', 'midi.js', 'compare.js', 'edit.js', 'kept.js', 'pedals.js', 'history.js', 'shared.js', 'grid.js', 'results.js', 'opening.js', 'form.js', 'editing.js', 'keeping.js', 'saving.js', 'page.js', 'banks.js'];

// The page as one file (`form` 'file': the WebAssembly inside as base64), or
// as the site's index.html (`form` 'site': the WebAssembly beside it, and
// what a service worker and a web app manifest need, in the head and in its
// policy). The words are the same; a few say where the two differ.
function pageText(o, form) {
  const read = (file) => fs.readFileSync(path.join(o.page, file), 'utf8');
  const scripts = [fs.readFileSync(o.core, 'utf8'), ...scriptFiles.map(read)];
  const site = form === 'site';
  const wasm = site ? '' : fs.readFileSync(o.wasm).toString('base64');
  const siteHead = '<link rel="manifest" href="manifest.webmanifest">\n<link rel="icon" href="icon-192.png">\n' +
    '<meta name="theme-color" content="#0a4ea8">';
  // Replaced by functions: the texts may hold "$&" and the like.
  const page = read('kelvorn.html.in')
    .replace('@FORM@', () => form)
    .replace('<!--@SITE_HEAD@-->\n', () => (site ? siteHead + '\n' : ''))
    // The site's page fetches its WebAssembly, registers its service worker,
    // and has the browser read its manifest and the icons it names.
    .replace(" img-src data:;", () => (site ? " img-src data: 'self';" : ' img-src data:;'))
    .replace(' @SITE_POLICY@', () => (site ? "; connect-src 'self'; worker-src 'self'; manifest-src 'self'" : ''))
    .replace('/*@STYLE@*/', () => read('style.css'))
    .replace('<!--@LICENCES@-->', () => licenceSection(o))
    .replace('@WASM@', () => wasm)
    .replace('@EXAMPLE@', () => fs.readFileSync(o.example).toString('base64'))
    .replace('/*@SCRIPTS@*/', () => scriptText(scripts.join('\n;\n')))
    .replace(/@VERSION@/g, () => o.version);
  return page.replace('@SCRIPT_HASH@', () => scriptHash(page));
}

function main() {
  const o = options(process.argv.slice(2));
  fs.writeFileSync(o.out, pageText(o, 'file'));
}

module.exports = { options, pageText };

if (require.main === module) main();
