// The page's worker: reads slices of the archives' Files and hands their
// bytes to the archive library (the WebAssembly module above this script),
// so that the page stays responsive. Each request is {id, op, ...}; each
// answer is {id, ok, ...} or {id, ok: false, error}.
'use strict';

const SLICE_BYTES = 4 * 1024 * 1024;
let wasm = null;
const archives = new Map();  // archive id -> {handle, file, count}
let nextArchive = 1;

// The module is compiled from the bytes in this script, at once: an
// asynchronous compile would fetch them from a data: URL, which the page's
// policy refuses.
const ready = Promise.resolve().then(() => {
  const made = ZorarcWasm();
  return made.ready || made;
}).then((module) => { wasm = module; });

function heap() { return wasm.HEAPU8; }

// Copies `bytes` into the module's memory; the caller frees the block.
function copyIn(bytes) {
  const at = wasm._zw_alloc(Math.max(bytes.length, 1));
  heap().set(bytes, at);
  return at;
}

function textAt(at, length) {
  return new TextDecoder().decode(heap().subarray(at, at + length));
}

async function readSlice(file, start, end) {
  return new Uint8Array(await file.slice(start, end).arrayBuffer());
}

// Reads the count and the directory of `file` in slices, and has the
// library load and check them.
async function openArchive(file) {
  const head = await readSlice(file, 0, 4);
  const headAt = copyIn(head);
  const directoryBytes = wasm._zw_directory_bytes(headAt, head.length, file.size);
  wasm._zw_free(headAt);
  if (directoryBytes < 0) return { verdict: directoryBytes };
  const directory = new Uint8Array(directoryBytes);
  for (let at = 0; at < directoryBytes; at += SLICE_BYTES) {
    directory.set(await readSlice(file, at, Math.min(at + SLICE_BYTES, directoryBytes)), at);
  }
  const bytesAt = copyIn(directory);
  const verdictAt = wasm._zw_alloc(4);
  const handle = wasm._zw_open(bytesAt, directory.length, file.size, verdictAt);
  const verdict = new Int32Array(heap().buffer, verdictAt, 1)[0];
  wasm._zw_free(verdictAt);
  wasm._zw_free(bytesAt);
  if (handle === 0) return { verdict };
  return describe(handle, file);
}

// The entries' facts as the page's columns, from the records the library
// filled (EntryFacts in web/binding.cpp).
function describe(handle, file) {
  const count = wasm._zw_count(handle);
  const factsAt = wasm._zw_facts(handle);
  const stride = wasm._zw_facts_bytes();
  const view = new DataView(heap().buffer);
  const sizes = new Int32Array(count);
  const offsets = new Int32Array(count);
  const held = new Float64Array(count);
  const states = new Uint8Array(count);
  const stored = new Uint8Array(count * 13);
  const texts = new Array(count);
  const paths = new Array(count);
  const decoder = new TextDecoder();
  const u8 = heap();
  for (let i = 0; i < count; ++i) {
    const at = factsAt + i * stride;
    sizes[i] = view.getInt32(at, true);
    offsets[i] = view.getInt32(at + 4, true);
    held[i] = view.getFloat64(at + 8, true);
    states[i] = view.getInt32(at + 16, true);
    const textLength = view.getInt32(at + 20, true);
    const pathLength = view.getInt32(at + 24, true);
    const storedLength = view.getInt32(at + 28, true);
    texts[i] = decoder.decode(u8.subarray(at + 32, at + 32 + textLength));
    paths[i] = decoder.decode(u8.subarray(at + 72, at + 72 + pathLength));
    stored.set(u8.subarray(at + 112, at + 112 + storedLength), i * 13);
  }
  const id = nextArchive++;
  archives.set(id, { handle, file, count });
  return { verdict: 0, archive: id, count, sizes, offsets, held, states, stored, texts, paths };
}

function cString(text) {
  const bytes = new TextEncoder().encode(text);
  const at = wasm._zw_alloc(bytes.length + 1);
  heap().set(bytes, at);
  heap()[at + bytes.length] = 0;
  return at;
}

// Code page 932 bytes as text, through the library's table.
function decode(bytes) {
  const at = copyIn(bytes);
  const capacity = 3 * bytes.length + 1;
  const textAt = wasm._zw_alloc(capacity);
  const length = wasm._zw_decode(at, bytes.length, textAt, capacity);
  const text = new TextDecoder().decode(heap().subarray(textAt, textAt + length));
  wasm._zw_free(textAt);
  wasm._zw_free(at);
  return text;
}

function cStringAt(at) {
  const u8 = heap();
  let end = at;
  while (u8[end] !== 0) ++end;
  return u8.slice(at, end);
}

// Plans the archive of `members` ({stored} bytes, or {name} text, and
// {size}); returns the directory's bytes, or what refused it.
function plan(members) {
  const encoder = new TextEncoder();
  const names = members.map((member) => (member.stored ? member.stored : encoder.encode(member.name)));
  const namesBytes = names.reduce((sum, name) => sum + name.length, 0);
  const inputsAt = wasm._zw_alloc(16 * Math.max(members.length, 1));
  const namesAt = wasm._zw_alloc(Math.max(namesBytes, 1));
  const directoryLength = 4 + 20 * members.length;
  const directoryAt = members.length <= 65535 ? wasm._zw_alloc(directoryLength) : 0;
  const outcomeAt = wasm._zw_alloc(12);
  const view = new DataView(heap().buffer);
  let at = namesAt;
  members.forEach((member, i) => {
    view.setInt32(inputsAt + 16 * i, member.stored ? 1 : 0, true);
    view.setInt32(inputsAt + 16 * i + 4, names[i].length, true);
    view.setFloat64(inputsAt + 16 * i + 8, member.size, true);
    heap().set(names[i], at);
    at += names[i].length;
  });
  const planned = wasm._zw_plan(inputsAt, namesAt, members.length, directoryAt, outcomeAt);
  const outcome = new Int32Array(heap().buffer, outcomeAt, 3);
  const answer = { planned: planned === 1, problem: outcome[0], member: outcome[1], other: outcome[2] };
  if (answer.planned) answer.directory = heap().slice(directoryAt, directoryAt + directoryLength);
  for (const block of [inputsAt, namesAt, directoryAt, outcomeAt]) if (block) wasm._zw_free(block);
  return answer;
}

// A stored zip of `entries`: each {name, modified} with either {source,
// start, length}, a stretch of an archive's File, or {blob}, a file of its
// own. The CRCs of an archive's stretches are read through one window of
// SLICE_BYTES, in the order of their offsets, so that many small members
// cost one read; progress at most every 50 ms. The bytes of small members
// are kept from the window, up to COPIED_BYTES in all, so that the zip is
// made of a few large parts rather than two per member.
const SMALL_MEMBER_BYTES = 64 * 1024;
const COPIED_BYTES = 64 * 1024 * 1024;
async function zip(request) {
  const entries = request.entries;
  const crcs = new Array(entries.length).fill(0);
  let done = 0;
  let told = 0;
  const tell = (entry, member) => {
    const now = Date.now();
    if (now - told < 50) return;
    told = now;
    self.postMessage({ id: request.id, progress: { name: entry.name, member, done } });
  };
  const window = { source: null, start: 0, bytes: new Uint8Array(0) };
  const copies = new Array(entries.length).fill(null);
  let copied = 0;
  const order = entries.map((_, i) => i).filter((i) => entries[i].source)
    .sort((a, b) => entries[a].start - entries[b].start);
  for (const i of order) {
    const entry = entries[i];
    let crc = 0;
    for (let at = entry.start; at < entry.start + entry.length;) {
      const inWindow = window.source === entry.source && at >= window.start &&
        at < window.start + window.bytes.length;
      if (!inWindow) {
        window.source = entry.source;
        window.start = at;
        window.bytes = await readSlice(entry.source, at, Math.min(at + SLICE_BYTES, entry.source.size));
        if (window.bytes.length === 0) break;
      }
      const take = Math.min(entry.start + entry.length, window.start + window.bytes.length) - at;
      crc = StoredZip.crc32(crc, window.bytes.subarray(at - window.start, at - window.start + take));
      at += take;
      done += take;
      tell(entry, (at - entry.start) / (entry.length || 1));
    }
    crcs[i] = crc;
    if (entry.length <= SMALL_MEMBER_BYTES && copied + entry.length <= COPIED_BYTES &&
        window.source === entry.source && entry.start >= window.start &&
        entry.start + entry.length <= window.start + window.bytes.length) {
      copies[i] = window.bytes.slice(entry.start - window.start, entry.start - window.start + entry.length);
      copied += entry.length;
    }
  }
  for (let i = 0; i < entries.length; ++i) {
    const entry = entries[i];
    if (entry.source) continue;
    crcs[i] = await StoredZip.crcOf(entry.blob, SLICE_BYTES, (bytes) => { done += bytes; tell(entry, 1); });
  }
  return {
    blob: StoredZip.build(entries.map((entry, i) => ({
      name: entry.name, modified: entry.modified, crc: crcs[i], bytes: copies[i],
      blob: copies[i] ? null : entry.blob || entry.source.slice(entry.start, entry.start + entry.length),
    }))),
  };
}

const operations = {
  // The programs' texts: Japanese as the programs store them, English from
  // their catalogue (po/en.po); a text the catalogue leaves out stays ''.
  async texts() {
    const ja = [];
    const en = [];
    const english = copyIn(new TextEncoder().encode('en'));
    for (let number = 0; ; ++number) {
      const bytes = cStringAt(wasm._zw_program_text(number));
      if (bytes.length === 0) break;
      ja.push(decode(bytes));
      en.push(new TextDecoder().decode(cStringAt(wasm._zw_program_text_in(number, english))));
    }
    wasm._zw_free(english);
    return { texts: { ja, en } };
  },
  async decode(request) { return { text: decode(request.bytes) }; },
  async filter(request) {
    const archive = archives.get(request.archive);
    const patternAt = cString(request.pattern);
    const matchesAt = wasm._zw_alloc(Math.max(archive.count, 1));
    wasm._zw_filter(archive.handle, patternAt, matchesAt);
    const matches = heap().slice(matchesAt, matchesAt + archive.count);
    wasm._zw_free(matchesAt);
    wasm._zw_free(patternAt);
    return { matches };
  },
  async find(request) {
    const archive = archives.get(request.archive);
    const nameAt = cString(request.name);
    const capacity = 64;
    const foundAt = wasm._zw_alloc(4 * capacity);
    const count = wasm._zw_find(archive.handle, nameAt, request.byLeaf, foundAt, capacity);
    const entries = Array.from(new Int32Array(heap().buffer, foundAt, Math.min(count, capacity)));
    wasm._zw_free(foundAt);
    wasm._zw_free(nameAt);
    return { entries };
  },
  async memory() { return { bytes: heap().buffer.byteLength }; },
  async plan(request) { return plan(request.members); },
  zip,
  async open(request) { return openArchive(request.file); },
  async close(request) {
    const archive = archives.get(request.archive);
    if (archive) wasm._zw_close(archive.handle);
    archives.delete(request.archive);
    return {};
  },
};

self.onmessage = async (event) => {
  const request = event.data;
  try {
    await ready;
    const answer = await operations[request.op](request);
    answer.id = request.id;
    answer.ok = true;
    self.postMessage(answer);
  } catch (error) {
    self.postMessage({ id: request.id, ok: false, error: String(error && error.message || error) });
  }
};
