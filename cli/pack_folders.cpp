// The folders given to zorarc-pack as inputs.
#include "cli/pack_folders.h"

#include <cstdlib>
#include <cstring>

#include "archive/pack_names.h"
#include "archive/results.h"
#include "cli/list_file.h"
#include "cli/messages.h"
#include "cli/pack_command.h"
#include "platform/console.h"
#include "platform/input_folders.h"
#include "platform/member_names.h"
#include "platform/member_path.h"

namespace {

// What one entry below the folder is to the packing.
enum class Found {
  kFile,
  kList,         // skipped, with a line
  kOtherKind,    // refused
  kUnopened,     // refused
  kPathTooLong,  // refused: no name of that length can be stored
};

struct FoundEntry {
  std::size_t path_at;  // into the gathering's texts, until they stop moving
  const char* path;
  Found kind;
  FileIdentity identity;
};

// Separators of a typed path: '/', and on Windows '\' too.
bool is_path_separator(char c) {
  return c == '/' || (kSystemNameRules == NameRules::kWindows && c == '\\');
}

// `path` after its leading "./" steps, each with the separators after it.
const char* without_leading_dots(const char* path) {
  while (path[0] == '.' && is_path_separator(path[1])) {
    path += 2;
    while (is_path_separator(path[0])) {
      ++path;
    }
  }
  return path;
}

// The entries of one walk, as they are found.
struct Gathering {
  const char* folder;  // as typed
  std::size_t folder_length;
  bool add_separator;  // the typed path does not end in one
  const FileIdentity* archive;
  int most;
  FoundEntry* entries = nullptr;
  int count = 0;
  std::size_t capacity = 0;
  char* texts = nullptr;
  std::size_t used = 0;
  std::size_t room = 0;
  bool no_memory = false;
  bool too_many = false;
};

bool grow(void** block, std::size_t* capacity, std::size_t wanted, std::size_t unit) {
  if (wanted <= *capacity) {
    return true;
  }
  std::size_t grown = *capacity < 64 ? 64 : *capacity + *capacity / 2;
  if (grown < wanted) {
    grown = wanted;
  }
  void* moved = std::realloc(*block, grown * unit);
  if (moved == nullptr) {
    return false;
  }
  *block = moved;
  *capacity = grown;
  return true;
}

// The most bytes the path of `relative` takes, its NUL included.
std::size_t joined_capacity(const Gathering& gathering, const char* relative) {
  return gathering.folder_length + (gathering.add_separator ? 1 : 0) + std::strlen(relative) + 1;
}

// Writes into `path` (joined_capacity() bytes) the typed folder's path, a
// separator and `relative`, its leading "./" dropped. Returns its length.
std::size_t join_path(const Gathering& gathering, const char* relative, char* path) {
  std::memcpy(path, gathering.folder, gathering.folder_length);
  std::size_t end = gathering.folder_length;
  if (gathering.add_separator) {
    path[end++] = '/';
  }
  const std::size_t relative_length = std::strlen(relative);
  std::memcpy(path + end, relative, relative_length + 1);
  end += relative_length;
  const auto dropped = static_cast<std::size_t>(without_leading_dots(path) - path);
  std::memmove(path, path + dropped, end - dropped + 1);
  return end - dropped;
}

// Keeps the path of `relative` (join_path()) in the texts, at `*at`.
// Returns false when memory is short.
bool keep_path(Gathering* gathering, const char* relative, std::size_t* at) {
  void* texts = gathering->texts;
  if (!grow(&texts, &gathering->room, gathering->used + joined_capacity(*gathering, relative), 1)) {
    return false;
  }
  gathering->texts = static_cast<char*>(texts);
  *at = gathering->used;
  gathering->used += join_path(*gathering, relative, gathering->texts + gathering->used) + 1;
  return true;
}

// Whether every file below the folder would have an unsafe name (an
// absolute path, a step up): such a folder is refused by its own path,
// unwalked, so that `zorarc-pack A.ARC /` never walks the whole system
// to refuse its first file. Prints the refusal.
bool folder_is_unsafe(const Gathering& gathering) {
  constexpr char kProbe[] = "X";
  const std::size_t capacity = joined_capacity(gathering, kProbe);
  char* path = static_cast<char*>(std::malloc(capacity));
  if (path == nullptr) {
    return false;  // the walk then finds out what it can
  }
  join_path(gathering, kProbe, path);
  char stored[kEntryNameBytes + 1];
  PackProblem why = PackProblem::kBadName;
  const bool unsafe = !make_stored_name(path, stored, &why) && why == PackProblem::kUnsafeName;
  std::free(path);
  if (unsafe) {
    print_pack_refusal(PackProblem::kUnsafeName, gathering.folder);
  }
  return unsafe;
}

Found kind_of(FolderEntry entry, const char* relative) {
  if (is_list_or_kept_list_name(relative)) {
    return Found::kList;
  }
  switch (entry) {
    case FolderEntry::kRegular:
      return Found::kFile;
    case FolderEntry::kOtherKind:
      return Found::kOtherKind;
    case FolderEntry::kUnopened:
      return Found::kUnopened;
    case FolderEntry::kPathTooLong:
      return Found::kPathTooLong;
  }
  return Found::kOtherKind;
}

bool gather_entry(void* context, const char* relative, FolderEntry entry,
                  const FileIdentity& identity) {
  auto* gathering = static_cast<Gathering*>(context);
  // The archive is never its own member: the run that packs a folder into
  // an archive inside it leaves it out, as tar and zip do.
  if (entry == FolderEntry::kRegular && gathering->archive != nullptr &&
      same_file(identity, *gathering->archive)) {
    return true;
  }
  if (gathering->count >= gathering->most) {
    gathering->too_many = true;
    return false;
  }
  void* entries = gathering->entries;
  const bool room = grow(&entries, &gathering->capacity,
                         static_cast<std::size_t>(gathering->count) + 1, sizeof(FoundEntry));
  gathering->entries = static_cast<FoundEntry*>(entries);
  std::size_t at = 0;
  if (!room || !keep_path(gathering, relative, &at)) {
    gathering->no_memory = true;
    return false;
  }
  gathering->entries[gathering->count++] = {at, nullptr, kind_of(entry, relative), identity};
  return true;
}

int by_path(const void* a, const void* b) {
  return std::strcmp(static_cast<const FoundEntry*>(a)->path,
                     static_cast<const FoundEntry*>(b)->path);
}

int by_stored_name(const void* a, const void* b) {
  return std::strcmp(static_cast<const FolderFile*>(a)->stored,
                     static_cast<const FolderFile*>(b)->stored);
}

// Walks the folder into `gathering`. Returns false after printing why it
// cannot be walked.
bool walk_folder(const char* argument, Gathering* gathering) {
  // No name longer than this can be stored: every stored byte is one
  // byte at least of its local name.
  const std::size_t typed = gathering->folder_length + (gathering->add_separator ? 1 : 0);
  const std::size_t most_bytes = typed < kMaxLocalNameBytes ? kMaxLocalNameBytes - typed : 0;
  const int walked = walk_input_folder(argument, most_bytes, gather_entry, gathering);
  if (gathering->too_many || gathering->no_memory) {
    console_print(kTooMany);  // more than an archive holds, or than memory does
  } else if (walked == kWalkNoDescriptor) {
    console_print(kNoDescriptor);
  } else if (walked == kWalkCannotOpen) {
    console_print(kCannotOpenFile, {pack_input(argument)});
  } else {
    return true;
  }
  return false;
}

// Goes through the entries in the order of their paths: prints the line of
// each list file, and refuses the first entry that cannot be packed; each
// file's stored name is made into `folder`. Returns false after printing
// why.
bool take_entries(Gathering* gathering, PackFolder* folder) {
  for (int i = 0; i < gathering->count; ++i) {
    FoundEntry& entry = gathering->entries[i];
    entry.path = gathering->texts + entry.path_at;
  }
  if (gathering->count > 0) {
    std::qsort(gathering->entries, static_cast<std::size_t>(gathering->count), sizeof(FoundEntry),
               by_path);
  }
  folder->files = static_cast<FolderFile*>(std::malloc(
      static_cast<std::size_t>(gathering->count > 0 ? gathering->count : 1) * sizeof(FolderFile)));
  if (folder->files == nullptr) {
    console_print(kTooMany);
    return false;
  }
  for (int i = 0; i < gathering->count; ++i) {
    const FoundEntry& entry = gathering->entries[i];
    PackProblem why = PackProblem::kBadName;
    switch (entry.kind) {
      case Found::kList:
        console_print(kListFileSkipped, {pack_input(entry.path)});
        continue;
      case Found::kOtherKind:
        print_pack_refusal(PackProblem::kNotRegular, entry.path);
        return false;
      case Found::kUnopened:
        print_pack_refusal(PackProblem::kCannotOpen, entry.path);
        return false;
      case Found::kPathTooLong:
        print_pack_refusal(PackProblem::kNameTooLong, entry.path);
        return false;
      case Found::kFile:
        break;
    }
    FolderFile& file = folder->files[folder->count];
    if (!make_stored_name(entry.path, file.stored, &why)) {
      print_pack_refusal(why, entry.path);
      return false;
    }
    file.path = entry.path;
    file.identity = entry.identity;
    ++folder->count;
  }
  std::qsort(folder->files, static_cast<std::size_t>(folder->count), sizeof(FolderFile),
             by_stored_name);
  return true;
}

}  // namespace

PackFolder::~PackFolder() {
  std::free(files);
  std::free(texts);
}

bool is_folder_argument(const char* argument) { return is_input_folder(argument); }

bool find_folder_files(const char* argument, const FileIdentity* archive, int most,
                       PackFolder* folder) {
  Gathering gathering;
  gathering.folder = argument;
  gathering.folder_length = std::strlen(argument);
  gathering.add_separator =
      gathering.folder_length > 0 && !is_path_separator(argument[gathering.folder_length - 1]);
  gathering.archive = archive;
  gathering.most = most;
  const bool found = !folder_is_unsafe(gathering) && walk_folder(argument, &gathering) &&
                     take_entries(&gathering, folder);
  folder->walked = found;
  std::free(gathering.entries);
  // The files' paths point into the texts, which the folder keeps.
  folder->texts = gathering.texts;
  return found;
}

int add_folder_inputs(const PackFolder& folder, PackInputs* inputs) {
  int added = kInputsDone;
  for (int i = 0; i < folder.count && added == kInputsDone; ++i) {
    const FolderFile& file = folder.files[i];
    added = add_found_input(inputs, file.stored, file.path, &file.identity);
  }
  return added;
}
