// The round trip: a set of member files packed with pack_members(), then the
// archive loaded and extracted into an empty directory, must give back the
// same files byte for byte; the archive itself must be the layout built
// here field by field.
//
// Input: byte 0 holds the member count (its low 4 bits, at most 15) and
// flags: 0x10 makes the last member large, about the size of the packer's
// 1 MiB buffer (rare, for speed); 0x80 adds one member whose name cannot be
// stored, after the others, which must refuse the whole set with nothing
// written (0x40 picks which bad name). Then per member: a byte for the
// name's length (1 + byte % 12), the name's bytes, and two bytes of size,
// little-endian. A member's bytes are random ones, from a place that its
// position in the input picks. Bytes that cannot be in a valid name stand
// for a letter; names already taken, "." and ".." are dropped.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/directory.h"
#include "archive/extract.h"
#include "archive/pack.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform.h"
#include "tests/support/layout.h"

namespace {

using test_support::Member;

EntryTable g_table;
std::string g_inputs;   // the member files
std::string g_outputs;  // the extracted files; the current directory of extraction
std::string g_archive;
int g_home = -1;

// A large member is from 32 KiB below the buffer's size to 32 KiB above.
constexpr std::size_t kLargeBase = (std::size_t{1} << 20) - (std::size_t{32} << 10);

// Reads the input front to back; past its end every byte is 0.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;

  std::uint8_t next() { return at < size ? data[at++] : 0; }
};

// A byte a stored name may hold, in one component: any but NUL and '/'.
// White space and control bytes are the list file's to refuse, not the
// archive's.
bool valid_name_byte(std::uint8_t byte) { return byte != 0 && byte != '/'; }

// Random bytes, made once, that members take their bytes from: a loop per
// byte in every run would cost more than packing them.
std::string g_random_bytes;
constexpr std::size_t kRandomOffsets = std::size_t{1} << 16;

void make_random_bytes() {
  g_random_bytes.resize(kLargeBase + 2 * kRandomOffsets);
  std::uint32_t state = 2463534242U;
  for (char& byte : g_random_bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state & 0xFFU);
  }
}

// `size` random bytes that begin at a place picked by `seed`.
std::string member_data(std::size_t size, std::size_t seed) {
  return g_random_bytes.substr(seed % kRandomOffsets, size);
}

std::vector<Member> read_members(Input* input, int count, bool last_large) {
  std::vector<Member> members;
  for (int i = 0; i < count; ++i) {
    const std::size_t length = 1U + input->next() % 12U;
    std::string name;
    for (std::size_t j = 0; j < length; ++j) {
      const std::uint8_t byte = input->next();
      name += static_cast<char>(valid_name_byte(byte) ? byte : 'A' + byte % 26U);
    }
    const std::size_t low = input->next();
    std::size_t size = low | static_cast<std::size_t>(input->next()) << 8U;
    if (last_large && i == count - 1) {
      size += kLargeBase;
    }
    const bool taken = std::any_of(members.begin(), members.end(),
                                   [&](const Member& m) { return m.name == name; });
    if (taken || name == "." || name == "..") {
      continue;
    }
    members.push_back({name, member_data(size, input->at * 7919U)});
  }
  return members;
}

int g_started;
int g_refusals;
PackProblem g_problem;
std::string g_refused_subject;

void count_started(const PackMember& /*member*/, int number, int /*count*/) {
  FUZZ_CHECK(number == g_started);
  ++g_started;
}

void record_refused(PackProblem problem, const char* subject) {
  ++g_refusals;
  g_problem = problem;
  g_refused_subject = subject != nullptr ? subject : "";
}

void extract_all_ignored(const ArchiveEntry& /*entry*/, int /*number*/, int /*count*/) {}
void finished_ignored(MemberOutcome outcome, const ArchiveEntry& /*entry*/) {
  FUZZ_CHECK(outcome == MemberOutcome::kComplete);
}

void remove_files(const std::string& dir) {
  for (const std::string& name : fuzz_support::list_dir(dir)) {
    FUZZ_CHECK(unlink((dir + "/" + name).c_str()) == 0);
  }
}

// Loads the archive and extracts every entry into the outputs' directory.
void check_extraction(const std::vector<Member>& members) {
  FUZZ_CHECK(chdir(g_outputs.c_str()) == 0);
  std::FILE* stream = std::fopen(g_archive.c_str(), "rb");
  FUZZ_CHECK(stream != nullptr);
  const int count = load_directory(&g_table, stream);
  FUZZ_CHECK(count == static_cast<int>(members.size()));
  for (int i = 0; i < count; ++i) {
    g_table.slots[i]->selected = 1;
  }
  ExtractOutcome outcome{};
  const ExtractReport report{extract_all_ignored, finished_ignored};
  FUZZ_CHECK(extract_selected(&g_table, count, stream, report, &outcome) == count);
  FUZZ_CHECK(outcome.completed == count && outcome.problems == 0);
  std::fclose(stream);
  release_entries(&g_table, count);
  FUZZ_CHECK(fchdir(g_home) == 0);
  std::vector<std::string> names;
  for (const Member& member : members) {
    FUZZ_CHECK(fuzz_support::read_bytes(g_outputs + "/" + member.name) == member.data);
    names.push_back(member.name);
  }
  std::vector<std::string> found = fuzz_support::list_dir(g_outputs);
  std::sort(names.begin(), names.end());
  std::sort(found.begin(), found.end());
  FUZZ_CHECK(found == names);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const std::string scratch = fuzz_support::make_scratch_dir();
  g_inputs = scratch + "/in";
  g_outputs = scratch + "/out";
  g_archive = scratch + "/a.arc";
  FUZZ_CHECK(mkdir(g_inputs.c_str(), 0700) == 0);
  FUZZ_CHECK(mkdir(g_outputs.c_str(), 0700) == 0);
  g_home = fuzz_support::quiet_console_and_home();
  make_random_bytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  Input input{data, size, 1};
  std::vector<Member> members = read_members(&input, data[0] & 0x0F, (data[0] & 0x10U) != 0);
  std::vector<std::string> paths;
  paths.reserve(members.size() + 1);
  for (const Member& member : members) {
    paths.push_back(g_inputs + "/" + member.name);
    fuzz_support::write_bytes(paths.back(),
                              reinterpret_cast<const std::uint8_t*>(member.data.data()),
                              member.data.size());
  }
  std::vector<PackMember> to_pack;
  to_pack.reserve(members.size() + 1);
  for (std::size_t i = 0; i < members.size(); ++i) {
    to_pack.push_back({paths[i].c_str(), members[i].name.c_str()});
  }
  // Thirteen bytes, or a parent step: either is refused by its name alone.
  const bool refused = (data[0] & 0x80U) != 0;
  const bool long_name = (data[0] & 0x40U) != 0;
  const std::string bad_name = long_name ? "ABCDEFGHIJKLM" : "..";
  const PackProblem bad_name_problem =
      long_name ? PackProblem::kNameTooLong : PackProblem::kUnsafeName;
  if (refused) {
    to_pack.push_back({paths.empty() ? g_archive.c_str() : paths[0].c_str(), bad_name.c_str()});
  }

  g_started = g_refusals = 0;
  const PackReport report{count_started, record_refused};
  const int stored =
      pack_members(to_pack.data(), static_cast<int>(to_pack.size()), g_archive.c_str(), report);
  if (refused) {
    FUZZ_CHECK(stored == kPackRefused && g_refusals == 1 && g_started == 0);
    FUZZ_CHECK(g_problem == bad_name_problem && g_refused_subject == bad_name);
    // Nothing beside the two directories: no archive, no temporary file.
    FUZZ_CHECK(fuzz_support::list_dir(g_archive.substr(0, g_archive.rfind('/'))).size() == 2);
  } else {
    FUZZ_CHECK(stored == static_cast<int>(members.size()) && g_refusals == 0);
    FUZZ_CHECK(g_started == stored);
    FUZZ_CHECK(fuzz_support::read_bytes(g_archive) == test_support::packed_layout(members));
    check_extraction(members);
    FUZZ_CHECK(unlink(g_archive.c_str()) == 0);
  }
  remove_files(g_inputs);
  remove_files(g_outputs);
  return 0;
}
