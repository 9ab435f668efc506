// The FCB1010 through Web MIDI: the ports, and receiving, sending,
// verifying and the loopback test. A browser sends a SysEx message only
// whole, so the dump goes out in one piece; what arrives is judged by the
// same code as kelvorn-midi's (the SysEx assembler, the decoder's refusal,
// --verify's comparison, the loopback test's judgement).
(function (root) {
  'use strict';

  const dumpSize = 2352;
  const waitSeconds = 60; // kelvorn-midi's default --timeout
  const loopbackFirstByteWait = 2000; // as kelvorn-midi's loopback test waits
  const loopbackQuiet = 500;
  const sendMode = 'press SYSEX SEND on the FCB1010 (switch it on holding DOWN, then CONFIG, then switch 6)';
  const sendAgain = 'press SYSEX SEND on the FCB1010';
  const stored = { output: 'kelvorn.midi.output', input: 'kelvorn.midi.input' };

  function quoted(text) {
    return "'" + text + "'";
  }

  function remembered(key) {
    try {
      return localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }

  function remember(key, value) {
    try {
      localStorage.setItem(key, value);
    } catch (e) {
      // A browser that keeps nothing for pages opened from disk: chosen again next time.
    }
  }

  function panel({ core, dump, open, element, byId }) {
    let access = null;
    let savedUrl = null; // the received dump's, kept until the next one
    let busy = null; // the action under way: {cancel()}

    const status = (text, good) => {
      const node = byId('midi-status');
      node.textContent = text;
      node.className = 'status ' + (good ? 'good' : 'bad');
    };
    const log = (line) => {
      byId('midi-log').append(line + '\n');
    };

    const port = (kind) => {
      const select = byId('midi-' + kind);
      const map = kind === 'output' ? access.outputs : access.inputs;
      return select.value ? map.get(select.value) : undefined;
    };

    function fill(kind, ports) {
      const select = byId('midi-' + kind);
      const wanted = select.value ? select.selectedOptions[0].textContent : remembered(stored[kind]);
      select.replaceChildren();
      for (const p of ports) select.append(element('option', { value: p.id, text: p.name }));
      const again = ports.find((p) => p.name === wanted);
      if (again) select.value = again.id;
    }

    function listPorts() {
      const outputs = [...access.outputs.values()];
      const inputs = [...access.inputs.values()];
      fill('output', outputs);
      fill('input', inputs);
      byId('midi-ports').hidden = false;
      if (!outputs.length && !inputs.length) {
        status('The browser sees no MIDI ports: connect the MIDI interface (the lists fill when it appears).', false);
      } else {
        status('Connected: ' + outputs.length + ' MIDI output' + (outputs.length === 1 ? '' : 's') + ', ' + inputs.length + ' MIDI input' + (inputs.length === 1 ? '' : 's') + '.', true);
      }
      enable();
    }

    function showDump() {
      const current = dump();
      byId('midi-dump').textContent = current
        ? 'Send and Verify use ' + quoted(current.name) + ', the dump of what is open above.'
        : 'Send and Verify need a dump: open a sheet that converts, or a dump, above.';
    }

    function enable() {
      showDump();
      const hasOut = !!(access && port('output'));
      const hasIn = !!(access && port('input'));
      const idle = !busy;
      byId('midi-receive').disabled = !(idle && hasIn);
      byId('midi-send').disabled = !(idle && hasOut && dump());
      byId('midi-verify').disabled = !(idle && hasIn && dump());
      byId('midi-loopback').disabled = !(idle && hasOut && hasIn);
      byId('midi-cancel').hidden = !busy;
    }

    async function connect() {
      if (!navigator.requestMIDIAccess) {
        status('This browser has no Web MIDI: open the page in Chrome, Edge or Opera (Firefox with its Web MIDI site permission), or use kelvorn-midi.', false);
        return;
      }
      try {
        access = await navigator.requestMIDIAccess({ sysex: true });
      } catch (error) {
        access = null;
        byId('midi-ports').hidden = true;
        status('The browser refused the page access to MIDI devices (' + (error && error.name ? error.name : error) + (error && error.message ? ': ' + error.message : '') + '): allow MIDI devices for this page in the browser\'s site settings, then Connect again.', false);
        return;
      }
      access.onstatechange = listPorts;
      listPorts();
    }

    // Runs `action` as the one action under way; Stop waiting ends it.
    async function exclusive(action) {
      if (busy) return;
      const run = { cancelled: false, onCancel: () => {} };
      busy = { cancel: () => { run.cancelled = true; run.onCancel(); } };
      enable();
      try {
        await action(run);
      } catch (error) {
        log(String(error && error.message ? error.message : error));
      } finally {
        busy = null;
        enable();
      }
    }

    // Listens on the input until a preset dump arrives, the time is up or
    // the user stops: the dump's bytes, or null after a line that says why.
    function waitForDump(run, input, nothing) {
      return new Promise((resolve) => {
        core.midi.reset();
        log('Waiting up to ' + waitSeconds + ' s for the dump on ' + quoted(input.name) + ': ' + sendMode + '.');
        const finish = (bytes, line) => {
          clearTimeout(timer);
          input.onmidimessage = null;
          if (line) log(line);
          resolve(bytes);
        };
        const timer = setTimeout(() => {
          const pending = core.midi.feed(new Uint8Array(0)).pending;
          finish(null, pending > 0
            ? 'A SysEx message began on ' + quoted(input.name) + ' but ' + pending + ' bytes on it had not ended within ' + waitSeconds + ' s; ' + nothing + ': check the connection and send the dump again.'
            : 'No preset dump arrived on ' + quoted(input.name) + ' within ' + waitSeconds + ' s; ' + nothing + ': ' + sendAgain + ' while the page waits.');
        }, waitSeconds * 1000);
        run.onCancel = () => finish(null, 'Stopped waiting; ' + nothing + '.');
        input.onmidimessage = (event) => {
          const answer = core.midi.feed(event.data);
          for (const e of answer.events) {
            if (e.dump) return finish(Uint8Array.from(e.dump), null);
            if (e.passed_over) log(e.passed_over + '. Still waiting: ' + sendAgain + '.');
          }
        };
      });
    }

    // Saves the received dump at once, and keeps the link to save it again
    // and a way to open it in the page.
    function download(name, bytes) {
      if (savedUrl) URL.revokeObjectURL(savedUrl);
      savedUrl = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      const link = element('a', { class: 'button primary', href: savedUrl, download: name, text: 'Save ' + name });
      const show = element('button', { type: 'button', text: 'Open ' + name + ' in the page' });
      show.addEventListener('click', () => open(name, bytes));
      byId('midi-saved').replaceChildren(link, show);
      link.click();
    }

    async function receive(run) {
      const input = port('input');
      const bytes = await waitForDump(run, input, 'nothing saved');
      if (!bytes) return;
      log('Received the FCB1010\'s dump (' + bytes.length + ' bytes): saved as device.syx.');
      download('device.syx', bytes);
    }

    function sendWhole(output, bytes) {
      try {
        output.send(bytes);
        return true;
      } catch (error) {
        log('The browser refused to send to ' + quoted(output.name) + ': ' + (error && error.message ? error.message : error) + '; nothing sent.');
        return false;
      }
    }

    async function send() {
      const output = port('output');
      const current = dump();
      log('Sending ' + quoted(current.name) + ' to ' + quoted(output.name) + ' whole, ' + current.bytes.length + ' bytes in one message.');
      if (!sendWhole(output, current.bytes)) return;
      log('Sent ' + current.bytes.length + ' bytes to ' + quoted(output.name) + '; check what the FCB1010 holds with Verify. If it did not take the dump, try the Loopback test, or send it with kelvorn-midi, which sends it in paced blocks.');
    }

    async function verify(run) {
      const input = port('input');
      const current = dump();
      const bytes = await waitForDump(run, input, 'nothing compared');
      if (!bytes) return;
      const report = core.verify(current.name, current.bytes, bytes);
      for (const line of report.lines) log(line);
      if (report.failure) log(report.failure);
    }

    // What came back of the message, until its F7, a quiet spell once bytes
    // have come, or nothing at all for a while.
    function gatherEcho(run, input) {
      return new Promise((resolve) => {
        const echo = [];
        let timer = null;
        const finish = () => {
          clearTimeout(timer);
          input.onmidimessage = null;
          resolve(Uint8Array.from(echo));
        };
        const wait = (ms) => {
          clearTimeout(timer);
          timer = setTimeout(finish, ms);
        };
        run.onCancel = finish;
        input.onmidimessage = (event) => {
          echo.push(...event.data);
          if (event.data.includes(0xf7)) return finish();
          wait(loopbackQuiet);
        };
        wait(loopbackFirstByteWait);
      });
    }

    async function loopback(run) {
      const output = port('output');
      const input = port('input');
      const message = core.midi.loopbackMessage();
      log('Testing ' + quoted(output.name) + ' to ' + quoted(input.name) + ', the interface\'s MIDI OUT cabled to its MIDI IN with no device on it: a ' + dumpSize + '-byte SysEx message that no device acts on, sent whole.');
      const echo = gatherEcho(run, input);
      if (!sendWhole(output, message)) {
        run.onCancel();
        return;
      }
      const result = core.midi.judgeLoopback(await echo);
      if (run.cancelled) {
        log('Stopped; the loopback test found nothing out.');
        return;
      }
      log('Sent whole: ' + result.words + '.');
      if (result.whole) {
        log('It came back whole: the interface takes a dump sent whole, and Send can be used.');
      } else if (result.nothing) {
        log('Nothing came back within ' + loopbackFirstByteWait / 1000 + ' s. Cable the interface\'s MIDI OUT to its own MIDI IN, with no device between, and test again. If it is cabled so, the interface lost the message sent whole: send the dump with kelvorn-midi, which sends it in paced blocks (kelvorn-midi --loopback-test finds the setting).');
      } else {
        log('It did not come back whole: the interface loses SysEx sent whole and may lose the dump too. Send the dump with kelvorn-midi, which sends it in paced blocks (kelvorn-midi --loopback-test finds the setting).');
      }
    }

    byId('midi-connect').addEventListener('click', connect);
    for (const kind of ['output', 'input']) {
      byId('midi-' + kind).addEventListener('change', () => {
        const select = byId('midi-' + kind);
        if (select.value) remember(stored[kind], select.selectedOptions[0].textContent);
        enable();
      });
    }
    byId('midi-receive').addEventListener('click', () => exclusive(receive));
    byId('midi-send').addEventListener('click', () => exclusive(send));
    byId('midi-verify').addEventListener('click', () => exclusive(verify));
    byId('midi-loopback').addEventListener('click', () => exclusive(loopback));
    byId('midi-cancel').addEventListener('click', () => busy && busy.cancel());

    return { dumpChanged: () => enable() };
  }

  root.KelvornMidi = { panel };
})(typeof self !== 'undefined' ? self : this);
