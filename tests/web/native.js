// The native programs run as the page runs them: in a fresh folder holding
// the given files, standard input at its end; their exit status, console
// text and every file in the folder afterwards.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

function nativeRun(build, program, args, files) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvorn-native-'));
  try {
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(folder, name), bytes);
    const run = spawnSync(path.join(build, program), args, { cwd: folder, input: '', timeout: 60000 });
    const written = {};
    for (const name of fs.readdirSync(folder)) written[name] = new Uint8Array(fs.readFileSync(path.join(folder, name)));
    return { status: run.status, console: new Uint8Array(run.stdout), files: written };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

module.exports = { nativeRun };
