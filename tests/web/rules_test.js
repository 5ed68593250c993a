// The page's WebAssembly rules under Node.js against the native programs,
// on the fuzzing seeds and on random archives: the same directory verdicts,
// names, states and pack plans.
//
//   node rules_test.js WASM_JS ZORARC ZORARC_PACK SEEDS...
//
// WASM_JS is the module as built (zorarc-wasm.js), ZORARC and ZORARC_PACK
// the native programs, SEEDS directories of archives. Ends with
// 'N passed, N failed'.
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [wasmJs, zorarc, zorarcPack, ...seedDirectories] = process.argv.slice(2).map((a) => path.resolve(a));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zorarc-rules-'));
const environment = { ...process.env, LC_ALL: 'C.UTF-8', LANGUAGE: '' };
const results = { passed: 0, failed: 0 };
// What the comparisons covered, shown at the end.
const covered = { marks: 0, loaded: 0, refused: 0, names: 0, extracted: 0, planned: 0, planRefused: 0 };

// A random source of its own, so that a failure comes back with its seed.
function random(seed) {
  let state = seed >>> 0 || 1;
  return (n) => {
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return state % n;
  };
}

function check(name, run) {
  try {
    run();
    results.passed += 1;
    // Only failures are told one by one: the cases are many.
  } catch (error) {
    results.failed += 1;
    console.log(`FAIL  ${name}\n${error.stack}`);
  }
}

function int32(value) {
  const bytes = Buffer.alloc(4);
  bytes.writeInt32LE(value);
  return bytes;
}

// The module's answers for the archive `bytes`, as the worker asks them.
function wasmDirectory(wasm, bytes) {
  const at = wasm._zw_alloc(Math.max(bytes.length, 1));
  wasm.HEAPU8.set(bytes, at);
  const end = wasm._zw_directory_bytes(at, bytes.length, bytes.length);
  if (end < 0) {
    wasm._zw_free(at);
    return { verdict: end };
  }
  const verdictAt = wasm._zw_alloc(4);
  const handle = wasm._zw_open(at, end, bytes.length, verdictAt);
  wasm._zw_free(verdictAt);
  wasm._zw_free(at);
  if (handle === 0) return { verdict: -99 };
  const count = wasm._zw_count(handle);
  const facts = wasm._zw_facts(handle);
  const stride = wasm._zw_facts_bytes();
  const view = new DataView(wasm.HEAPU8.buffer);
  const entries = [];
  for (let i = 0; i < count; ++i) {
    const f = facts + i * stride;
    const text = Buffer.from(wasm.HEAPU8.subarray(f + 32, f + 32 + view.getInt32(f + 20, true))).toString();
    const where = Buffer.from(wasm.HEAPU8.subarray(f + 72, f + 72 + view.getInt32(f + 24, true))).toString();
    entries.push({ size: view.getInt32(f, true), offset: view.getInt32(f + 4, true),
      held: view.getFloat64(f + 8, true), state: view.getInt32(f + 16, true), text, path: where });
  }
  wasm._zw_close(handle);
  return { verdict: 0, entries };
}

function freshDirectory() {
  return fs.mkdtempSync(path.join(scratch, 'run-'));
}

function run(program, args, cwd) {
  return childProcess.spawnSync(program, args, { cwd, env: environment });
}

// Compares the module with zorarc on one archive: it loads exactly when
// zorarc lists it, with the names of the list file, and each entry that the
// module calls complete, short or outside is extracted with as many bytes
// as the module says the archive holds, and zorarc -l marks each as the
// module does.
function compareArchive(wasm, bytes) {
  const ours = wasmDirectory(wasm, bytes);
  const dir = freshDirectory();
  fs.writeFileSync(path.join(dir, 'A.ARC'), bytes);
  const listed = run(zorarc, ['A.ARC'], dir);
  assert.strictEqual(listed.status === 0, ours.verdict === 0,
    `zorarc lists with status ${listed.status}, the module's verdict is ${ours.verdict}`);
  if (ours.verdict !== 0) {
    covered.refused += 1;
    return;
  }
  covered.loaded += 1;
  const lines = fs.readFileSync(path.join(dir, 'A.lst')).toString('latin1').split('\n').filter(Boolean);
  assert.strictEqual(lines.length, ours.entries.length);
  lines.forEach((line, i) => {
    const name = Buffer.from(line.slice(line.indexOf('\t') + 1), 'latin1').toString();
    if (ours.entries[i].text.includes('\uFFFD')) return;
    assert.strictEqual(name, ours.entries[i].text, `entry ${i}`);
    covered.names += 1;
  });
  fs.rmSync(path.join(dir, 'A.lst'));
  compareMarks(ours, run(zorarc, ['-l', 'A.ARC'], dir));
  run(zorarc, ['A.ARC', '*'], dir);
  // Only paths that one entry alone lands at, that no other entry goes
  // through as a directory, and that read alike on Linux, where only '/'
  // separates.
  const byPath = new Map();
  for (const entry of ours.entries) byPath.set(entry.path, (byPath.get(entry.path) || 0) + 1);
  ours.entries.forEach((entry, i) => {
    if (entry.state > 2 || byPath.get(entry.path) !== 1 || entry.text.includes('\\') ||
        entry.text.includes('\uFFFD') || entry.text.includes(':') ||
        [...byPath.keys()].some((other) => other.startsWith(`${entry.path}/`))) return;
    const file = path.join(dir, entry.path);
    if (!fs.existsSync(file)) return;  // extraction stopped before it
    const data = fs.readFileSync(file);
    assert.strictEqual(data.length, entry.held, `entry ${i} (${entry.text}): ${data.length} bytes extracted`);
    covered.extracted += 1;
    if (entry.state === 0) {
      assert.ok(data.equals(bytes.subarray(entry.offset, entry.offset + entry.size)), `entry ${i}'s bytes`);
    }
  });
}

// The marks of zorarc -l, by the module's state numbers.
const MARKS = ['', 'データ不足', 'アーカイブ外', '安全でない名前', 'ファイル名なし'];
const UNSAFE = 3;

// Compares the states with zorarc -l's marks. The module's rules are both
// systems' at once: a name unsafe or naming no file on Linux is so for the
// module too, and the module may find more so (a drive, a device name, a
// Windows stream); every other entry has the same mark.
function compareMarks(ours, listed) {
  assert.strictEqual(listed.status, 0, 'zorarc -l');
  const lines = listed.stdout.toString().split('\n').filter((line) => /^\d+\t-?\d+\t/.test(line));
  assert.strictEqual(lines.length, ours.entries.length, 'zorarc -l lines');
  lines.forEach((line, i) => {
    const mark = MARKS.indexOf(line.slice(line.lastIndexOf('\t') + 1));
    const state = ours.entries[i].state;
    assert.ok(mark >= 0, `entry ${i}: no mark of zorarc -l in ${JSON.stringify(line)}`);
    assert.strictEqual(Number(line.split('\t')[1]), ours.entries[i].size, `entry ${i}'s size`);
    if (mark >= UNSAFE || state < UNSAFE) {
      assert.strictEqual(state, mark, `entry ${i} (${ours.entries[i].text}): zorarc -l marks ${mark}`);
    }
    covered.marks += 1;
  });
}

// Names as stored in the random archives: plain, Japanese (with a 0x5C
// trail byte), in folders, unsafe, naming no file, and no code page 932.
const NAMES = [
  'A.TXT', 'B.BMP', 'sub/C.TXT', 'sub/D.TXT', 'sub', '\x95\x5C.TXT', '\x83\x5C', '\x94\x5C\x97\xCD',
  '../EVIL', '/ROOT', 'sub/', '.', 'a/./b', 'x/../y', '\x80BAD', '\xFF', 'FULL12345678', 'X:Y',
];

function randomArchive(next) {
  const count = next(7);
  const dataLength = next(64);
  const entries = [];
  for (let i = 0; i < count; ++i) {
    const start = 4 + 20 * count;
    const size = [0, 1, 5, 16, 100, -1][next(6)];
    const offset = [start, start + next(dataLength + 1), start + dataLength + 10, -4, 0][next(5)];
    entries.push({ name: NAMES[next(NAMES.length)], size, offset });
  }
  const parts = [int32(next(20) === 0 ? 70000 : count)];
  for (const entry of entries) {
    const field = Buffer.alloc(12);
    Buffer.from(entry.name, 'latin1').copy(field);
    parts.push(field, int32(entry.size), int32(entry.offset));
  }
  const data = Buffer.alloc(dataLength);
  for (let i = 0; i < dataLength; ++i) data[i] = next(256);
  parts.push(data);
  const whole = Buffer.concat(parts);
  return next(10) === 0 ? whole.subarray(0, next(whole.length + 1)) : whole;
}

// The module's plan of inputs named `names` (UTF-8, as a file's name is
// given) of `sizes`: the directory, or the problem and the member.
function wasmPlan(wasm, names, sizes) {
  const encoded = names.map((name) => Buffer.from(name));
  const inputs = wasm._zw_alloc(16 * Math.max(names.length, 1));
  const total = encoded.reduce((sum, name) => sum + name.length, 0);
  const block = wasm._zw_alloc(Math.max(total, 1));
  const directory = wasm._zw_alloc(4 + 20 * names.length);
  const outcome = wasm._zw_alloc(12);
  const view = new DataView(wasm.HEAPU8.buffer);
  let at = block;
  encoded.forEach((name, i) => {
    view.setInt32(inputs + 16 * i, 0, true);
    view.setInt32(inputs + 16 * i + 4, name.length, true);
    view.setFloat64(inputs + 16 * i + 8, sizes[i], true);
    wasm.HEAPU8.set(name, at);
    at += name.length;
  });
  const planned = wasm._zw_plan(inputs, block, names.length, directory, outcome) === 1;
  const answer = planned ? { directory: Buffer.from(wasm.HEAPU8.subarray(directory, directory + 4 + 20 * names.length)) }
    : { problem: view.getInt32(outcome, true), member: view.getInt32(outcome + 4, true) };
  for (const b of [inputs, block, directory, outcome]) wasm._zw_free(b);
  return answer;
}

// Inputs as zorarc-pack takes them on Linux: names that read alike there
// and under the page's rules for either system (no backslash, no colon,
// no two of one letter case).
const PACK_NAMES = ['A.TXT', 'B.BMP', 'sub/C.TXT', '表.TXT', 'ソ.TXT', '能力.TXT', 'TOO-LONG-NAME.TXT',
  'é.TXT', './A.TXT', 'sub//C.TXT', 'ｶﾀｶﾅ.TXT', '〜.TXT'];

function comparePlan(wasm, next) {
  const count = 1 + next(4);
  const names = [];
  const sizes = [];
  for (let i = 0; i < count; ++i) {
    names.push(PACK_NAMES[next(PACK_NAMES.length)]);
    sizes.push(next(40));
  }
  const dir = freshDirectory();
  names.forEach((name, i) => {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), Buffer.alloc(sizes[i], 0x41 + i));
  });
  // The last file written of one name is the one both read.
  names.forEach((name, i) => { sizes[i] = fs.statSync(path.join(dir, name)).size; });
  const ours = wasmPlan(wasm, names, sizes);
  const packed = run(zorarcPack, ['OUT.ARC', ...names], dir);
  const label = `${JSON.stringify(names)}: zorarc-pack status ${packed.status}, ${packed.stdout.toString().trim().split('\n').pop()}`;
  assert.strictEqual(packed.status === 0, Boolean(ours.directory), label);
  covered[ours.directory ? 'planned' : 'planRefused'] += 1;
  if (ours.directory) {
    const out = fs.readFileSync(path.join(dir, 'OUT.ARC'));
    assert.ok(out.subarray(0, ours.directory.length).equals(ours.directory), label);
  }
}

const made = require(path.resolve(wasmJs))();
Promise.resolve(made.ready || made).then((wasm) => {
  for (const directory of seedDirectories) {
    for (const name of fs.readdirSync(directory).sort()) {
      const bytes = fs.readFileSync(path.join(directory, name));
      check(`seed ${path.basename(directory)}/${name}`, () => compareArchive(wasm, bytes));
    }
  }
  const next = random(Number(process.env.ZORARC_RULES_SEED || 20261231));
  for (let i = 0; i < 200; ++i) {
    const bytes = randomArchive(next);
    check(`random archive ${i}`, () => compareArchive(wasm, bytes));
  }
  for (let i = 0; i < 100; ++i) check(`random pack plan ${i}`, () => comparePlan(wasm, next));
  fs.rmSync(scratch, { recursive: true, force: true });
  console.log(`covered: ${JSON.stringify(covered)}`);
  console.log(`${results.passed} passed, ${results.failed} failed`);
  process.exit(results.failed ? 1 : 0);
});
