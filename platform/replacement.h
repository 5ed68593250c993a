// Files replaced whole: the list file and the archive that zorarc-pack
// writes, each written under a temporary name and renamed over the old one
// once complete.
#ifndef ZORARC_PLATFORM_REPLACEMENT_H_
#define ZORARC_PLATFORM_REPLACEMENT_H_

#include <cstddef>
#include <cstdint>

// A file written under a temporary name in the directory of the file it is
// to replace, and renamed over it only once complete: until then, whatever
// the name held (a file, a link to anything) is untouched, and a link is
// replaced by the new file rather than written through. Nothing but a
// regular file or a link is replaced (may_replace_node()).
//
// A regular file at the name (as lstat sees it, never through a link) is
// read-only when no write permission bit is set on it, whoever runs (root
// included), or when the run may not open it for writing (Windows: its
// read-only attribute); such a file is never replaced. The new file takes
// the mode, owner and group of the regular file it replaces, as far as the
// run may set them (Windows: its hidden, system and archive attributes);
// in place of anything else it has the mode of a file newly created.
// Linux: it takes exactly the replaced file's access ACL, none where that
// had none (entries inherited from the directory's default ACL are
// removed), and its user.* attributes, those the run may read (root: also
// trusted.* and security.*), read from the name without following a link;
// should any of them not be set, the replacement fails as a write does.
// Windows: it has the DACL its folder gives a new file.
//
// No temporary file outlives the run. Linux: where the file system allows,
// it has no name until the commit links it beside `path` and renames it
// over `path` with the ending signals held, so that not even SIGKILL or a
// power cut leaves it (but in the instant between the two). Elsewhere it is
// a named file, which the handler of every signal whose default action
// ends the run (and that is at its default action) removes first. Windows:
// the file is deleted when its handle closes, however the run ends, until
// the commit renames it through that handle.
struct ReplacementFile {
  std::intptr_t handle;
  bool write_failed;
  bool named_at_commit;  // the file has no lasting name before the commit
  bool flush;            // made durable before the rename and after it
  bool replaces_file;    // a regular file has the name: `owner` and `group` are its own
  std::uint32_t mode;    // Linux: the mode it gets; Windows: the attributes it takes
  std::int64_t owner;    // Linux only
  std::int64_t group;
  // Linux only: the extended attributes the new file takes from the file it
  // replaces, each a NUL-terminated name, a 4-byte length and the value
  // (null: none), and whether one of them is its access ACL.
  char* attributes;
  std::size_t attributes_size;
  bool has_access_acl;
  char temp_path[4096];
};

// How far a replacement guards against a crash of the system.
enum class Durability {
  kNone,           // a crash soon after may leave the name empty: for a file
                   // the run can write again from what it read (the list)
  kWhenReplacing,  // when something has the name, the new file's bytes reach
                   // the disk before the rename, and the rename after it,
                   // so that a crash leaves the old file or the new one
};

constexpr int kReplaceOk = 0;             // done: created, or committed
constexpr int kReplaceCannotCreate = -1;  // no temporary file, or `path` is a
                                          // read-only file or no node to replace
constexpr int kReplaceCannotWrite = -2;   // a write, the flush, the close or the rename failed

// Whether anything has the name `path`, which a replacement would take the
// place of: a file, a directory, a link wherever it leads, a pipe.
bool replacement_target_exists(const char* path);

// Whether a replacement may take the place of what has the name `path`:
// nothing, a regular file, or a symbolic link wherever it leads (Linux, as
// lstat sees it; Windows: a link or junction). A directory, a FIFO, a
// socket or a device is never replaced: it is no file of the run's to drop
// (Windows: a name that opens a device or a pipe, such as NUL.ARC, and
// whatever is no disk file). replacement_open() refuses the same.
bool may_replace_node(const char* path);

// Creates the temporary file for replacing `path`.
// Returns kReplaceOk or kReplaceCannotCreate: the latter also when
// may_replace_node() is false.
int replacement_open(const char* path, Durability durability, ReplacementFile* file);

// Appends `length` bytes. A failure is remembered for replacement_commit().
void replacement_write(ReplacementFile* file, const char* bytes, std::size_t length);

struct InputFile;  // platform/input_files.h

// Appends `length` bytes of `in` from its byte `offset` without reading them
// into the run's memory where the system can (Linux: copy_file_range, which
// clones on file systems that share blocks). Returns how many it appended,
// 0 to `length`: fewer where the system cannot (Windows always), or where
// the input ends or a read or write fails, so that the caller moves the
// rest by reads and replacement_write(), which tell each of those apart.
// REQUIRES: offset >= 0, length >= 0.
std::int64_t replacement_copy_from(ReplacementFile* file, InputFile* in, std::int64_t offset,
                                   std::int64_t length);

// Gives the file its mode and owner, flushes it as its durability asks,
// closes it and renames it over `path`. On any failure the temporary file
// is removed and `path` is left as it was.
// Returns kReplaceOk or kReplaceCannotWrite.
int replacement_commit(ReplacementFile* file, const char* path);

// Closes and removes the temporary file.
void replacement_abandon(ReplacementFile* file);

#endif  // ZORARC_PLATFORM_REPLACEMENT_H_
