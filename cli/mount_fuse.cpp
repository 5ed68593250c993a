// The mount through libfuse's low-level interface: inode numbers are index
// nodes, every answer comes from the index, with names, sizes and a file's
// bytes from positioned reads of the archive.
#define FUSE_USE_VERSION 312
#include "cli/mount_fuse.h"

#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>

#include "platform/files.h"
#include "platform/member_names.h"
#include "platform/mounting.h"

namespace {

// The times every node shows: the archive's modification time at first,
// both of the archive's times once a read has found it rewritten. Atomic,
// since any request reads them while a read may set them; a reply with a
// mix of old and new is dropped by the kernel, as the invalidation that
// follows them is newer than its request.
struct ShownTimes {
  std::atomic<std::int64_t> modified_seconds;
  std::atomic<std::int64_t> modified_nanoseconds;
  std::atomic<std::int64_t> changed_seconds;
  std::atomic<std::int64_t> changed_nanoseconds;
};

struct Served {
  MountedArchive mounted{};
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode_mask = 0;  // taken from every node's mode
  ShownTimes times{};
  // Whether the kernel opens files with no request at all once open answers
  // ENOSYS, keeping their pages cached as the mount wants; set by on_init()
  // before any request.
  bool opens_without_request = false;
  fuse_session* session = nullptr;
  // Held while names are made from the archive's entries: the conversion
  // of a name is one converter's state, which requests on several threads
  // would share.
  std::mutex naming;

  // The archive's state as last seen by a read, and whether the kernel is
  // to forget every node's pages and attributes: the forgetting thread's
  // work, which it is woken for, until the session ends.
  std::mutex lock;
  std::condition_variable wake;
  ArchiveStamp seen{};
  bool forget_all = false;
  bool ending = false;

  // Whether each directory (by its record) has been opened before: the
  // kernel keeps the listing of one opened again (see on_opendir()).
  std::unique_ptr<std::atomic<bool>[]> opened_before;
};

// Nothing in the folder changes while it is mounted, so the kernel may keep
// every name and attribute it has been given for as long as it likes.
constexpr double kCacheSeconds = 1e6;

constexpr unsigned kServingThreads = 4;

// Directory offsets: 0 and 1 are "." and "..", child i is at i + 2.
constexpr off_t kFirstChildOffset = 2;

// A directory's block size is the most that one readdir request can ask
// for: the C library sizes its directory buffer from st_blksize (up to
// 1 MiB), the kernel asks for as much as that buffer holds (up to the
// 1 MiB of libfuse's max_pages), and a listing of 65,535 names then takes 4
// requests where 32 KiB buffers took 81.
constexpr blksize_t kDirectoryBlockBytes = 1 << 20;
constexpr blksize_t kFileBlockBytes = 4096;

// At most what a readdirplus reply holds. The kernel makes an inode of every
// entry in one, which a listing of names alone does not need: replies of
// 1 MiB (6,000 entries) made `ls -R` of 65,535 names a third slower. 32 KiB,
// what the C library asked for before, still give a small directory's
// attributes in the one reply.
constexpr std::size_t kPlusReplyBytes = 32 << 10;

// A readdir reply is written in pieces of this size; a larger one goes on
// through a pipe, in the kernel's memory: a reply of 1 MiB held whole in
// the process would add as much to its memory, where the pieces add 32 KiB,
// and replies of 64 KiB made a listing of 65,535 names 15 % slower.
constexpr std::size_t kReplyPieceBytes = 32 << 10;

// What libfuse's own pipe holds beyond a reply spliced through it (the
// header's page and two more): a reply larger than a pipe of the system's
// most (1 MiB) less these would be copied into 1 MiB of the process's
// memory instead.
constexpr std::size_t kSpliceRoomBytes = 16 << 10;

// Room for one entry of a reply: a readdirplus entry's attributes and a
// name of kMaxLocalNameBytes, with room to spare.
constexpr std::size_t kMostEntryBytes = 512;

Served& served(fuse_req_t request) { return *static_cast<Served*>(fuse_req_userdata(request)); }

const MemberIndex& index_of(const Served& s) { return *s.mounted.index; }

// Node n is inode n + 1, so that the root is FUSE_ROOT_ID.
fuse_ino_t inode_of(std::int32_t node) { return static_cast<fuse_ino_t>(node) + 1; }

// The node of `inode`, or kIndexNone for a number the mount never gave.
std::int32_t node_of(const Served& s, fuse_ino_t inode) {
  if (inode < 1 || inode > static_cast<fuse_ino_t>(index_of(s).node_count)) {
    return kIndexNone;
  }
  return static_cast<std::int32_t>(inode - 1);
}

bool is_directory(const Served& s, std::int32_t node) {
  return index_of(s).nodes[node] == kDirectoryNode;
}

// A window that reads one entry at a time, for a request about one file.
EntryWindow single_entries(const Served& s) { return entry_window(s.mounted.source, 1); }

// The entry of a file's node, read through `window`. Returns false when the
// archive no longer holds it.
bool entry_of(const Served& s, std::int32_t node, EntryWindow* window, ArchiveEntry* entry) {
  return read_window_entry(window, index_entry(index_of(s), node), entry);
}

// A node's attributes, a file's size read through `window`. Returns false
// when the archive no longer holds the file's entry.
bool attributes_of(const Served& s, std::int32_t node, EntryWindow* window, struct stat* shown) {
  struct stat attributes {};
  attributes.st_ino = inode_of(node);
  if (is_directory(s, node)) {
    attributes.st_mode = S_IFDIR | (0555 & ~s.mode_mask);
    attributes.st_nlink =
        2 + static_cast<nlink_t>(index_directory(index_of(s), node)->subdirectories);
  } else {
    ArchiveEntry entry{};
    if (!entry_of(s, node, window, &entry)) {
      return false;
    }
    attributes.st_mode = S_IFREG | (0444 & ~s.mode_mask);
    attributes.st_nlink = 1;
    attributes.st_size = static_cast<off_t>(entry_bytes_held(entry, s.mounted.archive_size));
    attributes.st_blocks = static_cast<blkcnt_t>((attributes.st_size + 511) / 512);
  }
  attributes.st_uid = s.owner;
  attributes.st_gid = s.group;
  attributes.st_blksize = is_directory(s, node) ? kDirectoryBlockBytes : kFileBlockBytes;
  attributes.st_mtim.tv_sec = static_cast<time_t>(s.times.modified_seconds.load());
  attributes.st_mtim.tv_nsec = static_cast<long>(s.times.modified_nanoseconds.load());
  attributes.st_ctim.tv_sec = static_cast<time_t>(s.times.changed_seconds.load());
  attributes.st_ctim.tv_nsec = static_cast<long>(s.times.changed_nanoseconds.load());
  attributes.st_atim = attributes.st_mtim;
  *shown = attributes;
  return true;
}

bool entry_param_of(const Served& s, std::int32_t node, EntryWindow* window,
                    fuse_entry_param* param) {
  *param = fuse_entry_param{};
  param->ino = inode_of(node);
  param->generation = 1;
  param->attr_timeout = kCacheSeconds;
  param->entry_timeout = kCacheSeconds;
  return attributes_of(s, node, window, &param->attr);
}

void on_init(void* userdata, fuse_conn_info* connection) {
  auto* s = static_cast<Served*>(userdata);
  s->opens_without_request = (connection->capable & FUSE_CAP_NO_OPEN_SUPPORT) != 0;
  connection->want |= connection->capable & (FUSE_CAP_SPLICE_WRITE | FUSE_CAP_SPLICE_MOVE);
}

void on_lookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
  Served& s = served(request);
  const std::int32_t directory = node_of(s, parent);
  if (directory == kIndexNone || !is_directory(s, directory)) {
    fuse_reply_err(request, ENOTDIR);
    return;
  }
  EntryWindow window = lookup_window(s.mounted.source);
  std::int32_t child = kIndexNone;
  {
    const std::lock_guard<std::mutex> hold(s.naming);
    child = find_index_child(index_of(s), &window, directory, name, std::strlen(name));
  }
  if (child == kIndexNone) {
    // Inode 0 with a timeout: the kernel remembers that the name is absent.
    fuse_entry_param absent{};
    absent.entry_timeout = kCacheSeconds;
    fuse_reply_entry(request, &absent);
    return;
  }
  fuse_entry_param param{};
  if (!entry_param_of(s, child, &window, &param)) {
    fuse_reply_err(request, EIO);
    return;
  }
  fuse_reply_entry(request, &param);
}

void on_getattr(fuse_req_t request, fuse_ino_t inode, fuse_file_info* /*file*/) {
  const Served& s = served(request);
  const std::int32_t node = node_of(s, inode);
  if (node == kIndexNone) {
    fuse_reply_err(request, ENOENT);
    return;
  }
  EntryWindow window = single_entries(s);
  struct stat attributes {};
  if (!attributes_of(s, node, &window, &attributes)) {
    fuse_reply_err(request, EIO);
    return;
  }
  fuse_reply_attr(request, &attributes, kCacheSeconds);
}

void on_opendir(fuse_req_t request, fuse_ino_t inode, fuse_file_info* file) {
  Served& s = served(request);
  const std::int32_t node = node_of(s, inode);
  if (node == kIndexNone || !is_directory(s, node)) {
    fuse_reply_err(request, ENOTDIR);
    return;
  }
  // The kernel keeps the listing of a directory from its second opening on:
  // its first listing, which filling the kernel's cache would make a third
  // slower (65,535 entries), needs no requests to fill it, and every
  // listing after the second needs none at all, which made `ls -R` a third
  // faster and `cp -r` of 500 files a tenth.
  const auto record =
      static_cast<std::size_t>(index_directory(index_of(s), node) - index_of(s).directories);
  const bool again = s.opened_before[record].exchange(true, std::memory_order_relaxed);
  file->cache_readdir = again ? 1 : 0;
  file->keep_cache = again ? 1 : 0;
  fuse_reply_open(request, file);
}

// What a directory lists at an offset.
enum class Listed {
  kEntry,    // a name and its node
  kSkipped,  // a child whose name the archive no longer gives (rewritten since)
  kEnd,      // past the last
};

// The name of the directory entry at `offset` of `directory`, and its node,
// made in `name` through `window`.
Listed directory_entry(const Served& s, const IndexDirectory& directory, off_t offset,
                       EntryWindow* window, IndexName* name, std::int32_t* node) {
  const MemberIndex& index = index_of(s);
  if (offset < kFirstChildOffset) {
    // The root's ".." leads out of the mount: the kernel answers for it.
    *node = offset == 0 || directory.parent == kIndexNone ? directory.node : directory.parent;
    name->text = offset == 0 ? "." : "..";
    name->length = static_cast<std::size_t>(offset) + 1;
    return Listed::kEntry;
  }
  const off_t child = offset - kFirstChildOffset;
  if (child >= directory.child_count) {
    return Listed::kEnd;
  }
  *node = index_child(index, directory, static_cast<std::int32_t>(child));
  return index_node_name(index, window, *node, name) ? Listed::kEntry : Listed::kSkipped;
}

// A directory's reply as it is written: the piece in memory, and the pipe
// that the pieces before it went to, once there were more than one.
struct DirectoryReply {
  char* piece;
  std::size_t used;   // in the piece
  std::size_t limit;  // the most the whole reply may hold
  std::size_t sent;   // what went to the pipe
  ReplyPipe pipe;
  bool piped;
  bool broken;  // a write to the pipe failed: the reply is an error
  // A plain entry's attributes, cleared once for the whole reply: clearing
  // them for every entry took half of a listing's own time.
  struct stat kind;
};

// Adds `length` bytes to the reply. A full piece goes to the pipe whole,
// so that every write but the last fills its pipe pages and the pipe's
// capacity holds the limit; the pipe is opened before the first piece
// fills, so that an entry is never cut by a pipe smaller than asked.
// Returns false when the bytes do not fit.
bool append_reply(DirectoryReply* reply, const char* bytes, std::size_t length) {
  if (!reply->piped && reply->used + length > kReplyPieceBytes) {
    if (!open_reply_pipe(reply->limit, &reply->pipe)) {
      return false;
    }
    reply->piped = true;
    reply->limit = std::min(reply->limit, reply->pipe.capacity - kSpliceRoomBytes);
  }
  if (reply->sent + reply->used + length > reply->limit) {
    return false;
  }
  while (reply->used + length > kReplyPieceBytes) {
    const std::size_t part = kReplyPieceBytes - reply->used;
    std::memcpy(reply->piece + reply->used, bytes, part);
    if (!write_reply_pipe(reply->pipe, reply->piece, kReplyPieceBytes)) {
      reply->broken = true;
      return false;
    }
    reply->sent += kReplyPieceBytes;
    reply->used = 0;
    bytes += part;
    length -= part;
  }
  std::memcpy(reply->piece + reply->used, bytes, length);
  reply->used += length;
  return true;
}

// Sends the reply: the piece alone, or everything through the pipe.
void send_directory_reply(fuse_req_t request, DirectoryReply* reply) {
  if (!reply->piped) {
    fuse_reply_buf(request, reply->piece, reply->used);
    return;
  }
  if (reply->broken || !write_reply_pipe(reply->pipe, reply->piece, reply->used)) {
    fuse_reply_err(request, EIO);
    return;
  }
  fuse_bufvec data = FUSE_BUFVEC_INIT(reply->sent + reply->used);
  data.buf[0].flags = FUSE_BUF_IS_FD;
  data.buf[0].fd = reply->pipe.read_end;
  if (fuse_reply_data(request, &data, FUSE_BUF_SPLICE_MOVE) != 0) {
    fuse_reply_err(request, EIO);
  }
}

// Adds the entry of `child` named `name` at `at` to the reply, with its
// attributes for readdirplus. Returns false when it does not fit.
bool add_directory_entry(fuse_req_t request, const Served& s, std::int32_t child, const char* name,
                         off_t at, bool plus, EntryWindow* window, DirectoryReply* reply) {
  char bytes[kMostEntryBytes];
  std::size_t needed = 0;
  if (plus) {
    fuse_entry_param param{};
    if (!entry_param_of(s, child, window, &param)) {
      return true;  // the archive no longer holds it: left out
    }
    needed = fuse_add_direntry_plus(request, bytes, sizeof bytes, name, &param, at);
  } else {
    // A plain entry holds the inode number and the type alone, the only
    // attributes that libfuse reads of it.
    reply->kind.st_ino = inode_of(child);
    reply->kind.st_mode = is_directory(s, child) ? S_IFDIR : S_IFREG;
    needed = fuse_add_direntry(request, bytes, sizeof bytes, name, &reply->kind, at);
  }
  return needed <= sizeof bytes && append_reply(reply, bytes, needed);
}

// Replies to readdir or readdirplus with as many entries from `offset` on as
// `size` bytes hold (readdirplus: kPlusReplyBytes at most).
void reply_directory(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t offset,
                     bool plus) {
  Served& s = served(request);
  const std::int32_t node = node_of(s, inode);
  if (node == kIndexNone || !is_directory(s, node) || offset < 0) {
    fuse_reply_err(request, ENOTDIR);
    return;
  }
  const IndexDirectory& directory = *index_directory(index_of(s), node);
  DirectoryReply reply{};
  reply.limit = plus ? std::min(size, kPlusReplyBytes) : size;
  reply.piece = static_cast<char*>(std::malloc(kReplyPieceBytes));
  if (reply.piece == nullptr) {
    fuse_reply_err(request, ENOMEM);
    return;
  }
  // The children of a directory are most often entries in a row: one read
  // brings the next ones.
  EntryWindow window = entry_window(s.mounted.source, kEntryWindowEntries);
  IndexName name;
  std::int32_t child = kIndexNone;
  {
    const std::lock_guard<std::mutex> hold(s.naming);
    for (off_t at = offset;; ++at) {
      const Listed listed = directory_entry(s, directory, at, &window, &name, &child);
      if (listed == Listed::kEnd ||
          (listed == Listed::kEntry &&
           !add_directory_entry(request, s, child, name.text, at + 1, plus, &window, &reply))) {
        break;
      }
    }
  }
  send_directory_reply(request, &reply);
  if (reply.piped) {
    close_reply_pipe(&reply.pipe);
  }
  std::free(reply.piece);
}

void on_readdir(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t offset,
                fuse_file_info* /*file*/) {
  reply_directory(request, inode, size, offset, false);
}

void on_readdirplus(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t offset,
                    fuse_file_info* /*file*/) {
  reply_directory(request, inode, size, offset, true);
}

void on_open(fuse_req_t request, fuse_ino_t inode, fuse_file_info* file) {
  const Served& s = served(request);
  const std::int32_t node = node_of(s, inode);
  if (node == kIndexNone) {
    fuse_reply_err(request, ENOENT);
  } else if (is_directory(s, node)) {
    fuse_reply_err(request, EISDIR);
  } else if ((file->flags & O_ACCMODE) != O_RDONLY || (file->flags & O_TRUNC) != 0) {
    fuse_reply_err(request, EROFS);
  } else if (s.opens_without_request) {
    // Two requests fewer for every file opened (open and release): a
    // folder of many small files is read at twice the speed.
    fuse_reply_err(request, ENOSYS);
  } else {
    // The page cache serves mmap and repeated reads; the archive's bytes
    // are read once per page.
    file->keep_cache = 1;
    fuse_reply_open(request, file);
  }
}

void show_times(ShownTimes* times, const std::timespec& modified, const std::timespec& changed) {
  times->modified_seconds = modified.tv_sec;
  times->modified_nanoseconds = modified.tv_nsec;
  times->changed_seconds = changed.tv_sec;
  times->changed_nanoseconds = changed.tv_nsec;
}

// A rewrite in place leaves the sizes and times the kernel holds, and the
// pages it has cached, while the bytes read from now on are new ones: a
// reader that checks times would take a mix of both for one file. So each
// read looks at the archive first. The one that finds it changed shows the
// new times, has the kernel forget its own node's attributes before it
// answers (never its pages, which the kernel holds locked for this read),
// and leaves every node's pages and attributes to the forgetting thread.
// Returns the archive's size now, or -1 when it cannot be read.
std::int64_t notice_rewrite(Served& s, fuse_ino_t inode) {
  ArchiveStamp now{};
  if (!read_archive_stamp(s.mounted.archive, &now)) {
    return -1;
  }
  {
    const std::lock_guard<std::mutex> hold(s.lock);
    if (same_archive_stamp(now, s.seen)) {
      return now.size;
    }
    s.seen = now;
    show_times(&s.times, now.modified, now.changed);
    s.forget_all = true;
  }
  fuse_lowlevel_notify_inval_inode(s.session, inode, -1, 0);
  s.wake.notify_one();
  return now.size;
}

void on_read(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t offset,
             fuse_file_info* /*file*/) {
  Served& s = served(request);
  const std::int64_t archive_size = notice_rewrite(s, inode);
  const std::int32_t node = node_of(s, inode);
  if (node == kIndexNone || is_directory(s, node) || offset < 0) {
    fuse_reply_err(request, EINVAL);
    return;
  }
  EntryWindow window = single_entries(s);
  ArchiveEntry entry{};
  if (!entry_of(s, node, &window, &entry)) {
    fuse_reply_err(request, EIO);
    return;
  }
  const std::int64_t held = entry_bytes_held(entry, s.mounted.archive_size);
  if (offset >= held) {
    fuse_reply_buf(request, nullptr, 0);
    return;
  }
  const std::int64_t length =
      std::min<std::int64_t>(static_cast<std::int64_t>(size), held - offset);
  const std::int64_t from = entry.offset + offset;
  // An archive cut short since it was mounted gives an error, never fewer
  // bytes than the size promised nor bytes from elsewhere.
  if (archive_size < 0 || from > archive_size - length) {
    fuse_reply_err(request, EIO);
    return;
  }
  // The archive's pages go to the kernel's pipe and on to the reader
  // without a copy through this process (splice), where the kernel takes
  // them so.
  fuse_bufvec data = FUSE_BUFVEC_INIT(static_cast<std::size_t>(length));
  data.buf[0].flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK);
  data.buf[0].fd = archive_descriptor(s.mounted.archive);
  data.buf[0].pos = static_cast<off_t>(from);
  if (fuse_reply_data(request, &data, FUSE_BUF_SPLICE_MOVE) != 0) {
    fuse_reply_err(request, EIO);
  }
}

void on_statfs(fuse_req_t request, fuse_ino_t /*inode*/) {
  const Served& s = served(request);
  struct statvfs status {};
  status.f_bsize = 4096;
  status.f_frsize = 4096;
  status.f_blocks = static_cast<fsblkcnt_t>((s.mounted.archive_size + 4095) / 4096);
  status.f_files = static_cast<fsfilcnt_t>(index_of(s).node_count);
  status.f_namemax = kMaxLocalNameBytes - 1;
  fuse_reply_statfs(request, &status);
}

// Every change is refused, should the kernel ask at all on a read-only mount.
void refuse(fuse_req_t request) { fuse_reply_err(request, EROFS); }

fuse_lowlevel_ops operations() {
  fuse_lowlevel_ops ops{};
  ops.init = on_init;
  ops.lookup = on_lookup;
  ops.getattr = on_getattr;
  ops.opendir = on_opendir;
  ops.readdir = on_readdir;
  ops.readdirplus = on_readdirplus;
  ops.open = on_open;
  ops.read = on_read;
  ops.statfs = on_statfs;
  ops.setattr = [](fuse_req_t r, fuse_ino_t, struct stat*, int, fuse_file_info*) { refuse(r); };
  ops.mknod = [](fuse_req_t r, fuse_ino_t, const char*, mode_t, dev_t) { refuse(r); };
  ops.mkdir = [](fuse_req_t r, fuse_ino_t, const char*, mode_t) { refuse(r); };
  ops.unlink = [](fuse_req_t r, fuse_ino_t, const char*) { refuse(r); };
  ops.rmdir = [](fuse_req_t r, fuse_ino_t, const char*) { refuse(r); };
  ops.symlink = [](fuse_req_t r, const char*, fuse_ino_t, const char*) { refuse(r); };
  ops.rename = [](fuse_req_t r, fuse_ino_t, const char*, fuse_ino_t, const char*, unsigned int) {
    refuse(r);
  };
  ops.link = [](fuse_req_t r, fuse_ino_t, fuse_ino_t, const char*) { refuse(r); };
  ops.write = [](fuse_req_t r, fuse_ino_t, const char*, std::size_t, off_t, fuse_file_info*) {
    refuse(r);
  };
  ops.create = [](fuse_req_t r, fuse_ino_t, const char*, mode_t, fuse_file_info*) { refuse(r); };
  ops.setxattr = [](fuse_req_t r, fuse_ino_t, const char*, const char*, std::size_t, int) {
    refuse(r);
  };
  ops.removexattr = [](fuse_req_t r, fuse_ino_t, const char*) { refuse(r); };
  ops.fallocate = [](fuse_req_t r, fuse_ino_t, int, off_t, off_t, fuse_file_info*) { refuse(r); };
  return ops;
}

// The archive's path as the mount's source in the system's mount table,
// with the two bytes that libfuse's option lists give a meaning escaped.
// The user's options follow, which libfuse reads later and so lets win
// (fsname=).
std::string mount_options(const char* archive_path, const char* more) {
  std::string options = "ro,default_permissions,subtype=zorarc,fsname=";
  for (const char* p = archive_path; *p != '\0'; ++p) {
    if (*p == ',' || *p == '\\') {
      options += '\\';
    }
    options += *p;
  }
  if (more != nullptr) {
    options += more;
  }
  return options;
}

// The forgetting thread: has the kernel drop every node's attributes, and
// every file's cached pages, each time a read has found the archive
// rewritten, until the session ends. A read handler cannot do it: dropping
// the pages of a file being read waits for that read.
void forget_on_rewrite(Served* s) {
  const MemberIndex& index = index_of(*s);
  std::unique_lock<std::mutex> hold(s->lock);
  for (;;) {
    s->wake.wait(hold, [s] { return s->forget_all || s->ending; });
    if (s->ending) {
      return;
    }
    s->forget_all = false;
    hold.unlock();
    for (std::int32_t node = 0; node < index.node_count; ++node) {
      // Offset 0 and length 0: the attributes and every page, a file's
      // bytes or a directory's kept listing.
      fuse_lowlevel_notify_inval_inode(s->session, inode_of(node), 0, 0);
    }
    hold.lock();
  }
}

// Serves the mounted session until it ends. Returns kServeDone or
// kServeFailed.
int serve_session(Served* s, bool foreground) {
  if (fuse_daemonize(foreground ? 1 : 0) != 0) {
    return kServeFailed;
  }
  fuse_loop_config* config = fuse_loop_cfg_create();
  if (config == nullptr) {
    return kServeFailed;
  }
  // A few threads serve concurrent readers; each more costs a wake-up per
  // request when the folder is read file by file.
  fuse_loop_cfg_set_max_threads(config, kServingThreads);
  // Started after fuse_daemonize(), whose fork keeps no thread but its own,
  // and with every signal held, as libfuse starts its own threads: the loop
  // ends on a signal only when its own thread takes it.
  hold_signals(true);
  std::thread forgetting(forget_on_rewrite, s);
  hold_signals(false);
  const int ended = fuse_session_loop_mt(s->session, config);
  {
    const std::lock_guard<std::mutex> hold(s->lock);
    s->ending = true;
  }
  s->wake.notify_one();
  forgetting.join();
  fuse_loop_cfg_destroy(config);
  // A signal ends the loop with its number: an unmount asked for.
  return ended >= 0 ? kServeDone : kServeFailed;
}

// libfuse gives no word on whether its unmount worked. The kernel ends the
// connection once the mount is gone, or detached with files still open
// (then no longer in the mount table); else the mount is still there,
// which is detached here if it can be (root alone may). Returns 0, or the
// system's error number that says why it stays.
int unmount_problem(fuse_session* session, std::int64_t mount_id, const char* point) {
  const int watch = watch_connection(fuse_session_fd(session));
  fuse_session_unmount(session);
  if (watch < 0 || connection_ended(watch) || mount_id < 0 || !mount_present(mount_id)) {
    return 0;
  }
  const int problem = detach_mount(point);
  return problem != 0 ? problem : (mount_present(mount_id) ? EBUSY : 0);
}

// Mounts `s` at the absolute `point` and serves it. Returns a kServe result.
int mount_and_serve(Served* s, const char* point, bool foreground, int* reason) {
  int result = kServeCannotMount;
  *reason = EIO;
  if (fuse_set_signal_handlers(s->session) != 0) {
    return result;
  }
  // libfuse's own word on a refusal goes to standard error: the reason
  // here is only whether /dev/fuse opens at all.
  *reason = fuse_device_problem() != 0 ? kNoFuseDevice : kFuseRefused;
  if (fuse_session_mount(s->session, point) == 0) {
    const std::int64_t mount_id = find_mount(point, "fuse.zorarc");
    result = serve_session(s, foreground);
    const int problem = unmount_problem(s->session, mount_id, point);
    if (problem != 0) {
      *reason = problem;
      result = kServeCannotUnmount;
    }
  }
  fuse_remove_signal_handlers(s->session);
  return result;
}

}  // namespace

int serve_archive(const MountedArchive& mounted, const MountRequest& request, int* reason) {
  *reason = mount_point_problem(request.mountpoint, request.may_hold_files);
  if (*reason != 0) {
    return kServeCannotMount;
  }
  const auto directories = static_cast<std::size_t>(mounted.index->directory_count);
  std::unique_ptr<std::atomic<bool>[]> opened(new (std::nothrow) std::atomic<bool>[directories]());
  if (opened == nullptr) {
    *reason = ENOMEM;
    return kServeCannotMount;
  }
  // libfuse changes to / once mounted: a relative point would name another
  // folder when it unmounts.
  char* point = absolute_path(request.mountpoint);
  if (point == nullptr) {
    *reason = errno;
    return kServeCannotMount;
  }
  const MountOwner owner = running_user();
  Served s;
  s.mounted = mounted;
  s.opened_before = std::move(opened);
  s.owner = static_cast<uid_t>(request.shows_owner ? request.owner : owner.user);
  s.group = static_cast<gid_t>(request.shows_group ? request.group : owner.group);
  s.mode_mask = static_cast<mode_t>(request.mode_mask);
  if (read_archive_stamp(mounted.archive, &s.seen)) {
    show_times(&s.times, s.seen.modified, s.seen.modified);
  }
  const fuse_lowlevel_ops ops = operations();
  std::string options = mount_options(mounted.archive_path, request.fuse_options);
  char program[] = "zorarc-mount";
  char option_flag[] = "-o";
  char* argv[] = {program, option_flag, options.data(), nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, argv);
  s.session = fuse_session_new(&args, &ops, sizeof ops, &s);
  fuse_opt_free_args(&args);
  int result = kServeCannotMount;
  *reason = kFuseRefused;  // options that libfuse takes apart, as allow_root with allow_other
  if (s.session != nullptr) {
    result = mount_and_serve(&s, point, request.foreground, reason);
    fuse_session_destroy(s.session);
  }
  std::free(point);
  return result;
}
