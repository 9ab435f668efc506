// The FCB1010 through Web MIDI: the ports, and receiving, sending,
// verifying and the loopback test. A browser sends a SysEx message only
// whole, so the dump goes out in one piece; what arrives is waited for,
// judged and worded by the same code as kelvorn-midi's (the wait for the
// dump with its timeouts and lines, the decoder's refusal, --verify's
// comparison, the loopback test's judgement), and the loopback test's
// verdict is kept for each interface in the browser's storage.
(function (root) {
  'use strict';

  const stored = { output: 'kelvorn.midi.output', input: 'kelvorn.midi.input', verdicts: 'kelvorn.midi.loopback' };
  // The page's clock, in milliseconds, for the waits.
  const now = () => performance.now();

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

  // The loopback test's verdicts, by output port name:
  // {whole, received, words, input, date}.
  function verdicts() {
    try {
      const kept = JSON.parse(remembered(stored.verdicts) || '{}');
      return kept && typeof kept === 'object' ? kept : {};
    } catch (e) {
      return {}; // damaged: as if none were kept
    }
  }

  function keepVerdict(output, verdict) {
    const all = verdicts();
    all[output] = verdict;
    remember(stored.verdicts, JSON.stringify(all));
  }

  function panel({ core, dump, open, element, byId, history = { keep: () => {}, beforeSend: () => {} } }) {
    const facts = core.facts;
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
        ? 'Send, Compare with the device and Verify use ' + quoted(current.name) + ', the dump of what is open above.'
        : 'Send, Compare with the device and Verify need a dump: open a sheet that converts, or a dump, above.';
    }

    // Before Send: whether the loopback test found that this interface
    // takes a whole dump, when this browser ran it.
    function showVerdict() {
      const node = byId('midi-verdict');
      const output = access && port('output');
      if (!output) {
        node.textContent = '';
        return;
      }
      const verdict = verdicts()[output.name];
      if (!verdict) {
        node.textContent = 'The Loopback test has not tried ' + quoted(output.name) + ' in this browser: it tells whether this interface takes a dump sent whole.';
        node.className = 'status';
      } else if (verdict.whole) {
        node.textContent = 'The Loopback test on ' + verdict.date + ' found that ' + quoted(output.name) + ' takes a dump sent whole: the message came back whole.';
        node.className = 'status good';
      } else {
        node.textContent = 'The Loopback test on ' + verdict.date + ' found that ' + quoted(output.name) + ' loses SysEx sent whole (' + verdict.words + '): a dump sent from this page may not arrive whole. Send it with kelvorn-midi, which sends it in paced blocks.';
        node.className = 'status bad';
      }
    }

    // Others that use the chosen input (the pedals' watch, the comparison),
    // told of each change; and those told when a dump has gone out.
    const followers = [];
    const sentFollowers = [];

    function enable() {
      for (const follow of followers) follow();
      showDump();
      showVerdict();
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
        const reason = (error && error.name ? error.name : error) + (error && error.message ? ': ' + error.message : '');
        if (error && (error.name === 'NotAllowedError' || error.name === 'SecurityError')) {
          status('The browser refused the page access to MIDI devices (' + reason + '): allow MIDI devices for this page in the browser\'s site settings, then Connect again.', false);
        } else {
          // Access was given, but the system under the browser has no MIDI
          // (Chromium: "Platform dependent initialization failed.").
          status('The browser has no MIDI system to offer the page (' + reason + '): check that the computer\'s MIDI system runs (on Linux, the ALSA sequencer: the snd-seq module loaded, /dev/snd/seq there), that the MIDI interface is plugged in, and that no other program holds it; then restart the browser and Connect again, or use kelvorn-midi.', false);
        }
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
    // the user stops, as kelvorn-midi waits: the dump's bytes, or null after
    // the line that says why (kept as `run.line` too).
    function waitForDump(run, input, nothing) {
      return new Promise((resolve) => {
        const receive = core.midi.receive;
        log(receive.start(input.name, nothing, now()).line);
        let timer = null;
        const finish = (bytes, line) => {
          clearTimeout(timer);
          input.onmidimessage = null;
          run.onCancel = () => {};
          if (line) log(line);
          run.line = line;
          resolve(bytes);
        };
        const tick = () => {
          const state = receive.tick(now());
          if (state.over) finish(null, state.line);
          else timer = setTimeout(tick, facts.poll_interval_ms);
        };
        run.onCancel = () => finish(null, receive.tick(now(), true).line);
        input.onmidimessage = (event) => {
          const answer = receive.take(event.data, now());
          for (const line of answer.lines) log(line);
          if (answer.dump) {
            const bytes = Uint8Array.from(answer.dump);
            history.keep(bytes, log);
            finish(bytes, null);
          }
        };
        timer = setTimeout(tick, facts.poll_interval_ms);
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

    // Listens on the chosen input while the dump goes out and for the
    // device's answer after it, until the time is up, the dump comes back
    // or the user stops: the core's words for what came.
    function listenAfterSend(run, input, ms) {
      return new Promise((resolve) => {
        const listen = core.midi.sendListen;
        let timer = null;
        const finish = () => {
          clearTimeout(timer);
          if (input) input.onmidimessage = null;
          run.onCancel = () => {};
          resolve(listen.end(input ? input.name : ''));
        };
        run.onCancel = finish;
        if (input) {
          input.onmidimessage = (event) => {
            if (listen.take(event.data).echoed) finish();
          };
        }
        timer = setTimeout(finish, ms);
      });
    }

    async function send(run) {
      const output = port('output');
      const input = port('input');
      const current = dump();
      history.beforeSend(log);
      const listening = core.midi.sendListen.start(current.bytes, output.name);
      if (listening.line) log(listening.line);
      log('Sending ' + quoted(current.name) + ' to ' + quoted(output.name) + ' whole, ' + current.bytes.length + ' bytes in one message.');
      const heard = listenAfterSend(run, input, listening.listen_ms);
      if (!sendWhole(output, current.bytes)) {
        run.onCancel();
        return;
      }
      for (const told of sentFollowers) told();
      const after = await heard;
      if (after.echo) {
        log(after.echo);
        return;
      }
      log('Sent ' + current.bytes.length + ' bytes to ' + quoted(output.name) + '; check what the FCB1010 holds with Verify. If it did not take the dump, try the Loopback test, or send it with kelvorn-midi, which sends it in paced blocks.');
      for (const line of after.lines) log(line);
    }

    async function verify(run) {
      const input = port('input');
      const current = dump();
      const bytes = await waitForDump(run, input, 'nothing compared');
      if (!bytes) return;
      const report = core.verify(current.name, current.bytes, bytes, true);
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
          wait(facts.loopback_quiet_ms);
        };
        wait(facts.loopback_first_byte_wait_ms);
      });
    }

    async function loopback(run) {
      const output = port('output');
      const input = port('input');
      const message = core.midi.loopbackMessage();
      log('Testing ' + quoted(output.name) + ' to ' + quoted(input.name) + ', the interface\'s MIDI OUT cabled to its MIDI IN with no device on it: a ' + message.length + '-byte SysEx message that no device acts on, sent whole.');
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
      if (result.nothing) {
        // No cable, or an interface that lost all of it: nothing is known.
        log(core.midi.nothingCameBack(input.name) + ' If it is cabled so, the interface lost the message sent whole: send the dump with kelvorn-midi, which sends it in paced blocks (kelvorn-midi --loopback-test finds the setting).');
        return;
      }
      keepVerdict(output.name, { whole: result.whole, received: result.received, words: result.words, input: input.name, date: new Date().toISOString().slice(0, 10) });
      if (result.whole) {
        log('It came back whole: the interface takes a dump sent whole, and Send can be used.');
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

    // A preset's messages (the core's), sent from this page to the MIDI
    // output: what the FCB1010 would send when its switch is pressed. A
    // note off goes half a second after its note on. The line that says
    // what was done.
    function tryPreset(messages, words) {
      const output = access && port('output');
      if (!output) return 'Connect first (MIDI, below) and choose the MIDI output to your rig: the page sends ' + words + '\'s messages there.';
      const hex = (m) => m.map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
      log('Trying ' + words + ' on ' + quoted(output.name) + ', sent by this page: ' + (messages.length ? messages.map(hex).join(', ') : 'nothing, every message of it is off') + '.');
      const later = performance.now() + 500;
      for (const message of messages) {
        try {
          if ((message[0] & 0xf0) === 0x80) output.send(message, later);
          else output.send(message);
        } catch (error) {
          return 'The browser refused to send to ' + quoted(output.name) + ': ' + (error && error.message ? error.message : error) + '.';
        }
      }
      return 'Sent ' + words + '\'s ' + messages.length + ' message' + (messages.length === 1 ? '' : 's') + ' to ' + quoted(output.name) + ': sent by this page, as the FCB1010 sends them when the switch is pressed; nothing was written to the device.';
    }

    return {
      dumpChanged: () => enable(),
      tryPreset,
      // The input chosen above, the action under way, and running another
      // as the one action under way: for the pedals' watch.
      input: () => (access ? port('input') : undefined),
      busy: () => !!busy,
      exclusive,
      follow: (f) => {
        followers.push(f);
        f();
      },
      // For comparing with the device: its dump waited for on the chosen
      // input as Receive and Verify wait, a line in the MIDI messages, and
      // being told when a dump has gone out.
      waitForDump: (run, nothing) => waitForDump(run, port('input'), nothing),
      log,
      whenSent: (f) => sentFollowers.push(f),
    };
  }

  root.KelvornMidi = { panel };
})(typeof self !== 'undefined' ? self : this);
