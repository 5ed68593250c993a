// The page: tabs of open archives, each a table of its entries with a
// preview, taking members out and packing them back. Every rule of the
// archive and of its names is the library's, asked through the worker;
// this script does the browser's I/O and draws.
'use strict';

const ROW_HEIGHT = 24;
const SLICE_BYTES = 4 * 1024 * 1024;
const HEX_BYTES = 64 * 1024;
const TEXT_BYTES = 1024 * 1024;
const IMAGE_BYTES = 64 * 1024 * 1024;
const STATE_KEYS = ['complete', 'short', 'outside', 'unsafe', 'namesNoFile'];
const STATE_UNSAFE = 3;
const STATE_NAMES_NO_FILE = 4;
const VERDICT_KEYS = { '-1': 'notArchive', '-2': 'countRange', '-3': 'damaged', '-4': 'noMemory' };
// PackProblem, in the order archive/pack.h declares it, to the programs' texts.
const PROBLEM_TEXTS = ['notShiftJis', 'packUnsafeName', 'nameTooLong', 'badName', null, null, null,
  'tooLarge', 'tooMany'];
const PLAN_SAME_NAME = 100;

// ---- The worker ------------------------------------------------------------

const worker = (() => {
  const source = document.getElementById('worker-source').textContent;
  return new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
})();
const pending = new Map();
let nextRequest = 1;

worker.onmessage = (event) => {
  const answer = event.data;
  const waiting = pending.get(answer.id);
  if (!waiting) return;
  if (answer.progress) {
    if (waiting.progress) waiting.progress(answer.progress);
    return;
  }
  pending.delete(answer.id);
  if (answer.ok) waiting.resolve(answer); else waiting.reject(new Error(answer.error));
};

function ask(op, fields = {}, progress = null) {
  const id = nextRequest++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject, progress });
    worker.postMessage({ ...fields, id, op });
  });
}

// ---- Words -----------------------------------------------------------------

let language = (navigator.language || 'en').toLowerCase().startsWith('ja') ? 'ja' : 'en';
let programTexts = { ja: [], en: [] };

function fill(text, args) {
  return text.replace(/\{(\d)\}/g, (_, n) => String(args[Number(n)]));
}

function t(key, ...args) {
  return fill(PAGE_TEXTS[language][key], args);
}

// A program's message in the page's language, its %s filled from `args`.
function programText(key, ...args) {
  const number = PROGRAM_TEXT_NUMBERS[key];
  // A text that the language's catalogue leaves out is the programs' own.
  const text = programTexts[language][number] || programTexts.ja[number] || '';
  let next = 0;
  return text.replace(/%s/g, () => String(args[next++] ?? '')).trim();
}

// The mark of an entry's state, as zorarc -l ends its line: none for a
// complete entry.
const STATE_LISTINGS = [null, 'listingShort', 'listingOutside', 'listingUnsafe', 'listingNoFile'];
function stateMark(state) {
  if (!STATE_LISTINGS[state]) return '';
  const line = programText(STATE_LISTINGS[state]);
  return line.slice(line.lastIndexOf('\t') + 1);
}

function applyTexts(root) {
  for (const element of root.querySelectorAll('[data-t]')) element.textContent = t(element.dataset.t);
  for (const element of root.querySelectorAll('[data-tp]')) element.placeholder = t(element.dataset.tp);
  document.documentElement.lang = language;
}

// ---- Elements --------------------------------------------------------------

function element(tag, attributes = {}, children = []) {
  const made = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'text') made.textContent = value;
    else if (name === 'class') made.className = value;
    else made.setAttribute(name, value);
  }
  for (const child of children) made.append(child);
  return made;
}

function formatSize(n) {
  return Number(n).toLocaleString('en-US');
}

// Asks with a modal of buttons; resolves with the chosen one's value.
function choose(message, choices) {
  return new Promise((resolve) => {
    const dialog = element('dialog', { class: 'choice' });
    dialog.append(element('p', { text: message }));
    const row = element('div', { class: 'choices' });
    for (const choice of choices) {
      const button = element('button', { text: choice.label, 'data-choice': choice.value });
      button.onclick = () => { dialog.close(); dialog.remove(); resolve(choice.value); };
      row.append(button);
    }
    dialog.append(row);
    dialog.oncancel = (event) => { event.preventDefault(); };
    document.body.append(dialog);
    dialog.showModal();
  });
}

function download(blob, name) {
  const link = element('a', { href: URL.createObjectURL(blob), download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// ---- Tabs ------------------------------------------------------------------

const tabs = [];
let current = null;

function showTab(tab) {
  current = tab;
  for (const other of tabs) {
    other.button.classList.toggle('current', other === tab);
    other.view.hidden = other !== tab;
  }
  document.getElementById('drop-hint').hidden = tabs.length > 0;
  if (tab) renderRows(tab);
}

function closeTab(tab) {
  const at = tabs.indexOf(tab);
  tabs.splice(at, 1);
  tab.button.remove();
  tab.view.remove();
  if (tab.archive) ask('close', { archive: tab.archive });
  showTab(tabs[Math.min(at, tabs.length - 1)] || null);
}

async function openArchive(file) {
  const tab = makeTab(file);
  try {
    const opened = await ask('open', { file });
    if (opened.verdict !== 0) {
      tab.view.classList.add('refused');
      showMessage(tab, t(VERDICT_KEYS[opened.verdict] || 'damaged'), 'error');
      return tab;
    }
    Object.assign(tab, opened);
    tab.order = Int32Array.from({ length: tab.count }, (_, i) => i);
    tab.selected = new Uint8Array(tab.count);
    tab.removed = new Uint8Array(tab.count);
    tab.totalBytes = tab.sizes.reduce((sum, size) => sum + Math.max(size, 0), 0);
    tab.view.classList.add('loaded');
    refreshView(tab);
  } catch (error) {
    showMessage(tab, String(error.message || error), 'error');
  }
  return tab;
}

function makeTab(file) {
  const tab = {
    file, count: 0, archive: 0, order: new Int32Array(0), view: null, matches: null,
    selected: new Uint8Array(0), removed: new Uint8Array(0), replaced: new Map(), added: [],
    sortKey: 'number', ascending: true, lastClicked: -1, previewing: -1,
  };
  tab.button = element('button', { class: 'tab', title: file.name }, [
    element('span', { text: file.name }), element('span', { class: 'close', text: '×' })]);
  tab.button.onclick = (event) => {
    if (event.target.classList.contains('close')) closeTab(tab); else showTab(tab);
  };
  document.getElementById('tabs').append(tab.button);
  tab.view = buildView(tab);
  document.getElementById('views').append(tab.view);
  tabs.push(tab);
  showTab(tab);
  return tab;
}

function buildView(tab) {
  const view = element('section', { class: 'view' });
  view.innerHTML = `
    <div class="toolbar">
      <input class="filter" type="search" data-tp="filter">
      <button data-do="all" data-t="all"></button>
      <button data-do="none" data-t="none"></button>
      <button data-do="matches" data-t="matches"></button>
      <span class="gap"></span>
      <button data-do="folder" data-t="intoFolder"></button>
      <button data-do="download" data-t="asDownload"></button>
      <button data-do="remove" data-t="remove"></button>
      <label class="button"><span data-t="addFiles"></span><input class="add-files" type="file" multiple hidden></label>
      <input class="add-folder" type="file" webkitdirectory hidden>
      <button data-do="save" data-t="save"></button>
    </div>
    <div class="status"></div>
    <div class="progress" hidden><span class="progress-name"></span>
      <progress class="member-progress" max="1" value="0"></progress>
      <progress class="total-progress" max="1" value="0"></progress></div>
    <div class="messages"></div>
    <div class="body">
      <div class="table">
        <div class="head">
          <span class="check"></span>
          <span class="number" data-sort="number" data-t="number"></span>
          <span class="name" data-sort="name" data-t="name"></span>
          <span class="size" data-sort="size" data-t="size"></span>
          <span class="state" data-sort="state" data-t="state"></span>
        </div>
        <div class="scroller"><div class="spacer"><div class="rows"></div></div></div>
      </div>
      <aside class="preview"><h2 data-t="preview"></h2><div class="preview-body"></div></aside>
    </div>`;
  applyTexts(view);
  const parts = {
    filter: view.querySelector('.filter'), status: view.querySelector('.status'),
    messages: view.querySelector('.messages'), scroller: view.querySelector('.scroller'),
    spacer: view.querySelector('.spacer'), rows: view.querySelector('.rows'),
    preview: view.querySelector('.preview-body'), progress: view.querySelector('.progress'),
  };
  tab.parts = parts;
  if (!window.showDirectoryPicker) view.querySelector('[data-do="folder"]').hidden = true;
  parts.scroller.addEventListener('scroll', () => renderRows(tab), { passive: true });
  let filterTimer = 0;
  parts.filter.addEventListener('input', () => {
    clearTimeout(filterTimer);
    filterTimer = setTimeout(() => guarded(tab, () => applyFilter(tab)), 120);
  });
  view.querySelector('.head').addEventListener('click', (event) => {
    const key = event.target.dataset.sort;
    if (!key) return;
    tab.ascending = tab.sortKey === key ? !tab.ascending : true;
    tab.sortKey = key;
    sortRows(tab);
    refreshView(tab);
  });
  parts.rows.addEventListener('click', (event) => onRowClick(tab, event));
  view.querySelector('.toolbar').addEventListener('click', (event) => {
    const action = event.target.dataset.do;
    if (action) guarded(tab, () => ACTIONS[action](tab));
  });
  view.querySelector('.add-files').addEventListener('change', (event) => {
    const files = [...event.target.files];
    event.target.value = '';
    guarded(tab, () => addFiles(tab, files.map((file) => ({ file, path: null }))));
  });
  view.querySelector('.add-folder').addEventListener('change', (event) => {
    const files = [...event.target.files];
    event.target.value = '';
    // A folder's files carry its own name first: paths are matched below it.
    guarded(tab, () => addFiles(tab, files.map((file) => ({
      file, path: file.webkitRelativePath.split('/').slice(1).join('/') }))));
  });
  view.addEventListener('dragover', (event) => { event.preventDefault(); event.stopPropagation(); });
  view.addEventListener('drop', (event) => {
    event.preventDefault();
    event.stopPropagation();
    guarded(tab, () => dropOnTable(tab, event.dataTransfer));
  });
  return view;
}

// Runs an action of the page; what goes wrong is shown in the tab, never
// left to the console.
async function guarded(tab, action) {
  try {
    await action();
  } catch (error) {
    if (error && error.name === 'AbortError') return;
    showMessage(tab, String((error && error.message) || error), 'error');
  }
}

function showMessage(tab, text, kind = 'note') {
  tab.parts.messages.append(element('div', { class: `message ${kind}`, text }));
}

function clearMessages(tab) {
  tab.parts.messages.textContent = '';
}

// ---- The table -------------------------------------------------------------

// Rows 0 to count - 1 are the archive's entries, and count onwards the files
// added to it.
function rowCount(tab) { return tab.count + tab.added.length; }

function rowName(tab, row) {
  return row < tab.count ? tab.texts[row] : tab.added[row - tab.count].name;
}

function rowSize(tab, row) {
  if (row >= tab.count) return tab.added[row - tab.count].file.size;
  const replacement = tab.replaced.get(row);
  return replacement ? replacement.size : tab.sizes[row];
}

function rowState(tab, row) {
  if (row >= tab.count) return t('added');
  if (tab.removed[row]) return t('removed');
  if (tab.replaced.has(row)) return t('replaced');
  return stateMark(tab.states[row]);
}

function sortRows(tab) {
  const key = tab.sortKey;
  const sign = tab.ascending ? 1 : -1;
  const rows = Array.from({ length: rowCount(tab) }, (_, i) => i);
  const compare = {
    number: (a, b) => a - b,
    name: (a, b) => { const x = rowName(tab, a); const y = rowName(tab, b); return x < y ? -1 : x > y ? 1 : a - b; },
    size: (a, b) => rowSize(tab, a) - rowSize(tab, b) || a - b,
    state: (a, b) => { const x = rowState(tab, a); const y = rowState(tab, b); return x < y ? -1 : x > y ? 1 : a - b; },
  }[key];
  rows.sort((a, b) => sign * compare(a, b));
  tab.order = Int32Array.from(rows);
}

async function applyFilter(tab) {
  const pattern = tab.parts.filter.value;
  tab.matches = pattern === '' ? null : (await ask('filter', { archive: tab.archive, pattern })).matches;
  refreshView(tab);
}

// The rows shown, in the table's order: the filter's matches, and every
// added file.
function shownRows(tab) {
  if (!tab.matches) return tab.order;
  return tab.order.filter((row) => row >= tab.count || tab.matches[row]);
}

function refreshView(tab) {
  tab.shown = shownRows(tab);
  tab.parts.spacer.style.height = `${tab.shown.length * ROW_HEIGHT}px`;
  for (const head of tab.view.querySelectorAll('.head [data-sort]')) {
    head.classList.toggle('sorted', head.dataset.sort === tab.sortKey);
    head.classList.toggle('descending', head.dataset.sort === tab.sortKey && !tab.ascending);
  }
  updateStatus(tab);
  renderRows(tab);
}

function updateStatus(tab) {
  let selected = 0;
  for (let i = 0; i < tab.selected.length; ++i) selected += tab.selected[i];
  let text = t('entries', formatSize(tab.count), formatSize(tab.totalBytes || 0), formatSize(selected));
  if (tab.matches) text += ` — ${t('shown', tab.shown.length)}`;
  tab.parts.status.textContent = text;
}

// Draws the rows in sight and a few around them: the rows' elements are as
// many as fit the window, whatever the archive's count.
function renderRows(tab) {
  if (!tab.shown || tab.view.hidden) return;
  const scroller = tab.parts.scroller;
  const first = Math.max(0, Math.floor(scroller.scrollTop / ROW_HEIGHT) - 5);
  const last = Math.min(tab.shown.length, first + Math.ceil((scroller.clientHeight || 600) / ROW_HEIGHT) + 10);
  const rows = tab.parts.rows;
  rows.style.transform = `translateY(${first * ROW_HEIGHT}px)`;
  const fragment = document.createDocumentFragment();
  for (let at = first; at < last; ++at) fragment.append(drawRow(tab, tab.shown[at]));
  rows.replaceChildren(fragment);
}

function drawRow(tab, row) {
  const original = row < tab.count;
  const state = original ? tab.states[row] : 0;
  const line = element('div', { class: 'row', 'data-row': row });
  if (original && state !== 0) line.classList.add(`state-${STATE_KEYS[state]}`);
  if (original && tab.removed[row]) line.classList.add('removed');
  if (!original || tab.replaced.has(row)) line.classList.add('changed');
  if (row === tab.previewing) line.classList.add('previewing');
  const check = element('input', { type: 'checkbox', class: 'check' });
  check.checked = original && tab.selected[row] === 1;
  check.disabled = !original;
  line.append(check,
    element('span', { class: 'number', text: String(row) }),
    element('span', { class: 'name', text: rowName(tab, row) }),
    element('span', { class: 'size', text: formatSize(rowSize(tab, row)) }),
    element('span', { class: 'state', text: rowState(tab, row) }));
  return line;
}

function onRowClick(tab, event) {
  const line = event.target.closest('.row');
  if (!line) return;
  const row = Number(line.dataset.row);
  if (event.target.classList.contains('check')) {
    const value = event.target.checked ? 1 : 0;
    if (event.shiftKey && tab.lastClicked >= 0) {
      // A range in the order shown, from the last box clicked.
      const from = tab.shown.indexOf(tab.lastClicked);
      const to = tab.shown.indexOf(row);
      for (let at = Math.min(from, to); at <= Math.max(from, to); ++at) {
        if (tab.shown[at] < tab.count) tab.selected[tab.shown[at]] = value;
      }
      refreshView(tab);
    } else {
      tab.selected[row] = value;
      updateStatus(tab);
    }
    tab.lastClicked = row;
    return;
  }
  guarded(tab, () => preview(tab, row));
}

// ---- Preview ---------------------------------------------------------------

// The bytes of a row as a Blob: an added or replacing file, or the slice of
// the archive that the entry's data is, as far as the archive holds it.
function rowBlob(tab, row) {
  if (row >= tab.count) return tab.added[row - tab.count].file;
  const replacement = tab.replaced.get(row);
  if (replacement) return replacement;
  return tab.file.slice(tab.offsets[row], tab.offsets[row] + tab.held[row]);
}

function sniff(bytes) {
  const ascii = (at, text) => [...text].every((c, i) => bytes[at + i] === c.charCodeAt(0));
  if (ascii(0, 'BM')) return { image: 'image/bmp' };
  if (bytes[0] === 0x89 && ascii(1, 'PNG')) return { image: 'image/png' };
  if (bytes[0] === 0xFF && bytes[1] === 0xD8 && bytes[2] === 0xFF) return { image: 'image/jpeg' };
  if (ascii(0, 'GIF8')) return { image: 'image/gif' };
  if (ascii(0, 'RIFF') && ascii(8, 'WAVE')) return { audio: 'audio/wav' };
  if (ascii(0, 'OggS')) return { audio: 'audio/ogg' };
  return {};
}

// Whether bytes read as text: no NUL, and few other control bytes than
// tabs, line ends and the end-of-file mark.
function looksLikeText(bytes) {
  let control = 0;
  for (const byte of bytes) {
    if (byte === 0) return false;
    if (byte < 0x20 && byte !== 9 && byte !== 10 && byte !== 13 && byte !== 0x1A && byte !== 0x1B) ++control;
  }
  return control * 100 <= bytes.length;
}

function validUtf8(bytes) {
  try {
    new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    return true;
  } catch (error) {
    return false;
  }
}

async function preview(tab, row) {
  tab.previewing = row;
  renderRows(tab);
  const body = tab.parts.preview;
  body.replaceChildren();
  const blob = rowBlob(tab, row);
  const size = rowSize(tab, row);
  if (row < tab.count && !tab.replaced.has(row) && blob.size < size) {
    body.append(element('p', { class: 'partial', text: t('previewPart', formatSize(blob.size), formatSize(size)) }));
  }
  body.append(element('p', { class: 'preview-name', text: rowName(tab, row) }));
  const head = new Uint8Array(await blob.slice(0, Math.min(blob.size, TEXT_BYTES)).arrayBuffer());
  const kind = sniff(head);
  if (kind.image && blob.size <= IMAGE_BYTES) {
    const image = element('img', { class: 'preview-image', alt: rowName(tab, row) });
    const caption = element('p', { class: 'pixels' });
    image.onload = () => { caption.textContent = t('pixels', image.naturalWidth, image.naturalHeight); };
    image.onerror = () => { image.remove(); showHex(body, head); };
    image.src = URL.createObjectURL(blob.slice(0, blob.size, kind.image));
    body.append(caption, element('div', { class: 'image-frame' }, [image]));
  } else if (kind.audio) {
    const audio = element('audio', { controls: '' });
    audio.src = URL.createObjectURL(blob.slice(0, blob.size, kind.audio));
    body.append(audio);
  } else if (head.length > 0 && looksLikeText(head)) {
    const utf8 = validUtf8(head) || validUtf8(head.subarray(0, Math.max(0, head.length - 3)));
    const text = utf8 ? new TextDecoder().decode(head) : (await ask('decode', { bytes: head })).text;
    body.append(element('p', { class: 'text-kind', text: t('textAs', utf8 ? 'UTF-8' : 'Shift_JIS') }),
      element('pre', { class: 'preview-text', text }));
  } else {
    showHex(body, head.subarray(0, HEX_BYTES));
  }
}

function showHex(body, bytes) {
  const lines = [];
  for (let at = 0; at < bytes.length; at += 16) {
    const chunk = bytes.subarray(at, at + 16);
    const hex = [...chunk].map((b) => b.toString(16).padStart(2, '0')).join(' ');
    const ascii = [...chunk].map((b) => (b >= 0x20 && b < 0x7F ? String.fromCharCode(b) : '.')).join('');
    lines.push(`${at.toString(16).padStart(8, '0')}  ${hex.padEnd(47)}  ${ascii}`);
  }
  body.append(element('p', { class: 'text-kind', text: t('hexFirst', formatSize(bytes.length)) }),
    element('pre', { class: 'preview-hex', text: lines.join('\n') }));
}

// ---- Taking out ------------------------------------------------------------

// The entries to take out: those ticked, else the one previewed.
function chosenEntries(tab) {
  const chosen = [];
  for (let i = 0; i < tab.count; ++i) if (tab.selected[i]) chosen.push(i);
  if (chosen.length === 0 && tab.previewing >= 0 && tab.previewing < tab.count) chosen.push(tab.previewing);
  return chosen;
}

// Splits the entries into those that can be written, one per path with
// the later entry winning as extraction's last write does, and those left
// out for their names.
function writablePaths(tab, entries) {
  const byPath = new Map();
  const leftOut = [];
  for (const entry of entries) {
    const state = tab.states[entry];
    if (state === STATE_UNSAFE || state === STATE_NAMES_NO_FILE) leftOut.push(entry);
    else byPath.set(tab.paths[entry], entry);
  }
  return { byPath, leftOut };
}

function reportLeftOut(tab, leftOut) {
  if (leftOut.length > 0) {
    showMessage(tab, t('leftOut', leftOut.map((entry) => tab.texts[entry]).join(', ')), 'warning');
  }
}

function showProgress(tab, name, memberDone, totalDone) {
  const box = tab.parts.progress;
  box.hidden = false;
  box.querySelector('.progress-name').textContent = name;
  box.querySelector('.member-progress').value = memberDone;
  box.querySelector('.total-progress').value = totalDone;
}

async function directoryOf(root, components, create) {
  let directory = root;
  for (const component of components) directory = await directory.getDirectoryHandle(component, { create });
  return directory;
}

async function exists(root, path) {
  const components = path.split('/');
  try {
    const directory = await directoryOf(root, components.slice(0, -1), false);
    await directory.getFileHandle(components[components.length - 1]);
    return true;
  } catch (error) {
    return false;
  }
}

// Takes the chosen entries out into the folder `root` (a directory handle:
// a folder the user picked). `decide(existing)` answers whether names that
// exist are replaced ('replace'), kept ('keep'), or nothing is done.
async function takeOutInto(tab, root, entries, decide) {
  clearMessages(tab);
  const { byPath, leftOut } = writablePaths(tab, entries);
  reportLeftOut(tab, leftOut);
  let existing = 0;
  for (const path of byPath.keys()) if (await exists(root, path)) ++existing;
  let keep = false;
  if (existing > 0) {
    const answer = await decide(existing);
    if (answer !== 'replace' && answer !== 'keep') return 0;
    keep = answer === 'keep';
  }
  const writes = [...byPath.entries()].sort((a, b) => a[1] - b[1]);
  const total = writes.reduce((sum, [, entry]) => sum + tab.held[entry], 0) || 1;
  let done = 0;
  let written = 0;
  for (const [path, entry] of writes) {
    if (keep && await exists(root, path)) continue;
    const components = path.split('/');
    const directory = await directoryOf(root, components.slice(0, -1), true);
    const handle = await directory.getFileHandle(components[components.length - 1], { create: true });
    const stream = await handle.createWritable();
    const blob = rowBlob(tab, entry);
    for (let at = 0; at < blob.size; at += SLICE_BYTES) {
      const end = Math.min(at + SLICE_BYTES, blob.size);
      await stream.write(blob.slice(at, end));
      done += end - at;
      showProgress(tab, tab.texts[entry], end / blob.size, done / total);
    }
    await stream.close();
    showProgress(tab, tab.texts[entry], 1, done / total);
    ++written;
  }
  tab.parts.progress.hidden = true;
  showMessage(tab, t('done', written));
  return written;
}

async function takeOutToFolder(tab) {
  const root = await window.showDirectoryPicker({ mode: 'readwrite' });
  await takeOutInto(tab, root, chosenEntries(tab), (existing) => choose(t('exist', existing), [
    { label: t('replace'), value: 'replace' }, { label: t('keep'), value: 'keep' },
    { label: t('cancel'), value: 'cancel' }]));
}

function baseName(name) {
  return name.replace(/\.[^.]*$/, '');
}

// One entry downloads as itself; several as one zip.
async function takeOutAsDownload(tab) {
  clearMessages(tab);
  const { byPath, leftOut } = writablePaths(tab, chosenEntries(tab));
  reportLeftOut(tab, leftOut);
  const writes = [...byPath.entries()].sort((a, b) => a[1] - b[1]);
  if (writes.length === 0) return;
  if (writes.length === 1) {
    const [path, entry] = writes[0];
    download(rowBlob(tab, entry), path.split('/').pop());
    return;
  }
  // An entry's bytes go to the worker as the stretch of the archive they
  // are, which it reads many at a time, or as the file that replaces it.
  const entries = writes.map(([path, entry]) => {
    const replacement = tab.replaced.get(entry);
    return replacement ? { name: path, blob: replacement, modified: replacement.lastModified }
      : { name: path, source: tab.file, start: tab.offsets[entry], length: tab.held[entry], modified: tab.file.lastModified };
  });
  const total = entries.reduce((sum, entry) => sum + (entry.blob ? entry.blob.size : entry.length), 0) || 1;
  const zip = await ask('zip', { entries }, (progress) => {
    showProgress(tab, progress.name, progress.member, progress.done / total);
  });
  tab.parts.progress.hidden = true;
  download(zip.blob, `${baseName(tab.file.name)}.zip`);
  showMessage(tab, t('done', writes.length));
}

// ---- Packing back ----------------------------------------------------------

// Files dropped on the table: a folder's files by their paths below it,
// loose files by their names. A loose file is taken as the File it is; a
// folder is walked through its handle where the browser gives one
// (getAsFileSystemHandle), else through its entry.
async function dropOnTable(tab, transfer) {
  const items = [...transfer.items].filter((item) => item.kind === 'file');
  // The handles and entries are only there while the drop is handled: all
  // are taken before the first wait.
  const taken = items.map((item) => ({
    file: item.getAsFile(),
    handle: item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null,
    entry: item.webkitGetAsEntry ? item.webkitGetAsEntry() : null,
  }));
  const files = [];
  for (const { file, handle, entry } of taken) {
    const opened = handle ? await handle : null;
    if (opened && opened.kind === 'directory') await gatherHandle(opened, '', files);
    else if (!opened && entry && entry.isDirectory) await gatherEntry(entry, '', files);
    else if (file) files.push({ file, path: null });
  }
  await addFiles(tab, files);
}

async function gatherHandle(directory, prefix, files) {
  for await (const handle of directory.values()) {
    const path = prefix + handle.name;
    if (handle.kind === 'directory') await gatherHandle(handle, `${path}/`, files);
    else files.push({ file: await handle.getFile(), path });
  }
}

async function gatherEntry(directory, prefix, files) {
  const reader = directory.createReader();
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) return;
    for (const item of batch) {
      const path = prefix + item.name;
      if (item.isDirectory) await gatherEntry(item, `${path}/`, files);
      else files.push({ file: await new Promise((resolve, reject) => item.file(resolve, reject)), path });
    }
  }
}

// Each file replaces the member it stands for (its path, or for a loose
// file its name when exactly one member has it as its last component), or
// is added under its name when none does.
async function addFiles(tab, files) {
  clearMessages(tab);
  for (const { file, path } of files) {
    const name = path || file.name;
    const found = await ask('find', { archive: tab.archive, name, byLeaf: path ? 0 : 1 });
    let target = found.entries.length === 1 ? found.entries[0] : -1;
    if (found.entries.length > 1) {
      const choices = found.entries.map((entry) => ({ label: `${entry}: ${tab.texts[entry]}`, value: entry }));
      choices.push({ label: t('asNew'), value: -1 }, { label: t('cancel'), value: -2 });
      target = await choose(t('whichMember', name), choices);
      if (target === -2) continue;
    }
    if (target >= 0) {
      tab.replaced.set(target, file);
      tab.removed[target] = 0;
    } else {
      tab.added = tab.added.filter((added) => added.name !== name);
      tab.added.push({ name, file });
    }
  }
  sortRows(tab);
  refreshView(tab);
}

function removeChosen(tab) {
  for (let i = 0; i < tab.count; ++i) if (tab.selected[i]) tab.removed[i] = tab.removed[i] ? 0 : 1;
  if (tab.previewing >= tab.count) {
    tab.added.splice(tab.previewing - tab.count, 1);
    tab.parts.preview.replaceChildren();
  }
  tab.previewing = -1;
  sortRows(tab);
  refreshView(tab);
}

function changed(tab) {
  return tab.replaced.size > 0 || tab.added.length > 0 || tab.removed.some((r) => r === 1);
}

// The new archive as a Blob: a copy of the original with no change; else
// what zorarc-pack -u makes of it: the packer's layout of the kept members
// (a replaced one under its stored name) and the added files, planned by
// the library. Returns {blob} or {refusal}.
async function assemble(tab) {
  if (!changed(tab)) return { blob: tab.file };
  const members = [];
  for (let i = 0; i < tab.count; ++i) {
    if (tab.removed[i]) continue;
    // As zorarc-pack -u, every member kept must be whole and of a name
    // the packer stores, the replaced ones too.
    const replacement = tab.replaced.get(i);
    if (tab.states[i] !== 0) {
      const why = tab.states[i] === STATE_UNSAFE || tab.states[i] === STATE_NAMES_NO_FILE
        ? 'updateMemberBadName' : 'updateMemberNotWhole';
      return { refusal: programText(why, tab.file.name, tab.texts[i]) };
    }
    const stored = tab.stored.subarray(i * 13, i * 13 + 13);
    const length = stored.indexOf(0) < 0 ? 12 : stored.indexOf(0);
    members.push({ stored: stored.slice(0, length), text: tab.texts[i], size: replacement ? replacement.size : tab.sizes[i],
      blob: replacement || tab.file.slice(tab.offsets[i], tab.offsets[i] + tab.sizes[i]) });
  }
  for (const added of tab.added) members.push({ name: added.name, text: added.name, size: added.file.size, blob: added.file });
  const plan = await ask('plan', { members: members.map(({ stored, name, size }) => ({ stored, name, size })) });
  if (!plan.planned) {
    if (plan.problem === PLAN_SAME_NAME) {
      return { refusal: programText('sameName', members[plan.other].text, members[plan.member].text) };
    }
    const key = PROBLEM_TEXTS[plan.problem - 1] || 'badName';
    return { refusal: programText(key, plan.member >= 0 ? members[plan.member].text : '') };
  }
  return { blob: new Blob([plan.directory, ...members.map((member) => member.blob)], { type: 'application/octet-stream' }) };
}

async function save(tab) {
  clearMessages(tab);
  const made = await assemble(tab);
  if (made.refusal) {
    showMessage(tab, t('refused') + made.refusal, 'error');
    return;
  }
  if (window.showSaveFilePicker && !window.zorarcPage.downloadOnly) {
    const handle = await window.showSaveFilePicker({ suggestedName: tab.file.name });
    const stream = await handle.createWritable();
    await stream.write(made.blob);
    await stream.close();
  } else {
    download(made.blob, tab.file.name);
  }
  showMessage(tab, t('saved', tab.file.name));
}

const ACTIONS = {
  all(tab) { tab.selected.fill(1); refreshView(tab); },
  none(tab) { tab.selected.fill(0); refreshView(tab); },
  matches(tab) {
    for (let i = 0; i < tab.count; ++i) tab.selected[i] = tab.matches ? tab.matches[i] : 1;
    refreshView(tab);
  },
  folder: takeOutToFolder,
  download: takeOutAsDownload,
  remove: removeChosen,
  save,
};

// ---- The page --------------------------------------------------------------

function openFiles(files) {
  for (const file of files) openArchive(file);
}

function setLanguage(chosen) {
  language = chosen;
  applyTexts(document);
  for (const tab of tabs) {
    refreshView(tab);
    if (tab.previewing >= 0) guarded(tab, () => preview(tab, tab.previewing));
  }
}

document.getElementById('open-input').addEventListener('change', (event) => {
  openFiles([...event.target.files]);
  event.target.value = '';
});
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  openFiles([...event.dataTransfer.files]);
});
const languageChoice = document.getElementById('language');
languageChoice.value = language;
applyTexts(document);
languageChoice.addEventListener('change', () => setLanguage(languageChoice.value));
window.addEventListener('resize', () => { if (current) renderRows(current); });
window.addEventListener('unhandledrejection', (event) => {
  event.preventDefault();
  if (current) showMessage(current, String(event.reason && event.reason.message || event.reason), 'error');
});

// What the tests reach: the tabs, and the folder-writing code, which they
// hand a directory of their own (the picker cannot be driven headless).
window.zorarcPage = {
  tabs,
  downloadOnly: false,
  ready: ask('texts').then((answer) => { programTexts = answer.texts; applyTexts(document); }),
  takeOutInto,
  openArchive,
  // The module's memory, which the page's heap does not count.
  memory: () => ask('memory').then((answer) => answer.bytes),
};
