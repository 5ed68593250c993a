// A whole extract run: the directory is loaded, the selection read and the
// selected entries written, inside a directory of their own.
//
// Input: the first byte picks the selection, '*' when it is odd, otherwise a
// list file of the next (byte / 2) bytes; the rest is the archive. The run
// happens in <scratch>/1/2/3/w with the archive there as a.arc, so that a
// name which climbed out (three steps is the most twelve bytes allow next
// to a file name) would leave a file where the checks look.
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
#include "platform/platform.h"

namespace {

using fuzz_support::list_dir;

EntryTable g_table;
std::string g_scratch;
std::string g_work;
std::string g_list_path;
int g_home = -1;  // the directory libFuzzer runs in, for its own files

constexpr char kArchiveName[] = "a.arc";

struct EntryCopy {
  std::string name;
  std::int32_t size;
  std::int32_t offset;
};

std::vector<std::string> g_reported_unsafe;

void record_started(const ArchiveEntry& /*entry*/, int /*number*/, int /*count*/) {}

void record_finished(MemberOutcome outcome, const ArchiveEntry& entry) {
  if (outcome == MemberOutcome::kUnsafeName) {
    g_reported_unsafe.emplace_back(entry.name);
  }
}

// The path components of a name, without empty ones and ".".
std::vector<std::string> components(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) {
      end = name.size();
    }
    const std::string part = name.substr(start, end - start);
    if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

bool climbs_out(const std::string& name) {
  if (!name.empty() && name[0] == '/') {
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

bool only_child(const std::string& dir, const std::string& child) {
  const std::vector<std::string> names = list_dir(dir);
  return names.size() == 1 && names[0] == child;
}

// Every file in the work directory is the archive, untouched, or the output
// of a selected entry whose name leads there, holding that member's bytes or
// the first of them.
void check_work_directory(const std::string& archive, const std::vector<EntryCopy>& selected) {
  const std::string work_prefix = g_work + "/";
  for (const std::string& file : list_dir(g_work)) {
    const std::string path = work_prefix + file;
    struct stat status {};
    FUZZ_CHECK(lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode));
    const std::string bytes = fuzz_support::read_bytes(path);
    if (file == kArchiveName) {
      FUZZ_CHECK(bytes == archive);
      continue;
    }
    bool explained = false;
    for (const EntryCopy& entry : selected) {
      const std::vector<std::string> parts = components(entry.name);
      if (parts.size() != 1 || parts[0] != file) {
        continue;
      }
      const std::string member = member_bytes(archive, entry);
      if (bytes.size() <= member.size() && member.compare(0, bytes.size(), bytes) == 0) {
        explained = true;
        break;
      }
    }
    FUZZ_CHECK(explained);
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
  g_list_path = g_scratch + "/sel.lst";
  g_home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FUZZ_CHECK(g_home >= 0);
  // The run's messages cost little and say nothing here.
  FUZZ_CHECK(std::freopen("/dev/null", "w", stdout) != nullptr);
  const char* const no_texts[] = {""};
  console_open(no_texts, 0);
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
    FUZZ_CHECK(read_selection(all ? "*" : g_list_path.c_str(), &g_table, count, &read) == kListOk);
    for (int i = 0; i < count; ++i) {
      const ArchiveEntry& entry = *g_table.slots[i];
      if (entry.selected != 0) {
        selected.push_back({entry.name, entry.size, entry.offset});
        struct stat status {};
        absolute_existed.push_back(entry.name[0] == '/' && lstat(entry.name, &status) == 0);
      }
    }
    g_reported_unsafe.clear();
    ExtractOutcome outcome{};
    const ExtractReport report{record_started, record_finished};
    extracted = extract_selected(&g_table, count, stream, report, &outcome);
    FUZZ_CHECK(extracted == kExtractStopped || extracted == outcome.completed);
    FUZZ_CHECK(outcome.completed >= 0 && outcome.problems >= 0);
    FUZZ_CHECK(static_cast<std::size_t>(outcome.completed + outcome.problems) <= selected.size());
    for (const std::string& name : g_reported_unsafe) {
      FUZZ_CHECK(climbs_out(name));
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
  FUZZ_CHECK(only_child(g_scratch, "1"));
  for (std::size_t i = 0; i < selected.size(); ++i) {
    struct stat status {};
    if (selected[i].name[0] == '/') {
      FUZZ_CHECK(absolute_existed[i] == (lstat(selected[i].name.c_str(), &status) == 0));
    }
  }
  check_work_directory(archive, selected);
  fuzz_support::release_loaded(&g_table);
  return 0;
}
