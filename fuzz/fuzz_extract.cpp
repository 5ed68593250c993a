// A whole extract run: the directory is loaded, the selection read and the
// selected entries written, inside a directory of their own.
//
// Input: the first byte picks the selection, '*' when it is odd, otherwise a
// list file of the next (byte / 2) bytes; the rest is the archive. The run
// happens in <scratch>/1/2/3/w with the archive there as a.arc, so that a
// name which climbed out (three steps is the most twelve bytes allow next
// to a file name) would leave a file where the checks look.
//
// Links are planted in the work directory before each run, for names to
// meet: directory links out of it (relative and absolute), one to a
// directory inside it, a dangling one, and one to a file outside that a
// member's name ends in; and a hard link to that file. None may be written
// through: a member never lands
// outside, not even through the link that points inside, no directory is
// made through one, and what the links point to stays as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive/directory.h"
#include "archive/extract.h"
#include "cli/list_file.h"
#include "fuzz/fuzz_support.h"
#include "platform/code_page.h"

namespace {

using fuzz_support::list_dir;

EntryTable g_table;
std::string g_scratch;
std::string g_work;
std::string g_list_path;
int g_home = -1;  // the directory libFuzzer runs in, for its own files

constexpr char kArchiveName[] = "a.arc";

// A real directory of the work directory, for names below it and for the
// link that leads into it.
constexpr char kInsideDir[] = "d";
constexpr char kOutsideFile[] = "target";
constexpr char kOutsideBytes[] = "outside, never to be written";
// A second name of the file outside, in the work directory.
constexpr char kHardLink[] = "hard";

struct PlantedLink {
  const char* name;
  std::string target;
};

std::vector<PlantedLink> g_links;

struct EntryCopy {
  std::string name;
  std::int32_t size;
  std::int32_t offset;
};

// The names extraction reported unsafe and those it completed: the
// report's context.
struct Reported {
  std::vector<std::string> unsafe;
  std::vector<std::string> completed;
};

// The name with each backslash that is no code page 932 trail byte made a
// '/': both separate folders, on every system.
std::string separated(const char* name) {
  std::string text(name);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t unit = cp932_unit(text.data() + i, text.size() - i);
    if (unit == 1 && text[i] == '\\') {
      text[i] = '/';
    }
    i += unit;
  }
  return text;
}

void record_started(void* /*context*/, const ArchiveEntry& /*entry*/, int /*number*/,
                    int /*count*/) {}

void record_progress(void* /*context*/, std::int64_t done, std::int64_t size) {
  FUZZ_CHECK(done >= 0 && done <= size);
}

void record_finished(void* context, MemberOutcome outcome, const ArchiveEntry& entry,
                     std::int64_t written) {
  FUZZ_CHECK(written >= 0 && (outcome != MemberOutcome::kComplete || written == entry.size));
  auto* reported = static_cast<Reported*>(context);
  if (outcome == MemberOutcome::kUnsafeName) {
    reported->unsafe.push_back(separated(entry.name));
  } else if (outcome == MemberOutcome::kComplete) {
    reported->completed.push_back(separated(entry.name));
  }
}

// Where the separator at or after `start` is: a '/', or a backslash that
// is not the trail byte of a code page 932 pair (the run keeps names as
// their bytes). The end of the name when there is none.
std::size_t next_separator(const std::string& name, std::size_t start) {
  std::size_t i = start;
  while (i < name.size() && name[i] != '/' && name[i] != '\\') {
    const auto byte = static_cast<unsigned char>(name[i]);
    const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0U;
    const bool trail = (next >= 0x40 && next <= 0x7E) || (next >= 0x80 && next <= 0xFC);
    i += lead && trail ? 2 : 1;
  }
  return i < name.size() ? i : name.size();
}

// The path components of a name, without empty ones and ".".
std::vector<std::string> components(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = next_separator(name, start);
    const std::string part = name.substr(start, end - start);
    if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

bool climbs_out(const std::string& name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) {
    return true;
  }
  const std::vector<std::string> parts = components(name);
  return std::find(parts.begin(), parts.end(), "..") != parts.end();
}

// The bytes an entry stands for: from its offset up to its size or the end
// of the archive, whichever comes first.
std::string member_bytes(const std::string& archive, const EntryCopy& entry) {
  if (entry.size <= 0 || entry.offset < 0 ||
      static_cast<std::size_t>(entry.offset) >= archive.size()) {
    return "";
  }
  return archive.substr(static_cast<std::size_t>(entry.offset),
                        static_cast<std::size_t>(entry.size));
}

bool only_children(const std::string& dir, std::vector<std::string> children) {
  std::vector<std::string> names = list_dir(dir);
  std::sort(names.begin(), names.end());
  std::sort(children.begin(), children.end());
  return names == children;
}

bool only_child(const std::string& dir, const std::string& child) {
  return only_children(dir, {child});
}

void plant_links() {
  for (const PlantedLink& link : g_links) {
    FUZZ_CHECK(symlink(link.target.c_str(), (g_work + "/" + link.name).c_str()) == 0);
  }
  FUZZ_CHECK(link((g_scratch + "/" + kOutsideFile).c_str(), (g_work + "/" + kHardLink).c_str()) ==
             0);
}

// Whether `status` is that of the file outside.
bool is_outside_file(const struct stat& status) {
  struct stat outside {};
  FUZZ_CHECK(stat((g_scratch + "/" + kOutsideFile).c_str(), &outside) == 0);
  return status.st_dev == outside.st_dev && status.st_ino == outside.st_ino;
}

const PlantedLink* planted_link(const std::string& name) {
  for (const PlantedLink& link : g_links) {
    if (name == link.name) {
      return &link;
    }
  }
  return nullptr;
}

// A name whose directory part (all before its last '/') starts at a planted
// link: refused, as a name that climbs out is.
bool passes_through_link(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) {
    return false;
  }
  const std::vector<std::string> parts = components(name.substr(0, slash));
  return !parts.empty() && planted_link(parts[0]) != nullptr;
}

bool still_planted(const std::string& path, const PlantedLink& link) {
  char target[4096];
  const ssize_t length = readlink(path.c_str(), target, sizeof target);
  return length >= 0 && link.target == std::string(target, static_cast<std::size_t>(length));
}

// Whether `bytes` are what a selected entry whose components are `parts`
// wrote: that member's bytes, or the first of them.
bool written_by_entry(const std::string& bytes, const std::vector<std::string>& parts,
                      const std::string& archive, const std::vector<EntryCopy>& selected) {
  for (const EntryCopy& entry : selected) {
    if (components(entry.name) != parts) {
      continue;
    }
    const std::string member = member_bytes(archive, entry);
    if (bytes.size() <= member.size() && member.compare(0, bytes.size(), bytes) == 0) {
      return true;
    }
  }
  return false;
}

// Whether the directory whose components are `parts` is one that a
// selected entry's name passes through, for extraction to make.
bool directory_of_entry(const std::vector<std::string>& parts,
                        const std::vector<EntryCopy>& selected) {
  for (const EntryCopy& entry : selected) {
    const std::vector<std::string> entry_parts = components(entry.name);
    if (entry_parts.size() > parts.size() &&
        std::equal(parts.begin(), parts.end(), entry_parts.begin())) {
      return true;
    }
  }
  return false;
}

// Everything below `dir`, whose components from the work directory are
// `parts`, is the output of a selected entry of that name or a directory
// that a selected entry's name passes through (never of one that went
// through a link); there are no links. All of it is removed, `dir` itself
// not.
void check_made_tree(const std::string& dir, const std::vector<std::string>& parts,
                     const std::string& archive, const std::vector<EntryCopy>& selected) {
  for (const std::string& file : list_dir(dir)) {
    const std::string path = dir + "/" + file;
    std::vector<std::string> file_parts = parts;
    file_parts.push_back(file);
    struct stat status {};
    FUZZ_CHECK(lstat(path.c_str(), &status) == 0);
    if (S_ISDIR(status.st_mode)) {
      FUZZ_CHECK(directory_of_entry(file_parts, selected));
      check_made_tree(path, file_parts, archive, selected);
      FUZZ_CHECK(rmdir(path.c_str()) == 0);
      continue;
    }
    FUZZ_CHECK(S_ISREG(status.st_mode));
    FUZZ_CHECK(written_by_entry(fuzz_support::read_bytes(path), file_parts, archive, selected));
    FUZZ_CHECK(unlink(path.c_str()) == 0);
  }
}

// Every file in the work directory is the archive, untouched, a planted link
// as it was, the output of a selected entry whose name leads there, holding
// that member's bytes or the first of them (a link of that name is
// replaced, not followed, and so is the hard link), or a directory made for the names of selected
// entries, holding only such outputs and directories. The outputs, the
// directories made and the links are removed.
void check_work_directory(const std::string& archive, const std::vector<EntryCopy>& selected) {
  const std::string work_prefix = g_work + "/";
  for (const std::string& file : list_dir(g_work)) {
    const std::string path = work_prefix + file;
    struct stat status {};
    FUZZ_CHECK(lstat(path.c_str(), &status) == 0);
    if (file == kInsideDir) {
      FUZZ_CHECK(S_ISDIR(status.st_mode));
      check_made_tree(path, {file}, archive, selected);
      continue;
    }
    const PlantedLink* link = planted_link(file);
    if (link != nullptr && S_ISLNK(status.st_mode)) {
      FUZZ_CHECK(still_planted(path, *link));
      FUZZ_CHECK(unlink(path.c_str()) == 0);
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      FUZZ_CHECK(link == nullptr && directory_of_entry({file}, selected));
      check_made_tree(path, {file}, archive, selected);
      FUZZ_CHECK(rmdir(path.c_str()) == 0);
      continue;
    }
    FUZZ_CHECK(S_ISREG(status.st_mode));
    if (file == kHardLink && is_outside_file(status)) {
      FUZZ_CHECK(unlink(path.c_str()) == 0);
      continue;
    }
    FUZZ_CHECK(!is_outside_file(status));
    const std::string bytes = fuzz_support::read_bytes(path);
    if (file == kArchiveName) {
      FUZZ_CHECK(bytes == archive);
      continue;
    }
    FUZZ_CHECK(written_by_entry(bytes, {file}, archive, selected));
    FUZZ_CHECK(unlink(path.c_str()) == 0);
  }
}

void make_dir(const std::string& path) { FUZZ_CHECK(mkdir(path.c_str(), 0700) == 0); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  g_scratch = fuzz_support::make_scratch_dir();
  make_dir(g_scratch + "/1");
  make_dir(g_scratch + "/1/2");
  make_dir(g_scratch + "/1/2/3");
  g_work = g_scratch + "/1/2/3/w";
  make_dir(g_work);
  make_dir(g_work + "/" + kInsideDir);
  const std::string outside = g_scratch + "/" + kOutsideFile;
  fuzz_support::write_bytes(outside, reinterpret_cast<const std::uint8_t*>(kOutsideBytes),
                            sizeof kOutsideBytes - 1);
  g_links = {
      {"up", "../.."},                   // <scratch>/1/2, out of the work directory
      {"abs", g_scratch + "/1"},         // out of it, by an absolute path
      {"in", kInsideDir},                // a directory inside it
      {"gone", g_scratch + "/nowhere"},  // dangling
      {"last", outside},                 // a file outside, for a last component
  };
  g_list_path = g_scratch + "/sel.lst";
  g_home = fuzz_support::quiet_console_and_home();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const bool all = (data[0] & 1U) != 0;
  const std::size_t list_size = all ? 0 : std::min<std::size_t>(data[0] / 2U, size - 1);
  const std::uint8_t* archive_data = data + 1 + list_size;
  const std::size_t archive_size = size - 1 - list_size;
  const std::string archive(reinterpret_cast<const char*>(archive_data), archive_size);
  fuzz_support::write_bytes(g_work + "/" + kArchiveName, archive_data, archive_size);
  plant_links();
  if (!all) {
    fuzz_support::write_bytes(g_list_path, data + 1, list_size);
  }

  FUZZ_CHECK(chdir(g_work.c_str()) == 0);
  std::FILE* stream = std::fopen(kArchiveName, "rb");
  FUZZ_CHECK(stream != nullptr);
  std::vector<EntryCopy> selected;
  std::vector<bool> absolute_existed;
  int extracted = 0;
  const int count = load_directory(&g_table, stream);
  if (count >= 0) {
    SelectionRead read{};
    FUZZ_CHECK(read_selection(all ? "*" : g_list_path.c_str(), &g_table, count, &read) ==
               SelectionResult::kRead);
    for (int i = 0; i < count; ++i) {
      const ArchiveEntry& entry = *g_table.slots[i];
      if (entry.selected != 0) {
        selected.push_back({separated(entry.name), entry.size, entry.offset});
        const std::string& name = selected.back().name;
        struct stat status {};
        absolute_existed.push_back(name[0] == '/' && lstat(name.c_str(), &status) == 0);
      }
    }
    Reported reported;
    ExtractOutcome outcome{};
    const ExtractReport report{&reported, record_started, record_progress, record_finished};
    extracted = extract_selected(&g_table, count, stream, report, &outcome);
    FUZZ_CHECK(extracted == kExtractStopped || extracted == outcome.completed);
    FUZZ_CHECK(outcome.completed >= 0 && outcome.problems >= 0);
    FUZZ_CHECK(static_cast<std::size_t>(outcome.completed + outcome.problems) <= selected.size());
    for (const std::string& name : reported.unsafe) {
      FUZZ_CHECK(climbs_out(name) || passes_through_link(name));
    }
    // A planted link stays a link or becomes a file, never a directory
    // (one is made only where nothing has the name): no name below it can
    // be written.
    for (const std::string& name : reported.completed) {
      FUZZ_CHECK(!passes_through_link(name));
    }
  }
  std::fflush(stdout);
  std::fclose(stream);
  FUZZ_CHECK(fchdir(g_home) == 0);

  // Nothing outside the work directory, nothing through an absolute name.
  FUZZ_CHECK(only_child(g_scratch + "/1", "2"));
  FUZZ_CHECK(only_child(g_scratch + "/1/2", "3"));
  FUZZ_CHECK(only_child(g_scratch + "/1/2/3", "w"));
  if (!all) {
    FUZZ_CHECK(unlink(g_list_path.c_str()) == 0);
  }
  FUZZ_CHECK(only_children(g_scratch, {"1", kOutsideFile}));
  FUZZ_CHECK(fuzz_support::read_bytes(g_scratch + "/" + kOutsideFile) == kOutsideBytes);
  for (std::size_t i = 0; i < selected.size(); ++i) {
    struct stat status {};
    if (selected[i].name[0] == '/') {
      FUZZ_CHECK(absolute_existed[i] == (lstat(selected[i].name.c_str(), &status) == 0));
    }
  }
  check_work_directory(archive, selected);
  if (count >= 0) {
    release_entries(&g_table, count);  // after a stop, released already
  }
  return 0;
}
