// The folders zorarc-pack takes as inputs: the folder the inputs are named
// from (-C), and the walk that finds the files below a folder given as an
// input, never through a link.
#ifndef ZORARC_PLATFORM_INPUT_FOLDERS_H_
#define ZORARC_PLATFORM_INPUT_FOLDERS_H_

#include <cstddef>

#include "platform/files.h"
#include "platform/member_files.h"

// ---- The folder inputs are named from ------------------------------------------

// Opens the folder `path` as open_member_root() opens zorarc's -C folder
// (following a link that `path` itself is, as tar's -C does; held for the
// run) and names every input from it for the rest of the run: the files of
// platform/input_files.h and the folders walked here. The archive and the
// list files stay named from the current directory. Linux names each input
// from the folder's descriptor (openat), Windows from its final path, which
// the handle held keeps where it is. Returns kRootOpened, kRootCannotOpen
// or kRootNoDescriptor (platform/member_files.h).
int set_input_root(const char* path);

// ---- Folders given as inputs --------------------------------------------------

// Whether `path`, named from the input root, is a folder (following a link
// that `path` itself is, as a typed path is followed).
bool is_input_folder(const char* path);

// What the walk finds below a folder.
enum class FolderEntry {
  kRegular,      // a regular file, with its identity
  kOtherKind,    // a link (never followed), a pipe, a device or a socket
  kUnopened,     // a folder below that cannot be opened, or one that became a link
                 // during the walk: nothing below it is found
  kPathTooLong,  // longer than the walk's most bytes: nothing below it is found
};

// Called for every entry below the folder but the folders themselves, in
// no particular order: `relative` is its path below the folder, its parts
// separated by '/' (UTF-8 on Windows). Returns false to end the walk.
using FolderVisit = bool (*)(void* context, const char* relative, FolderEntry entry,
                             const FileIdentity& identity);

constexpr int kWalkDone = 0;
constexpr int kWalkStopped = -1;       // `visit` returned false
constexpr int kWalkCannotOpen = -2;    // the folder itself cannot be opened
constexpr int kWalkNoDescriptor = -3;  // the run holds as many files open as it may

// Walks the folder `path` (named from the input root, followed as
// is_input_folder() follows it) and every folder below it, recursively,
// calling `visit` for each entry. A link below it is never followed: each
// folder is opened from its parent's open folder and refused when it is a
// link by then (Linux: openat with O_NOFOLLOW, then fdopendir; Windows: a
// handle that opens a reparse point itself and shares no deletion, held
// while the folder is read), so that a folder replaced by a link during the
// walk is not entered. An entry whose relative path has more than
// `most_bytes` bytes is given as kPathTooLong, and a folder of such a path is
// not entered. Returns kWalkDone, kWalkStopped, kWalkCannotOpen or
// kWalkNoDescriptor.
int walk_input_folder(const char* path, std::size_t most_bytes, FolderVisit visit, void* context);

#endif  // ZORARC_PLATFORM_INPUT_FOLDERS_H_
