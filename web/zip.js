// A zip of stored (not deflated) entries, written as one Blob from the
// members' slices, so that nothing is held whole: UTF-8 names (flag bit 11),
// '/' separators, DOS times, and ZIP64 records where a size or an offset
// needs them.
'use strict';

const StoredZip = (() => {
  const CRC_TABLE = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(crc, bytes) {
    let c = ~crc >>> 0;
    for (let i = 0; i < bytes.length; ++i) c = CRC_TABLE[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
    return ~c >>> 0;
  }

  // The CRC of a Blob, read in slices; `progress(bytes)` after each.
  async function crcOf(blob, sliceBytes, progress) {
    let crc = 0;
    for (let at = 0; at < blob.size; at += sliceBytes) {
      const end = Math.min(at + sliceBytes, blob.size);
      crc = crc32(crc, new Uint8Array(await blob.slice(at, end).arrayBuffer()));
      progress(end - at);
    }
    return crc;
  }

  // DOS date and time of a time in milliseconds, in local time, two-second
  // steps; a time before 1980 is 1980-01-01.
  function dosTime(ms) {
    let d = new Date(ms);
    if (d.getFullYear() < 1980) d = new Date(1980, 0, 1);
    const time = (d.getHours() << 11) | (d.getMinutes() << 5) | (d.getSeconds() >> 1);
    const date = ((d.getFullYear() - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate();
    return { time, date };
  }

  const U32 = 0xFFFFFFFF;
  const MADE_ON_UNIX = 3 << 8;
  const FILE_MODE = (0o100644 << 16) >>> 0;

  class Bytes {
    constructor(length) { this.buffer = new Uint8Array(length); this.view = new DataView(this.buffer.buffer); this.at = 0; }
    u16(v) { this.view.setUint16(this.at, v, true); this.at += 2; return this; }
    u32(v) { this.view.setUint32(this.at, v >>> 0, true); this.at += 4; return this; }
    u64(v) { this.u32(v % 0x100000000); return this.u32(Math.floor(v / 0x100000000)); }
    raw(bytes) { this.buffer.set(bytes, this.at); this.at += bytes.length; return this; }
  }

  // Gathers small arrays into parts of about PART_BYTES, so that a zip of
  // many small members is a Blob of few parts.
  const PART_BYTES = 4 * 1024 * 1024;
  class Parts {
    constructor() { this.parts = []; this.pending = []; this.pendingBytes = 0; }
    bytes(array) {
      this.pending.push(array);
      this.pendingBytes += array.length;
      if (this.pendingBytes >= PART_BYTES) this.flush();
    }
    blob(blob) { this.flush(); this.parts.push(blob); }
    flush() {
      if (this.pending.length === 0) return;
      const joined = new Uint8Array(this.pendingBytes);
      let at = 0;
      for (const array of this.pending) { joined.set(array, at); at += array.length; }
      this.parts.push(joined);
      this.pending = [];
      this.pendingBytes = 0;
    }
  }

  // The zip of `entries` ({name, crc, modified} and their data: {bytes}, a
  // Uint8Array, or {blob}) in order, as a Blob.
  function build(entries) {
    const encoder = new TextEncoder();
    const parts = new Parts();
    const central = [];
    let offset = 0;
    let centralBytes = 0;
    for (const entry of entries) {
      const name = encoder.encode(entry.name);
      const size = entry.bytes ? entry.bytes.length : entry.blob.size;
      const { time, date } = dosTime(entry.modified);
      const big = size >= U32 || offset >= U32;
      // The local header's ZIP64 field carries both sizes.
      const local = new Bytes(30 + name.length + (size >= U32 ? 20 : 0));
      local.u32(0x04034B50).u16(size >= U32 ? 45 : 20).u16(0x0800).u16(0).u16(time).u16(date)
        .u32(entry.crc).u32(size >= U32 ? U32 : size).u32(size >= U32 ? U32 : size)
        .u16(name.length).u16(size >= U32 ? 20 : 0).raw(name);
      if (size >= U32) local.u16(0x0001).u16(16).u64(size).u64(size);
      parts.bytes(local.buffer);
      if (entry.bytes) parts.bytes(entry.bytes); else parts.blob(entry.blob);
      // The central record's ZIP64 field holds, in order, what does not fit.
      const extra = (size >= U32 ? 16 : 0) + (offset >= U32 ? 8 : 0);
      const record = new Bytes(46 + name.length + (extra > 0 ? 4 + extra : 0));
      // Made on Unix, with the mode of a plain file: unzip then takes the
      // name as the flag says, where a DOS maker's names are read as
      // code page 437 first.
      record.u32(0x02014B50).u16(MADE_ON_UNIX | (big ? 45 : 20)).u16(big ? 45 : 20).u16(0x0800).u16(0)
        .u16(time).u16(date).u32(entry.crc)
        .u32(size >= U32 ? U32 : size).u32(size >= U32 ? U32 : size)
        .u16(name.length).u16(extra > 0 ? 4 + extra : 0).u16(0).u16(0).u16(0).u32(FILE_MODE)
        .u32(offset >= U32 ? U32 : offset).raw(name);
      if (extra > 0) {
        record.u16(0x0001).u16(extra);
        if (size >= U32) record.u64(size).u64(size);
        if (offset >= U32) record.u64(offset);
      }
      central.push(record.buffer);
      centralBytes += record.buffer.length;
      offset += local.buffer.length + size;
    }
    const count = entries.length;
    const zip64 = count >= 0xFFFF || offset >= U32 || centralBytes >= U32;
    const tail = [];
    if (zip64) {
      const end64 = new Bytes(56 + 20);
      end64.u32(0x06064B50).u64(44).u16(45).u16(45).u32(0).u32(0).u64(count).u64(count)
        .u64(centralBytes).u64(offset);
      end64.u32(0x07064B50).u32(0).u64(offset + centralBytes).u32(1);
      tail.push(end64.buffer);
    }
    const end = new Bytes(22);
    end.u32(0x06054B50).u16(0).u16(0).u16(zip64 ? 0xFFFF : count).u16(zip64 ? 0xFFFF : count)
      .u32(zip64 ? U32 : centralBytes).u32(zip64 ? U32 : offset).u16(0);
    tail.push(end.buffer);
    for (const record of [...central, ...tail]) parts.bytes(record);
    parts.flush();
    return new Blob(parts.parts, { type: 'application/zip' });
  }

  return { crc32, crcOf, build };
})();
