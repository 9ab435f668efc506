// A static web host for the tests of Kelvorn's site: serves the files of one
// folder on the loopback address, as any host serves site/ (a folder's
// address is its index.html), and says its port on its first line. Started
// and stopped by the test, by its process id.
//
// node static-server.js FOLDER [PORT]   (PORT 0 or none: any free port)
'use strict';

const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');

const [folder, port = '0'] = process.argv.slice(2);
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};

const server = http.createServer((request, response) => {
  const url = new URL(request.url, 'http://host');
  let name = decodeURIComponent(url.pathname).replace(/^\/+/, '');
  if (name === '' || name.endsWith('/')) name += 'index.html';
  const file = path.join(folder, name);
  if (request.method !== 'GET' || name.split('/').includes('..') || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, {
    'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    'Cache-Control': 'no-cache',
  });
  response.end(fs.readFileSync(file));
});
server.listen(Number(port), '127.0.0.1', () => {
  process.stdout.write('listening on ' + server.address().port + '\n');
});
