// Watching the pedals: what the FCB1010 sends on the input chosen in the
// MIDI section, said as kelvorn-midi --monitor says it, by the same code
// (midi/monitor.h through the binding): each message's line, a bar for
// each controller, each sweep's verdict once the pedal is left alone, and
// the summary when the watch stops. With a sheet open in the page, its
// global channels are the ones expected.
(function (root) {
  'use strict';

  const now = () => performance.now();

  // `midi`: the MIDI section's panel (its chosen input, and the one action
  // under way); `sheet()`: the sheet open in the page ({name, bytes}) or null.
  function panel({ core, midi, sheet, element, byId }) {
    const monitor = core.midi.monitor;
    let watching = null; // the watch under way: {run}

    const log = (lines) => {
      if (lines.length) byId('pedals-log').append(lines.join('\n') + '\n');
    };

    // One bar a controller: its name and the monitor's bar, and the range
    // from its lowest to its highest value drawn beneath.
    function draw(state) {
      if (state.live !== undefined) byId('pedals-live').textContent = state.live;
      if (!state.controllers) return;
      const items = state.controllers.map((c) => {
        const range = element('span', { class: 'pedal-range' });
        range.style.left = (c.lowest / 128) * 100 + '%';
        range.style.width = ((c.highest - c.lowest + 1) / 128) * 100 + '%';
        return element('li', { class: 'pedal' },
          element('span', { class: 'pedal-name', text: c.name }),
          element('span', { class: 'pedal-bar-text', text: c.bar }),
          element('span', { class: 'pedal-bar', 'aria-hidden': 'true' }, range));
      });
      byId('pedals-bars').replaceChildren(...items);
    }

    function enable() {
      const input = midi.input();
      byId('pedals-watch').disabled = !input || midi.busy();
      byId('pedals-stop').disabled = !watching;
      byId('pedals-port').textContent = input
        ? 'Watch uses ' + "'" + input.name + "'" + ', the MIDI input chosen above.'
        : 'Watch uses the MIDI input chosen above: Connect there first.';
    }

    // Watches until Stop (or Stop waiting above): each message as it comes,
    // the swept controllers on the same timer as kelvorn-midi's waits.
    function watch(run) {
      return new Promise((resolve) => {
        const input = midi.input();
        const shown = sheet();
        byId('pedals-log').textContent = '';
        const begun = monitor.start(input.name, shown, now());
        log(begun.lines);
        draw(begun);
        const timer = setInterval(() => {
          const state = monitor.rested(now());
          log(state.lines);
          draw(state);
        }, core.facts.poll_interval_ms);
        input.onmidimessage = (event) => {
          const state = monitor.take(event.data, now());
          log(state.lines);
          draw(state);
        };
        run.onCancel = () => {
          clearInterval(timer);
          input.onmidimessage = null;
          run.onCancel = () => {};
          const ended = monitor.stop();
          log(ended.lines);
          watching = null;
          resolve();
        };
        watching = { run };
        enable();
      });
    }

    byId('pedals-watch').addEventListener('click', () => midi.exclusive(watch));
    byId('pedals-stop').addEventListener('click', () => {
      if (!watching) return;
      watching.run.cancelled = true;
      watching.run.onCancel();
    });
    midi.follow(enable);
    return {};
  }

  root.KelvornPedals = { panel };
})(typeof self !== 'undefined' ? self : this);
