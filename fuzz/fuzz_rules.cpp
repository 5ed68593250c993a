// The rules on bytes in memory (archive/rules.h) against the file I/O that
// calls them, on the same bytes: the input is an archive.
//
// - parse_directory() gives what load_directory() gives from a file of the
//   bytes: the same result, the same entries;
// - extraction of every entry, in a directory of its own, ends each one as
//   entry_state() says, and writes entry_bytes_held() of its bytes;
// - plan_archive() of the members whose data is whole refuses what the
//   packer refuses, for the same member with the same problem, and else
//   lays out the directory zorarc-pack writes of them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/directory.h"
#include "archive/extract.h"
#include "archive/pack.h"
#include "archive/pack_inputs.h"
#include "archive/rules.h"
#include "fuzz/fuzz_support.h"

namespace {

EntryTable g_table;
std::string g_work;    // where extraction writes, and the archive lies
std::string g_inputs;  // the packer's inputs
std::string g_packed;  // the archive the packer writes
int g_home = -1;

constexpr char kArchiveName[] = "a.arc";

void remove_tree(const std::string& path) {
  struct stat status {};
  FUZZ_CHECK(lstat(path.c_str(), &status) == 0);
  if (S_ISDIR(status.st_mode)) {
    for (const std::string& name : fuzz_support::list_dir(path)) {
      remove_tree(path + "/" + name);
    }
    FUZZ_CHECK(rmdir(path.c_str()) == 0);
  } else {
    FUZZ_CHECK(unlink(path.c_str()) == 0);
  }
}

// How each entry's extraction ended: the report's context.
struct Ended {
  std::vector<MemberOutcome> outcomes;
  std::vector<std::int64_t> written;
};

void ignore_started(void* /*context*/, const ArchiveEntry& /*entry*/, int /*number*/,
                    int /*count*/) {}

void ignore_progress(void* /*context*/, std::int64_t /*done*/, std::int64_t /*size*/) {}

void record_finished(void* context, MemberOutcome outcome, const ArchiveEntry& /*entry*/,
                     std::int64_t written) {
  auto* ended = static_cast<Ended*>(context);
  ended->outcomes.push_back(outcome);
  ended->written.push_back(written);
}

// Extracts every entry and holds each ending to its state.
void check_extraction(const std::vector<ArchiveEntry>& entries, std::int64_t archive_size) {
  const int count = static_cast<int>(entries.size());
  FUZZ_CHECK(chdir(g_work.c_str()) == 0);
  std::FILE* stream = std::fopen(kArchiveName, "rb");
  FUZZ_CHECK(stream != nullptr);
  FUZZ_CHECK(load_directory(&g_table, stream) == count);
  for (int i = 0; i < count; ++i) {
    g_table.slots[i]->selected = 1;
  }
  Ended ended;
  const ExtractReport report{&ended, ignore_started, ignore_progress, record_finished};
  ExtractOutcome outcome{};
  const int result = extract_selected(&g_table, count, stream, report, &outcome);
  std::fclose(stream);
  if (result != kExtractStopped) {
    release_entries(&g_table, count);
  }
  FUZZ_CHECK(fchdir(g_home) == 0);
  // Entries are visited in order and each gets one `finished`; a stop ends
  // the run.
  FUZZ_CHECK(ended.outcomes.size() <= entries.size());
  for (std::size_t i = 0; i < ended.outcomes.size(); ++i) {
    const ArchiveEntry& entry = entries[i];
    const EntryState state = entry_state(entry, archive_size, kSystemNameRules);
    const MemberOutcome ending = ended.outcomes[i];
    switch (ending) {
      case MemberOutcome::kComplete:
        FUZZ_CHECK(state == EntryState::kComplete && ended.written[i] == entry.size);
        break;
      case MemberOutcome::kDataEndsEarly:
        FUZZ_CHECK(state == EntryState::kShort || state == EntryState::kOutside);
        FUZZ_CHECK(ended.written[i] == entry_bytes_held(entry, archive_size));
        break;
      case MemberOutcome::kUnsafeName:
        FUZZ_CHECK(state == EntryState::kUnsafe);
        break;
      case MemberOutcome::kNamesNoFile:
        // The name names no file, or is another entry's folder, which the
        // state of one entry alone cannot tell.
        FUZZ_CHECK(state != EntryState::kUnsafe);
        break;
      case MemberOutcome::kCannotCreate:
        // An earlier member's file or folder stands in its way.
        FUZZ_CHECK(state != EntryState::kUnsafe && state != EntryState::kNamesNoFile);
        break;
      case MemberOutcome::kKeptExisting:
        FUZZ_CHECK(false);  // the run replaces what is there
        break;
      case MemberOutcome::kArchiveItself:
      case MemberOutcome::kCannotWrite:
        break;
    }
    FUZZ_CHECK(state != EntryState::kUnsafe || ending == MemberOutcome::kUnsafeName);
    FUZZ_CHECK(state != EntryState::kNamesNoFile || ending == MemberOutcome::kNamesNoFile);
  }
  if (result != kExtractStopped) {
    FUZZ_CHECK(ended.outcomes.size() == entries.size());
  }
  for (const std::string& name : fuzz_support::list_dir(g_work)) {
    if (name != kArchiveName) {
      remove_tree(g_work + "/" + name);
    }
  }
}

// What a packing reported: the report's context.
struct Packed {
  int refusals = 0;
  PackProblem problem = PackProblem::kBadName;
  std::string subject;
  int same_names = 0;
  std::string earlier;
  std::string later;
};

void packed_started(void* /*context*/, const PackMember& /*member*/, int /*number*/,
                    int /*count*/) {}
void packed_progress(void* /*context*/, std::int64_t /*done*/, std::int64_t /*size*/) {}
void packed_stored(void* /*context*/, const PackMember& /*member*/) {}

void packed_refused(void* context, PackProblem problem, const char* subject) {
  auto* packed = static_cast<Packed*>(context);
  ++packed->refusals;
  packed->problem = problem;
  packed->subject = subject != nullptr ? subject : "";
}

void packed_same_name(void* context, const PackMember& earlier, const PackMember& later) {
  auto* packed = static_cast<Packed*>(context);
  ++packed->same_names;
  packed->earlier = earlier.path;
  packed->later = later.path;
}

// Plans and packs the entries whose data the archive holds whole, each
// from a file of its bytes, and holds the two to one answer.
void check_packing(const std::vector<ArchiveEntry>& entries, const std::string& archive) {
  std::vector<PlannedMember> planned;
  std::vector<std::string> paths;
  for (const ArchiveEntry& entry : entries) {
    if (entry_data_state(entry, static_cast<std::int64_t>(archive.size())) !=
        DataState::kComplete) {
      continue;
    }
    planned.push_back({entry.name, entry.size, 0});
    paths.push_back(g_inputs + "/" + std::to_string(paths.size()));
    fuzz_support::write_bytes(paths.back(),
                              reinterpret_cast<const std::uint8_t*>(archive.data()) + entry.offset,
                              static_cast<std::size_t>(entry.size));
  }
  const int count = static_cast<int>(planned.size());
  std::string directory(static_cast<std::size_t>(directory_end(count)), '\0');
  PackProblem why = PackProblem::kBadName;
  int failed = -1;
  int earlier = -1;
  const int plan =
      plan_archive(planned.data(), count, reinterpret_cast<unsigned char*>(&directory[0]), &why,
                   &failed, &earlier);
  FUZZ_CHECK(plan != kArchiveNoMemory);

  PackInputs inputs;
  for (int i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    FUZZ_CHECK(add_input_by_name(&inputs, planned[at].name, paths[at].c_str()) == kInputsDone);
  }
  PackProblem name_why = PackProblem::kBadName;
  int name_failed = -1;
  const int stored = store_pack_names(&inputs, &name_why, &name_failed);
  if (stored == kInputsRefused) {
    FUZZ_CHECK(plan == kArchivePlanRefused && why == name_why && failed == name_failed);
  } else {
    FUZZ_CHECK(stored == kInputsDone);
    Packed packed;
    const PackReport report{&packed,       packed_started, packed_progress,
                            packed_stored, packed_refused, packed_same_name};
    const int result = pack_members(inputs, g_packed.c_str(), report);
    if (plan == kArchivePlanned) {
      FUZZ_CHECK(result == count && packed.refusals == 0 && packed.same_names == 0);
      const std::string written = fuzz_support::read_bytes(g_packed);
      FUZZ_CHECK(written.compare(0, directory.size(), directory) == 0);
      FUZZ_CHECK(unlink(g_packed.c_str()) == 0);
    } else {
      FUZZ_CHECK(plan == kArchivePlanSameName && result == kPackRefused);
      FUZZ_CHECK(packed.same_names == 1 && packed.refusals == 0);
      FUZZ_CHECK(packed.earlier == paths[static_cast<std::size_t>(earlier)]);
      FUZZ_CHECK(packed.later == paths[static_cast<std::size_t>(failed)]);
    }
  }
  for (const std::string& path : paths) {
    FUZZ_CHECK(unlink(path.c_str()) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const std::string scratch = fuzz_support::make_scratch_dir();
  g_work = scratch + "/w";
  g_inputs = scratch + "/in";
  g_packed = scratch + "/packed.arc";
  FUZZ_CHECK(mkdir(g_work.c_str(), 0700) == 0);
  FUZZ_CHECK(mkdir(g_inputs.c_str(), 0700) == 0);
  g_home = fuzz_support::quiet_console_and_home();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string archive(reinterpret_cast<const char*>(data), size);
  std::vector<ArchiveEntry> parsed(kMaxEntries);
  const int count = parse_directory(data, size, parsed.data());

  const std::string path = g_work + "/" + kArchiveName;
  fuzz_support::write_bytes(path, data, size);
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  FUZZ_CHECK(stream != nullptr);
  const int loaded = load_directory(&g_table, stream);
  std::fclose(stream);
  FUZZ_CHECK(loaded == count || loaded == kArchiveNoMemory);
  for (int i = 0; i < loaded; ++i) {
    const ArchiveEntry& entry = *g_table.slots[i];
    const ArchiveEntry& from_bytes = parsed[static_cast<std::size_t>(i)];
    FUZZ_CHECK(std::string(entry.name) == from_bytes.name);
    FUZZ_CHECK(entry.size == from_bytes.size && entry.offset == from_bytes.offset);
  }
  if (loaded > 0) {
    release_entries(&g_table, loaded);
  }
  if (count < 0) {
    return 0;
  }
  parsed.resize(static_cast<std::size_t>(count));
  check_extraction(parsed, static_cast<std::int64_t>(size));
  check_packing(parsed, archive);
  return 0;
}
