// A stand-in for Web MIDI, put into the page before it loads, that behaves as
// Chromium's does where the page meets it:
// - navigator.requestMIDIAccess({sysex: true}) asks and is answered: granted,
//   refused (NotAllowedError), allowed on a system with no MIDI
//   (InvalidStateError), or absent altogether (a browser without Web MIDI);
// - MIDIOutput.send() takes complete messages only, a SysEx message with its
//   F7 in the same call, and throws a TypeError for anything else, as
//   Chromium's message validator does;
// - an input delivers each complete message as one MIDIMessageEvent, and
//   holds back a SysEx message until its F7 comes (one that never ends is
//   never delivered).
// Behind the "USB MIDI Interface" ports is either an FCB1010 model, which
// records what reaches it and plays a dump back when told, or a loopback
// cable; optionally a weak interface sits on the way out: a 64-byte buffer
// that empties at 3125 bytes/s and drops what does not fit; or a lossy one,
// which loses 100 bytes in the middle of a SysEx message. The FCB1010 model
// may have MIDI merge on (it passes what reaches its MIDI IN on to its MIDI
// OUT), or answer each whole SysEx message it takes with an empty one (F0
// F7), as owners report of a dump it did not take.
//
// window.__standInConfig (set before this script): {
//   access: 'granted' | 'refused' | 'no-system' | 'absent', ports: true | false,
//   cable: 'device' | 'loopback', weak: bool, lossy: bool, merge: bool,
//   answer: bool, name: the interface's port name, timeScale: number }
// window.__standIn: what the test reads and does (device.received, play(),
// controlChanges() with sweeps).
(() => {
  'use strict';
  const config = Object.assign({ access: 'granted', ports: true, cable: 'device', weak: false, timeScale: 1 }, window.__standInConfig || {});
  const realSetTimeout = window.setTimeout.bind(window);
  const realSetInterval = window.setInterval.bind(window);
  const realClearInterval = window.clearInterval.bind(window);
  // The page's own waits and its clock, shortened for the test (its 60 s
  // timeout); the stand-in keeps real time for the wire.
  if (config.timeScale !== 1) {
    window.setTimeout = (fn, ms, ...rest) => realSetTimeout(fn, (ms || 0) * config.timeScale, ...rest);
    // The page's clock runs as fast as its waits.
    const realNow = performance.now.bind(performance);
    const origin = realNow();
    performance.now = () => origin + (realNow() - origin) / config.timeScale;
  }

  const standIn = (window.__standIn = { device: { received: [], messages: [] }, sends: [], refusedSends: [] });

  if (config.access === 'absent') {
    delete Navigator.prototype.requestMIDIAccess;
    delete navigator.requestMIDIAccess;
    return;
  }

  // How many data bytes follow each status byte, as the MIDI standard says.
  function dataBytes(status) {
    if (status < 0xf0) return [2, 2, 2, 2, 1, 1, 2][(status >> 4) - 8];
    return { 0xf1: 1, 0xf2: 2, 0xf3: 1, 0xf6: 0, 0xf8: 0, 0xfa: 0, 0xfb: 0, 0xfc: 0, 0xfe: 0, 0xff: 0 }[status];
  }

  // Chromium's check of what a page hands to send(): complete messages only.
  function validate(data) {
    let i = 0;
    while (i < data.length) {
      const status = data[i];
      if (status < 0x80) throw new TypeError("Failed to execute 'send' on 'MIDIOutput': Running status is not allowed at index " + i + ' (' + status + ').');
      if (status === 0xf7) throw new TypeError("Failed to execute 'send' on 'MIDIOutput': Unexpected end of system exclusive message at index " + i + ' (' + status + ').');
      if (status === 0xf0) {
        let j = i + 1;
        while (j < data.length && data[j] !== 0xf7) {
          if (data[j] >= 0x80 && data[j] < 0xf8) throw new TypeError("Failed to execute 'send' on 'MIDIOutput': Message is incomplete.");
          j++;
        }
        if (j >= data.length) throw new TypeError("Failed to execute 'send' on 'MIDIOutput': System exclusive message is not ended by end of system exclusive message.");
        i = j + 1;
        continue;
      }
      const n = dataBytes(status);
      if (n === undefined) throw new TypeError("Failed to execute 'send' on 'MIDIOutput': Reserved status is not allowed at index " + i + ' (' + status + ').');
      for (let k = 1; k <= n; k++) {
        if (i + k >= data.length || data[i + k] >= 0x80) throw new TypeError("Failed to execute 'send' on 'MIDIOutput': Message is incomplete.");
      }
      i += 1 + n;
    }
  }

  // Joins the bytes that reach an input into the messages Chromium delivers;
  // a channel message in running status is delivered with its status byte,
  // as Chromium's message queue does.
  function receiver(deliver) {
    let sysex = null;
    let running = null;
    return (bytes) => {
      for (const b of bytes) {
        if (b >= 0xf8) deliver([b]);
        else if (b === 0xf0) {
          sysex = [b];
          running = null;
        } else if (b === 0xf7) {
          if (sysex) deliver([...sysex, b]);
          sysex = null;
        } else if (b >= 0x80) {
          sysex = null;
          running = b < 0xf0 ? b : null;
          if (dataBytes(b) === 0) deliver([b]);
          else standIn.partial = [b];
        } else if (sysex) sysex.push(b);
        else if (!standIn.partial && running !== null) {
          standIn.partial = [running, b];
          if (standIn.partial.length === 1 + dataBytes(running)) {
            deliver(standIn.partial);
            standIn.partial = null;
          }
        } else if (standIn.partial) {
          standIn.partial.push(b);
          if (standIn.partial.length === 1 + dataBytes(standIn.partial[0])) {
            deliver(standIn.partial);
            standIn.partial = null;
          }
        }
      }
    };
  }

  // The weak interface: 64 bytes of buffer, emptied at 3125 bytes/s.
  function weakInterface(next) {
    const room = 64;
    const perTick = 3125 / 100;
    let buffer = [];
    let credit = 0;
    let timer = null;
    standIn.dropped = 0;
    return (bytes) => {
      for (const b of bytes) {
        if (buffer.length < room) buffer.push(b);
        else standIn.dropped++;
      }
      if (timer === null) {
        timer = realSetInterval(() => {
          credit += perTick;
          const n = Math.min(buffer.length, Math.floor(credit));
          credit -= n;
          if (n) next(buffer.splice(0, n));
          if (!buffer.length) {
            realClearInterval(timer);
            timer = null;
            credit = 0;
          }
        }, 10);
      }
    };
  }

  // An interface whose buffer overflowed for a moment: it loses bytes 1000
  // to 1099 of each SysEx message and passes the rest on, its F7 too.
  function lossyInterface(next) {
    let at = 0;
    return (bytes) => {
      const kept = [];
      for (const b of bytes) {
        if (b === 0xf0) at = 0;
        if (at < 1000 || at >= 1100) kept.push(b);
        at++;
      }
      next(kept);
    };
  }

  class Port extends EventTarget {
    constructor(id, name, type) {
      super();
      Object.assign(this, { id, name, type, manufacturer: 'Stand-in', version: '1.0', state: 'connected', connection: 'closed' });
    }
    open() {
      this.connection = 'open';
      return Promise.resolve(this);
    }
    close() {
      this.connection = 'closed';
      return Promise.resolve(this);
    }
  }

  class Input extends Port {
    constructor(id, name) {
      super(id, name, 'input');
      this._handler = null;
      this.take = receiver((message) => {
        const data = Uint8Array.from(message);
        const event = typeof MIDIMessageEvent === 'function' ? new MIDIMessageEvent('midimessage', { data }) : Object.assign(new Event('midimessage'), { data });
        this.dispatchEvent(event);
      });
    }
    get onmidimessage() {
      return this._handler;
    }
    // Setting the handler opens the port, as in Chromium.
    set onmidimessage(handler) {
      if (this._handler) this.removeEventListener('midimessage', this._handler);
      this._handler = handler;
      if (handler) {
        this.addEventListener('midimessage', handler);
        this.connection = 'open';
      }
    }
  }

  class Output extends Port {
    constructor(id, name, wire) {
      super(id, name, 'output');
      this.wire = wire;
    }
    send(data, timestamp) {
      const bytes = Array.from(data);
      try {
        validate(bytes);
      } catch (error) {
        standIn.refusedSends.push(bytes.length);
        throw error;
      }
      this.connection = 'open';
      standIn.sends.push(bytes.length);
      // The system passes the message on soon after, never within send();
      // one given a time (the page's clock) waits for it.
      const wait = timestamp ? (timestamp - performance.now()) * config.timeScale : 0;
      realSetTimeout(() => this.wire(bytes), Math.max(1, wait));
    }
    clear() {}
  }

  const interfaceName = config.name || 'USB MIDI Interface MIDI 1';
  const interfaceIn = new Input('in-usb', interfaceName);
  const throughIn = new Input('in-through', 'Midi Through Port-0');
  const toDevice = (bytes) => {
    standIn.device.received.push(...bytes);
    if (config.merge) interfaceIn.take(bytes);
    if (config.answer && bytes.includes(0xf7)) realSetTimeout(() => interfaceIn.take([0xf0, 0xf7]), 50);
  };
  let farEnd = config.cable === 'loopback' ? (bytes) => interfaceIn.take(bytes) : toDevice;
  if (config.weak) farEnd = weakInterface(farEnd);
  if (config.lossy) farEnd = lossyInterface(farEnd);
  const interfaceOut = new Output('out-usb', interfaceName, farEnd);
  const throughOut = new Output('out-through', 'Midi Through Port-0', (bytes) => throughIn.take(bytes));

  // The FCB1010 sends: what it sends reaches the interface's input.
  standIn.play = (bytes) => interfaceIn.take(bytes);
  // A pedal moved on the FCB1010: a control change on `channel` (1..16) to
  // `controller` for each of `values`, in running status as the device
  // sends them. Each sweep the stand-in knows by name:
  // 'full' (0 to 127 and back to 0), 'ends' (a pedal that needs
  // calibrating: only 0 and 127).
  standIn.sweeps = {
    full: [...Array(128).keys(), ...[...Array(127).keys()].reverse()],
    ends: [0, 127, 0, 127, 0],
  };
  standIn.controlChanges = (channel, controller, values) => {
    const bytes = [0xb0 | (channel - 1)];
    for (const value of values) bytes.push(controller, value);
    interfaceIn.take(bytes);
    return bytes;
  };

  const ports = config.ports;
  const access = {
    sysexEnabled: true,
    inputs: new Map(ports ? [[throughIn.id, throughIn], [interfaceIn.id, interfaceIn]] : []),
    outputs: new Map(ports ? [[throughOut.id, throughOut], [interfaceOut.id, interfaceOut]] : []),
    onstatechange: null,
  };

  Navigator.prototype.requestMIDIAccess = function requestMIDIAccess(options) {
    standIn.asked = (standIn.asked || 0) + 1;
    standIn.askedSysex = !!(options && options.sysex);
    if (config.access === 'refused') {
      return Promise.reject(new DOMException('Permission denied.', 'NotAllowedError'));
    }
    // Allowed, on a system without MIDI (a container with no ALSA
    // sequencer): Chromium's words for it.
    if (config.access === 'no-system') {
      return Promise.reject(new DOMException('Platform dependent initialization failed.', 'InvalidStateError'));
    }
    return Promise.resolve(access);
  };
})();
