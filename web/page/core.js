// The console programs and the core, compiled to WebAssembly, as the page
// (and the tests, under node) call them. Each run gets a fresh folder in
// the in-memory file system holding the user's files under their own
// names; the program runs there as in a console whose standard input has
// ended, its standard output taken byte by byte, and every file it leaves
// in the folder is handed back.
(function (root) {
  'use strict';

  const programNumbers = { kelvorn: 0, 'kelvorn-decode': 1, 'kelvorn-overview': 2 };
  const encoder = new TextEncoder();
  const decoder = new TextDecoder('utf-8');

  // `createModule`: the factory emscripten built; `wasmBinary`: its
  // WebAssembly, as bytes.
  async function openCore(createModule, wasmBinary) {
    let output = [];
    const Module = await createModule({
      wasmBinary,
      stdin: () => null,
      // The file system hands each byte over as a signed char.
      stdout: (byte) => output.push(byte & 0xff),
      stderr: (byte) => output.push(byte & 0xff),
      print: () => {},
      printErr: () => {},
    });
    const FS = Module.FS;
    let runs = 0;

    function removeTree(path) {
      for (const name of FS.readdir(path)) {
        if (name === '.' || name === '..') continue;
        const full = path + '/' + name;
        if (FS.isDir(FS.stat(full).mode)) removeTree(full);
        else FS.unlink(full);
      }
      FS.rmdir(path);
    }

    // Runs `body` in a fresh folder that holds `files` ({name: bytes}), and
    // removes the folder afterwards, whatever happens.
    function inFolder(files, body) {
      const folder = '/run' + ++runs;
      FS.mkdir(folder);
      FS.chdir(folder);
      try {
        for (const [name, bytes] of Object.entries(files)) {
          const slash = name.lastIndexOf('/');
          if (slash > 0 && !FS.analyzePath(name.slice(0, slash)).exists) FS.mkdir(name.slice(0, slash));
          FS.writeFile(name, bytes);
        }
        return body(folder);
      } finally {
        FS.chdir('/');
        removeTree(folder);
      }
    }

    function withBytes(bytes, body) {
      const pointer = Module._malloc(Math.max(bytes.length, 1));
      try {
        Module.HEAPU8.set(bytes, pointer);
        return body(pointer);
      } finally {
        Module._free(pointer);
      }
    }

    function withString(text, body) {
      const bytes = encoder.encode(text + '\0');
      return withBytes(bytes, body);
    }

    function answer(pointer) {
      return pointer ? JSON.parse(Module.UTF8ToString(pointer)) : null;
    }

    // Runs `program` with `args` on `files`: its exit status, its console
    // text (bytes) and every file in its folder afterwards ({name: bytes}).
    function run(program, args, files) {
      return inFolder(files, (folder) => {
        const packed = args.map((arg) => encoder.encode(arg + '\0'));
        const all = new Uint8Array(packed.reduce((n, a) => n + a.length, 0));
        let at = 0;
        for (const a of packed) {
          all.set(a, at);
          at += a.length;
        }
        output = [];
        const status = withBytes(all, (pointer) =>
          Module._kelvorn_web_run(programNumbers[program], pointer, args.length)
        );
        const console = Uint8Array.from(output);
        output = [];
        const written = {};
        for (const name of FS.readdir(folder)) {
          if (name === '.' || name === '..') continue;
          if (FS.isFile(FS.stat(name).mode)) written[name] = FS.readFile(name);
        }
        return { status, console, files: written };
      });
    }

    // Whether the programs read the file as a dump rather than a sheet.
    function holdsADump(name, bytes) {
      return inFolder({ [name]: bytes }, () =>
        withString(name, (path) => Module._kelvorn_web_holds_a_dump(path) === 1)
      );
    }

    // A sheet as the page shows it (web/bindings.cpp); null when unreadable.
    function sheet(name, bytes) {
      return inFolder({ [name]: bytes }, () =>
        withString(name, (path) => answer(Module._kelvorn_web_sheet(path)))
      );
    }

    // A dump (or a librarian's file) as the page shows it.
    function dump(name, bytes) {
      return inFolder({ [name]: bytes }, () =>
        withString(name, (path) => answer(Module._kelvorn_web_dump(path)))
      );
    }

    // What kelvorn-midi --verify says of the device's dump against the file;
    // `afterSend` as --verify judges a cut after a send, else as the
    // comparison before one.
    function verify(name, fileBytes, deviceBytes, afterSend = false) {
      const files = { expected: fileBytes, actual: deviceBytes };
      return inFolder(files, () =>
        withString('expected', (expected) =>
          withString('actual', (actual) =>
            withString(name, (shown) => answer(Module._kelvorn_web_verify(expected, actual, shown, afterSend ? 1 : 0)))
          )
        )
      );
    }

    const midi = {
      // Waiting for the device's dump as kelvorn-midi waits, on the page's
      // clock (milliseconds): start() gives the line that says so; take()
      // the dump that arriving bytes complete and the lines of messages
      // passed over; tick() whether the wait is over, and why.
      receive: {
        start: (port, nothing, now) =>
          withString(port, (p) => withString(nothing, (n) => answer(Module._kelvorn_web_receive_start(p, n, now)))),
        take: (bytes, now) => withBytes(bytes, (p) => answer(Module._kelvorn_web_receive_take(p, bytes.length, now))),
        tick: (now, stopped = false) => answer(Module._kelvorn_web_receive_tick(now, stopped ? 1 : 0)),
      },
      nothingCameBack: (input) => withString(input, (p) => answer(Module._kelvorn_web_loopback_nothing(p)).line),
      loopbackMessage() {
        const room = 4096;
        const pointer = Module._malloc(room);
        try {
          const size = Module._kelvorn_web_loopback_message(pointer, room);
          return Module.HEAPU8.slice(pointer, pointer + size);
        } finally {
          Module._free(pointer);
        }
      },
      judgeLoopback: (received) =>
        withBytes(received, (p) => answer(Module._kelvorn_web_loopback_judge(p, received.length))),
      // Listening while a dump goes out, as kelvorn-midi --send listens
      // (web/send_bindings.cpp): start() {line, listen_ms}, take() {echoed},
      // end() {echo, lines}.
      sendListen: {
        start: (bytes, port) =>
          withBytes(bytes, (p) => withString(port, (s) => answer(Module._kelvorn_web_send_listen_start(p, bytes.length, s)))),
        take: (bytes) => withBytes(bytes, (p) => answer(Module._kelvorn_web_send_listen_take(p, bytes.length))),
        end: (port) => withString(port, (p) => answer(Module._kelvorn_web_send_listen_end(p))),
      },
      // Watching the pedals as kelvorn-midi --monitor watches (web/
      // monitor_bindings.cpp), on the page's clock: each call hands back
      // {lines, live, controllers}; start() with the sheet ({name, bytes})
      // whose channels it uses, or null.
      monitor: {
        start: (port, sheet, now) =>
          inFolder(sheet ? { [sheet.name]: sheet.bytes } : {}, () =>
            withString(port, (p) =>
              withString(sheet ? sheet.name : '', (s) => answer(Module._kelvorn_web_monitor_start(p, s, s, now)))
            )
          ),
        take: (bytes, now) => withBytes(bytes, (p) => answer(Module._kelvorn_web_monitor_take(p, bytes.length, now))),
        rested: (now) => answer(Module._kelvorn_web_monitor_rested(now)),
        stop: () => answer(Module._kelvorn_web_monitor_stop()),
      },
    };

    // The page's editor: the sheet's layout, a sheet's cells, the cell
    // rewrite, a preset's line for the clipboard, pasted lines, and a new
    // sheet, all the core's (web/edit_json.h, sheet/cell_edit.h).
    const hex = (text) => Array.from(encoder.encode(text), (b) => b.toString(16).padStart(2, '0')).join('');
    const edit = {
      layout: () => answer(Module._kelvorn_web_edit_layout()),
      cells: (name, bytes) =>
        inFolder({ [name]: bytes }, () => withString(name, (p) => answer(Module._kelvorn_web_sheet_cells(p)))),
      // The sheet's bytes with `edits` ([{row, column, text}]): {done,
      // bytes} or {done: false, refusal, row, column}.
      rewrite(name, bytes, edits) {
        const lines = edits.map((e) => `${e.row}\t${e.column}\t${hex(e.text)}\n`).join('');
        return inFolder({ [name]: bytes }, () =>
          withString(name, (p) => withString(lines, (l) => withString(name + '~', (o) => {
            const result = answer(Module._kelvorn_web_rewrite(p, l, o));
            if (result.done) result.bytes = FS.readFile(name + '~');
            return result;
          })))
        );
      },
      refusal: (row, column, text, divider) =>
        withString(hex(text), (t) => answer(Module._kelvorn_web_cell_refusal(row, column, t, divider.charCodeAt(0))).refusal),
      presetLine: (texts, bank, preset) =>
        withString(texts.map(hex).join('\n'), (c) => answer(Module._kelvorn_web_preset_line(c, bank, preset)).line),
      pasted: (text) => withString(text, (t) => answer(Module._kelvorn_web_pasted_lines(t))),
      // What a preset sends when its switch is pressed: {refusal, messages}.
      presetMessages: (name, bytes, bank, preset) =>
        inFolder({ [name]: bytes }, () => withString(name, (p) => answer(Module._kelvorn_web_preset_messages(p, bank, preset)))),
      newSheet: () => inFolder({}, () => withString('new.csv', (o) => (Module._kelvorn_web_new_sheet(o) ? FS.readFile('new.csv') : null))),
    };

    // How much of a file the programs read, the size of a dump, and the
    // waits of kelvorn-midi: the core's own numbers.
    const facts = answer(Module._kelvorn_web_facts());

    // The programs' line for a file too large to be read, said from its size.
    const tooLarge = (name) => withString(name, (p) => answer(Module._kelvorn_web_too_large(p)).text);

    // The page's words that restate the programs' facts (web/page_words.h):
    // the grid's and the global values' captions, the program numbers, the
    // FCB1010's modes for a transfer, the device's own settings before Send.
    const words = answer(Module._kelvorn_web_words());

    return { run, holdsADump, sheet, dump, verify, midi, edit, facts, words, tooLarge, text: (bytes) => decoder.decode(bytes) };
  }

  const api = { openCore };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.KelvornCore = api;
})(typeof self !== 'undefined' ? self : this);
