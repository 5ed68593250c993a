// The folders given to zorarc-pack as inputs: the files below each, named
// and ordered as tar and `zip -r` would take them.
#ifndef ZORARC_CLI_PACK_FOLDERS_H_
#define ZORARC_CLI_PACK_FOLDERS_H_

#include "archive/format.h"
#include "archive/pack_inputs.h"
#include "platform/files.h"

// A file found below a folder.
struct FolderFile {
  const char* path;                  // the typed folder's path, then the path below it
  char stored[kEntryNameBytes + 1];  // the name it is stored under
  FileIdentity identity;             // the file the walk found
};

// The files of one folder argument, in the order they are packed; freed
// when it goes.
struct PackFolder {
  PackFolder() = default;
  PackFolder(const PackFolder&) = delete;
  PackFolder& operator=(const PackFolder&) = delete;
  ~PackFolder();

  bool walked = false;  // the argument was a folder, and its files are found
  FolderFile* files = nullptr;
  int count = 0;
  char* texts = nullptr;  // the paths
};

// Whether the file argument `argument` names a folder (following a link
// that it is itself, as any typed path is followed).
bool is_folder_argument(const char* argument);

// Finds the files below the folder `argument` into `folder`: its regular
// files, in every folder below it, never through a link. Each is named by
// `argument`, a '/' and its path below it, with a leading "./" dropped
// ("." gives "A.TXT", "data" gives "data/A.TXT"), and they are ordered by
// the bytes of the names they are stored under. The file `archive` names
// (the archive being written, when it exists) is left out, and so is a
// list file and a list kept as ".lst.bak" (is_list_or_kept_list_name()),
// each with kListFileSkipped. Every entry is checked before any is taken,
// in the byte order of its path: a link, a pipe or a device is refused as
// no regular file (kNotRegular), a folder that cannot be opened with
// kCannotOpenFile, and a name that cannot be stored as a typed one is.
// `most` files in all may be found. Returns false after printing why the
// folder cannot be packed.
bool find_folder_files(const char* argument, const FileIdentity* archive, int most,
                       PackFolder* folder);

// Adds the files of `folder`, in order, each held to be the file its walk
// found. Returns what add_found_input() returns.
int add_folder_inputs(const PackFolder& folder, PackInputs* inputs);

#endif  // ZORARC_CLI_PACK_FOLDERS_H_
