// The page's zip writer past 4 GiB, where sizes and offsets need ZIP64
// records: a member of more than 4 GiB, then one that starts beyond it.
// The members' data are holes of a sparse file, so that nothing of that
// size is held or written; Python's zipfile and unzip then read the zip's
// records, and the small member after the big one back whole.
//
//   node zip_test.js ZIP_JS SCRATCH
//
// Ends with 'N passed, N failed'.
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const [zipJs, scratch] = process.argv.slice(2).map((a) => path.resolve(a));

// A Blob that only keeps its parts, so that the zip's layout can be laid
// out as a file with holes where the members' data go.
class PartsBlob {
  constructor(parts) {
    this.parts = parts;
    this.size = parts.reduce((sum, part) => sum + (part.length !== undefined ? part.length : part.size), 0);
  }
}
const context = vm.createContext({ Blob: PartsBlob, TextEncoder, Uint8Array, Uint32Array, DataView, Date, Math });
const StoredZip = vm.runInContext(`${fs.readFileSync(zipJs, 'utf8')}\nStoredZip;`, context);

// Writes `blob` at `file`, its member blobs ({size}) as holes.
function writeSparse(blob, file) {
  const descriptor = fs.openSync(file, 'w');
  let at = 0;
  for (const part of blob.parts) {
    if (part.length !== undefined) {
      fs.writeSync(descriptor, part, 0, part.length, at);
      at += part.length;
    } else {
      at += part.size;
    }
  }
  fs.ftruncateSync(descriptor, at);
  fs.closeSync(descriptor);
}

const results = { passed: 0, failed: 0 };
function check(name, run) {
  try {
    run();
    results.passed += 1;
    console.log(`ok    ${name}`);
  } catch (error) {
    results.failed += 1;
    console.log(`FAIL  ${name}\n${error.stack}`);
  }
}

const BIG = 2 ** 32 + 10;
const small = Buffer.from('after the big one\n');
const file = path.join(scratch, 'BIG.zip');

check('a member over 4 GiB and one past 4 GiB get ZIP64 records that readers take', () => {
  const modified = new Date(2020, 5, 15, 12, 30, 8).getTime();
  const zip = StoredZip.build([
    { name: 'BG/大.BMP', crc: 0, modified, blob: { size: BIG } },
    { name: 'あと.TXT', crc: StoredZip.crc32(0, small), modified, bytes: small },
  ]);
  writeSparse(zip, file);
  const read = childProcess.spawnSync('/usr/bin/python3', ['-c', `
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print(i.filename, i.file_size, i.compress_size, i.header_offset, i.flag_bits & 0x800)
    sys.stdout.write(z.read("あと.TXT").decode())
`, file], { encoding: 'utf8' });
  assert.strictEqual(read.status, 0, read.stderr);
  const localHeader = 30 + Buffer.byteLength('BG/大.BMP') + 20;
  assert.strictEqual(read.stdout, `BG/大.BMP ${BIG} ${BIG} 0 2048\n`
    + `あと.TXT ${small.length} ${small.length} ${localHeader + BIG} 2048\n${small}`);
  const listed = childProcess.spawnSync('unzip', ['-l', file], { encoding: 'utf8' });
  assert.strictEqual(listed.status, 0, listed.stdout + listed.stderr);
  assert.match(listed.stdout, new RegExp(`^${BIG}\\s+\\S+ 12:30\\s+BG/大.BMP$`, "m"));
  assert.match(listed.stdout, /2 files/);
});

fs.rmSync(file, { force: true });
console.log(`${results.passed} passed, ${results.failed} failed`);
process.exit(results.failed === 0 ? 0 : 1);
