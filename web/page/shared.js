// What every part of the page shares: the state of what is open, and the
// small helpers that make its elements, buttons and links. Each part of the
// page (grid.js, results.js, opening.js, form.js, editing.js, keeping.js,
// saving.js, page.js) adds what the others ask of it to KelvornPage.
(function (root) {
  'use strict';

  const byId = (id) => document.getElementById(id);
  const programsLine = (program, args) => '$ ' + [program, ...args].join(' ') + '\n';

  const state = {
    core: null,
    opened: null, // {name, bytes, kind: 'sheet' | 'dump'}
    settings: null, // the device's dump for --settings-from: {name, bytes}
    names: null, // the sheet for --names-from: {name, bytes}
    namesFromKnown: false,
    dump: null, // what Send and Verify use: {name, bytes}
    urls: new Set(),
    note: null, // a line about how the file came to be opened, shown with it
    waiting: null, // a file given before the page was ready: {file, take}
    layout: null, // the sheet's layout, the core's (web/edit_json.h)
    edit: null, // the sheet being edited: see startEditing (editing.js)
    midi: null, // the MIDI panel (midi.js), once the page is ready
    comparison: null, // the sheet compared with the device's dump (compare.js)
  };

  function element(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes || {})) {
      if (key === 'class') node.className = value;
      else if (key === 'text') node.textContent = value;
      else node.setAttribute(key, value);
    }
    for (const child of children) {
      if (child !== null && child !== undefined) node.append(child);
    }
    return node;
  }

  function stem(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
  }

  // A file name begins no option: the programs take what follows `--` as a file.
  function fileArgs(...names) {
    return names.some((n) => n.startsWith('-')) ? ['--', ...names] : names;
  }

  function blobUrl(bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    state.urls.add(url);
    return url;
  }

  // A link to bytes the page made. It makes their Blob URL (again, after
  // `relink` gave it other bytes) only when it is about to be used: pointed
  // at, focused, pressed or clicked, before the browser follows it. Until
  // then it leads to nothing, and a step costs no Blob.
  const linked = new WeakMap();
  function blobLink(attributes, bytes, type) {
    const link = element('a', { ...attributes, href: '#' });
    linked.set(link, { bytes, type, url: null, fresh: false });
    for (const use of ['pointerenter', 'pointerdown', 'focus', 'contextmenu', 'dragstart', 'click']) {
      link.addEventListener(use, () => freshen(link));
    }
    return link;
  }

  function freshen(link) {
    const held = linked.get(link);
    if (held.fresh) return;
    if (held.url) {
      URL.revokeObjectURL(held.url);
      state.urls.delete(held.url);
    }
    held.url = blobUrl(held.bytes, held.type);
    held.fresh = true;
    link.href = held.url;
  }

  // A link the page did not make (a button that writes the file) is left
  // as it is.
  function relink(link, bytes) {
    const held = linked.get(link);
    if (!held || held.bytes === bytes) return;
    held.bytes = bytes;
    held.fresh = false;
  }

  // The bytes a link of the page's own leads to.
  const linkedBytes = (link) => linked.get(link).bytes;

  function saveLink(text, name, bytes, type, primary) {
    return blobLink({ class: primary ? 'button primary' : 'button', download: name, text }, bytes, type);
  }

  // Sets an attribute, or removes it for null, only where it differs.
  function setAttribute(node, name, value) {
    if (value === null) {
      if (node.hasAttribute(name)) node.removeAttribute(name);
    } else if (node.getAttribute(name) !== value) {
      node.setAttribute(name, value);
    }
  }

  // A field of a preset or a global value: an on/off control for a flag
  // that reads 0 or 1, a text field otherwise, with the check's line at it.
  // `said`: the finding lines already shown beside the field (a global
  // value's box), which the field points at instead of repeating them.
  // Its `fill(findings, said)` shows the cell and its findings after a step
  // in place: a value being typed into the field stays until the cell

  function button(text, id, action) {
    const b = element('button', id ? { type: 'button', id, text } : { type: 'button', text });
    b.addEventListener('click', action);
    return b;
  }

  root.KelvornPage = { state, byId, element, button, setAttribute, programsLine, stem, fileArgs, blobLink, relink, linkedBytes, saveLink };
})(self);
