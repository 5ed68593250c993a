// An update's plan on bytes in memory (plan_update(), update_layout())
// against the update of a file of the same bytes (update_members()): the
// input is the old archive, and the inputs are the names of its first and
// last entries and a new one, each a file of its own.
//
// - the update refuses what the plan refuses, for the same entries and
//   input, and a file that does not parse as no archive;
// - an update the plan lays out writes exactly the archive of its sources,
//   in the packer's layout: each old entry's name and bytes, or its input's
//   bytes, then the new names;
// - a refused update leaves the old archive as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/format.h"
#include "archive/pack.h"
#include "archive/pack_inputs.h"
#include "archive/pack_names.h"
#include "archive/pack_update.h"
#include "archive/rules.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string g_archive;  // the old archive, updated in place
std::string g_inputs;   // the inputs' files
int g_home = -1;

// Past this many bytes an updated archive is only planned: overlapping
// entries of a small input could otherwise have a gigabyte written.
constexpr std::int64_t kMostWritten = std::int64_t{16} << 20;

void ignore_started(void* /*context*/, const PackMember& /*member*/, int /*number*/,
                    int /*count*/) {}
void ignore_progress(void* /*context*/, std::int64_t /*done*/, std::int64_t /*size*/) {}
void ignore_stored(void* /*context*/, const PackMember& /*member*/) {}
void count_refused(void* context, PackProblem /*problem*/, const char* /*subject*/) {
  ++*static_cast<int*>(context);
}
void count_same_name(void* context, const PackMember& /*earlier*/, const PackMember& /*later*/) {
  ++*static_cast<int*>(context);
}

// Appends a 32-bit little-endian field.
void put_field(std::string* out, std::int64_t value) {
  unsigned char bytes[4];
  encode_int32(static_cast<std::int32_t>(value), bytes);
  out->append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The archive of the planned sources, as the packer lays it out.
std::string expected_archive(const std::string& old, const ArchiveEntry* entries,
                             const std::vector<UpdateSource>& sources,
                             const std::vector<std::string>& names,
                             const std::vector<std::string>& contents) {
  std::string directory;
  std::string data;
  put_field(&directory, static_cast<std::int64_t>(sources.size()));
  std::int64_t offset = directory_end(static_cast<std::int64_t>(sources.size()));
  for (const UpdateSource& source : sources) {
    const ArchiveEntry* entry = source.old_entry >= 0 ? &entries[source.old_entry] : nullptr;
    const std::string name =
        entry != nullptr ? entry->name : names[static_cast<std::size_t>(source.input)];
    const std::string bytes = source.input >= 0
                                  ? contents[static_cast<std::size_t>(source.input)]
                                  : old.substr(static_cast<std::size_t>(entry->offset),
                                               static_cast<std::size_t>(entry->size));
    std::string field = name;
    field.resize(kEntryNameBytes, '\0');
    directory += field;
    put_field(&directory, static_cast<std::int64_t>(bytes.size()));
    put_field(&directory, offset);
    offset += static_cast<std::int64_t>(bytes.size());
    data += bytes;
  }
  return directory + data;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const std::string scratch = fuzz_support::make_scratch_dir();
  g_archive = scratch + "/old.arc";
  g_inputs = scratch + "/in";
  FUZZ_CHECK(mkdir(g_inputs.c_str(), 0700) == 0);
  g_home = fuzz_support::quiet_console_and_home();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string old(reinterpret_cast<const char*>(data), size);
  std::vector<ArchiveEntry> entries(kMaxEntries);
  const int count = parse_directory(data, size, entries.data());

  // The inputs: the first and the last entry's names, where the packer
  // stores them, and a new one.
  std::vector<std::string> names;
  for (const int entry : {0, count - 1}) {
    PackProblem ignored = PackProblem::kBadName;
    if (entry >= 0 && entry < count &&
        is_packable_name(entries[static_cast<std::size_t>(entry)].name, &ignored)) {
      names.emplace_back(entries[static_cast<std::size_t>(entry)].name);
    }
  }
  names.emplace_back("NEW.TXT");
  std::vector<std::string> paths;
  std::vector<std::string> contents;
  PackInputs inputs;
  for (std::size_t j = 0; j < names.size(); ++j) {
    paths.push_back(g_inputs + "/" + std::to_string(j));
    contents.push_back("input " + std::to_string(j));
    fuzz_support::write_bytes(paths.back(),
                              reinterpret_cast<const std::uint8_t*>(contents.back().data()),
                              contents.back().size());
  }
  for (std::size_t j = 0; j < names.size(); ++j) {
    FUZZ_CHECK(add_input_by_name(&inputs, names[j].c_str(), paths[j].c_str()) == kInputsDone);
  }
  PackProblem why = PackProblem::kBadName;
  int failed = -1;
  int earlier = -1;
  int later = -1;
  if (store_pack_names(&inputs, &why, &failed) != kInputsDone ||
      find_same_names(inputs.members, inputs.count, &earlier, &later) != kNamesDistinct) {
    return 0;  // the packer's own refusals, the other targets' to hold
  }

  std::vector<UpdateSource> sources(static_cast<std::size_t>(count > 0 ? count : 0) + names.size());
  int planned = 0;
  UpdateRefusal plan_refusal{};
  int plan = kUpdateRefused;
  std::vector<std::int64_t> sizes;
  if (count >= 0) {
    plan = plan_update(entries.data(), count, static_cast<std::int64_t>(size), inputs.members,
                       inputs.count, sources.data(), &planned, &plan_refusal);
    FUZZ_CHECK(plan == kUpdatePlanned || plan == kUpdateRefused);
  }
  sources.resize(static_cast<std::size_t>(planned));
  std::int64_t total = 0;
  for (const UpdateSource& source : sources) {
    sizes.push_back(source.input >= 0 ? static_cast<std::int64_t>(
                                            contents[static_cast<std::size_t>(source.input)].size())
                                      : entries[static_cast<std::size_t>(source.old_entry)].size);
    total += sizes.back();
  }
  std::vector<std::int32_t> offsets(sizes.size() + 1);
  const bool fits = update_layout(sizes.data(), static_cast<int>(sizes.size()), offsets.data());
  if (plan == kUpdatePlanned && fits && total > kMostWritten) {
    return 0;
  }

  fuzz_support::write_bytes(g_archive, data, size);
  int reports = 0;
  const PackReport report{&reports,      ignore_started, ignore_progress,
                          ignore_stored, count_refused,  count_same_name};
  UpdateCounts counts{};
  UpdateRefusal refusal{};
  char refused_names[2][kEntryNameBytes + 1] = {};
  const int result =
      update_members(inputs, g_archive.c_str(), report, &counts, &refusal, refused_names);
  if (count < 0) {
    FUZZ_CHECK(result == kUpdateRefusedForArchive && refusal.problem == UpdateProblem::kNotArchive);
  } else if (plan == kUpdateRefused) {
    FUZZ_CHECK(result == kUpdateRefusedForArchive && reports == 0);
    FUZZ_CHECK(refusal.problem == plan_refusal.problem && refusal.input == plan_refusal.input &&
               refusal.entry == plan_refusal.entry && refusal.other == plan_refusal.other);
    if (refusal.entry >= 0) {
      FUZZ_CHECK(std::string(refused_names[0]) ==
                 entries[static_cast<std::size_t>(refusal.entry)].name);
    }
  } else if (!fits) {
    FUZZ_CHECK(result == kUpdateRefusedForArchive && refusal.problem == UpdateProblem::kTooLarge);
  } else {
    FUZZ_CHECK(result == planned && reports == 0 && counts.updated);
    FUZZ_CHECK(fuzz_support::read_bytes(g_archive) ==
               expected_archive(old, entries.data(), sources, names, contents));
  }
  if (result < 0) {
    FUZZ_CHECK(fuzz_support::read_bytes(g_archive) == old);
  }
  for (const std::string& path : paths) {
    FUZZ_CHECK(unlink(path.c_str()) == 0);
  }
  FUZZ_CHECK(unlink(g_archive.c_str()) == 0);
  return 0;
}
