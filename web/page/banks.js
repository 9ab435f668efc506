// On a phone (600 px wide or less) the 100 presets show one bank at a time,
// laid out as the device has its switches: 6 to 10 above, 1 to 5 below
// (style.css). This part keeps track of the bank shown, gives the buttons
// that go to another bank, and follows the keyboard and the focus: the
// arrow keys that lead to a box of another bank show that bank first. On a
// wider screen the classes it sets change nothing.
(function (root) {
  'use strict';

  const narrow = window.matchMedia('(max-width: 600px)');
  const regionName = 'The 100 presets';
  let shown = 0;

  const region = () => document.querySelector(`#table-area [role=region][aria-label="${regionName}"]`);

  // The bank of each of the table's rows: a bank's row says it in its
  // heading; the open preset's form belongs to the bank above it.
  function rowsByBank(table) {
    const rows = [];
    let bank = 0;
    for (const row of table.tBodies[0] ? table.tBodies[0].rows : []) {
      const heading = row.querySelector('th.bank[scope=row]');
      if (heading) bank = Number(heading.textContent);
      rows.push({ row, bank });
    }
    return rows;
  }

  function button(text, id, action) {
    const made = document.createElement('button');
    made.type = 'button';
    made.id = id;
    made.textContent = text;
    made.addEventListener('click', action);
    return made;
  }

  // The buttons and the bank's number, above the bank, made once for each
  // table the page draws.
  function navigator(place) {
    let nav = place.querySelector('.bank-nav');
    if (nav) return nav;
    const now = document.createElement('p');
    now.className = 'bank-now';
    now.setAttribute('aria-live', 'polite');
    nav = document.createElement('div');
    nav.className = 'bank-nav';
    nav.append(
      button('Previous bank', 'bank-previous', () => showBank(shown - 1)),
      now,
      button('Next bank', 'bank-next', () => showBank(shown + 1)));
    const hint = document.createElement('p');
    hint.className = 'hint bank-hint';
    hint.textContent = 'One bank at a time, its switches as on the FCB1010: 6 to 10 above, 1 to 5 below. ' +
      'To change a preset, tap its box. The arrow keys up and down go to another bank.';
    place.prepend(nav, hint);
    return nav;
  }

  function arrange() {
    const place = region();
    const table = place && place.querySelector('table');
    if (!table) return;
    const rows = rowsByBank(table);
    const banks = rows.length ? Math.max(...rows.map((r) => r.bank)) + 1 : 1;
    shown = Math.min(Math.max(shown, 0), banks - 1);
    const nav = navigator(place);
    const words = 'Bank ' + shown;
    const now = nav.querySelector('.bank-now');
    if (now.textContent !== words) now.textContent = words;
    nav.querySelector('#bank-previous').disabled = shown === 0;
    nav.querySelector('#bank-next').disabled = shown === banks - 1;
    for (const { row, bank } of rows) {
      if (row.classList.contains('bank-away') !== (bank !== shown)) row.classList.toggle('bank-away', bank !== shown);
    }
  }

  function showBank(bank) {
    shown = bank;
    arrange();
  }

  // A box about to take the focus from the keyboard is shown first: the
  // page moves the focus only to a box it can see. The arrow keys up and
  // down go from bank to bank, as on a wider screen from row to row.
  function followKeys(event) {
    if (!narrow.matches) return;
    const box = event.target.closest && event.target.closest('td.box');
    if (!box || event.target !== box) return;
    const step = { ArrowUp: -1, ArrowDown: 1 }[event.key];
    if (step) showBank(Number(box.dataset.bank) + step);
  }

  function start() {
    const area = document.getElementById('table-area');
    new MutationObserver(arrange).observe(area, { childList: true, subtree: true });
    document.addEventListener('keydown', followKeys, true);
    // A box that takes the focus in any other way brings its bank.
    area.addEventListener('focusin', (event) => {
      const box = event.target.closest && event.target.closest('td.box');
      if (box && Number(box.dataset.bank) !== shown) showBank(Number(box.dataset.bank));
    });
  }

  start();
  root.KelvornBanks = { showBank, shown: () => shown };
})(typeof self !== 'undefined' ? self : this);
