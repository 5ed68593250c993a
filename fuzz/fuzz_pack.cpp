// The round trip: a set of member files packed with pack_members(), then the
// archive loaded and extracted into an empty directory, must give back the
// same files byte for byte, under their local names; the archive itself
// must be the layout built here field by field. Then the way back, the
// extracted files packed under the names a list gives them, must give the
// archive again: byte-identical, or with a name among the documented
// duplicate codes (which come back as the code their character has
// first), or a name that was kept as bytes and reads as text of the
// locale's codeset (converted like any text, or refused when code page 932
// lacks it). Built as fuzz_pack, which runs in the C locale, where nothing
// is converted and every trip is byte-identical, and as fuzz_pack_utf8,
// which runs in C.UTF-8 with names converted.
//
// Input: byte 0 holds the member count (its low 4 bits, at most 15) and
// flags: 0x10 makes the last member large, about the size of the packer's
// 1 MiB buffer (rare, for speed); 0x80 adds one member whose name cannot be
// stored, after the others, which must refuse the whole set with nothing
// written (0x40 picks which bad name). Then per member: a byte for the
// name's length (1 + byte % 12), the name's bytes, and two bytes of size,
// little-endian. A member's bytes are random ones, from a place that its
// position in the input picks. Bytes that cannot be in a valid name stand
// for a letter, and so does a backslash outside a character (a separator);
// names already taken, "." and ".." are dropped. Two names that convert to
// one text are one file, which packing refuses.
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "archive/directory.h"
#include "archive/extract.h"
#include "archive/pack.h"
#include "archive/pack_inputs.h"
#include "archive/pack_names.h"
#include "fuzz/fuzz_support.h"
#include "platform/code_page.h"
#include "platform/member_names.h"
#include "tests/support/layout.h"

namespace {

using test_support::Member;

// The locale the target runs in.
#ifndef ZORARC_FUZZ_LOCALE
#define ZORARC_FUZZ_LOCALE "C"
#endif

EntryTable g_table;
std::string g_inputs;   // the member files
std::string g_outputs;  // the extracted files; the current directory of extraction
std::string g_archive;
std::string g_archive_back;  // packed again from the extracted files
int g_home = -1;
bool g_converting = false;                        // whether names are converted in this locale
iconv_t g_cp932 = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)

// A large member is from 32 KiB below the buffer's size to 32 KiB above.
constexpr std::size_t kLargeBase = (std::size_t{1} << 20) - (std::size_t{32} << 10);

// Reads the input front to back; past its end every byte is 0.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;

  std::uint8_t next() { return at < size ? data[at++] : 0; }
};

// A byte a packed name may hold, in one component: any but NUL, '/' and
// '\\', which separate, and white space and control bytes, which no list
// could give back (is_packable_name()).
bool valid_name_byte(std::uint8_t byte) {
  return byte > ' ' && byte != 0x7F && byte != '/' && byte != '\\';
}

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

// A backslash that is no code page 932 trail byte separates directories,
// as '/' does, so it stands for a letter too; one after a lead byte stays.
void letter_for_lone_backslash(std::string* name) {
  for (std::size_t i = 0; i < name->size();) {
    const std::size_t unit = cp932_unit(name->data() + i, name->size() - i);
    if (unit == 1 && (*name)[i] == '\\') {
      (*name)[i] = 'B';
    }
    i += unit;
  }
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
    letter_for_lone_backslash(&name);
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

// What one packing reported: the report's context.
struct Reported {
  int started = 0;
  int stored = 0;
  int refusals = 0;
  int same_names = 0;
  PackProblem problem = PackProblem::kBadName;
  std::string refused_subject;
};

void count_started(void* context, const PackMember& /*member*/, int number, int /*count*/) {
  auto* reported = static_cast<Reported*>(context);
  FUZZ_CHECK(number == reported->started);
  ++reported->started;
}

void check_progress(void* /*context*/, std::int64_t done, std::int64_t size) {
  FUZZ_CHECK(done >= 0 && done <= size);
}

void count_stored(void* context, const PackMember& /*member*/) {
  ++static_cast<Reported*>(context)->stored;
}

void record_refused(void* context, PackProblem problem, const char* subject) {
  auto* reported = static_cast<Reported*>(context);
  ++reported->refusals;
  reported->problem = problem;
  reported->refused_subject = subject != nullptr ? subject : "";
}

void record_same_name(void* context, const PackMember& /*earlier*/, const PackMember& /*later*/) {
  ++static_cast<Reported*>(context)->same_names;
}

// Packs `members` into `archive`, recording into `reported`, each stored
// under its name as it is. Returns what pack_members() returned, or
// kPackRefused after recording the first name store_pack_names() refused.
int pack_all(const std::vector<PackMember>& members, const std::string& archive,
             Reported* reported) {
  PackInputs inputs;
  for (const PackMember& member : members) {
    FUZZ_CHECK(add_input_by_name(&inputs, member.name, member.path) == kInputsDone);
  }
  PackProblem why = PackProblem::kBadName;
  int failed = 0;
  if (store_pack_names(&inputs, &why, &failed) != kInputsDone) {
    record_refused(reported, why, members[static_cast<std::size_t>(failed)].name);
    return kPackRefused;
  }
  const PackReport report{reported,     count_started,  check_progress,
                          count_stored, record_refused, record_same_name};
  return pack_members(inputs, archive.c_str(), report);
}

std::string local_name(const std::string& stored) {
  char local[kMaxLocalNameBytes];
  const std::size_t length = member_local_name(stored.c_str(), local);
  return std::string(local, length);
}

// ---- The rules restated plainly -------------------------------------------------

// Whether glibc's CP932 converter takes `name` whole: asked here of iconv
// itself, not of the product.
bool is_cp932_text(const std::string& name) {
  iconv(g_cp932, nullptr, nullptr, nullptr, nullptr);
  char out[64];
  char* in_ptr = const_cast<char*>(name.data());
  std::size_t in_left = name.size();
  char* out_ptr = out;
  std::size_t out_left = sizeof out;
  return iconv(g_cp932, &in_ptr, &in_left, &out_ptr, &out_left) == 0 && in_left == 0;
}

// Whether `name` is text of the locale's codeset (UTF-8 here).
bool is_codeset_text(const std::string& name) {
  std::mbstate_t state{};
  const char* p = name.c_str();
  return std::mbsrtowcs(nullptr, &p, 0, &state) != static_cast<std::size_t>(-1);
}

bool is_lead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The codes whose character has an earlier code, which a name comes back
// with (the README lists them): NEC row 13's duplicates of JIS X 0208, the
// NEC-selected IBM extensions, and the IBM extensions that NEC row 13 or
// JIS X 0208 has.
bool is_documented_duplicate(unsigned char lead, unsigned char trail) {
  const unsigned code = lead * 256U + trail;
  return (code >= 0x8790 && code <= 0x879C) || (code >= 0xED40 && code <= 0xEEFC) ||
         (code >= 0xFA4A && code <= 0xFA54) || (code >= 0xFA58 && code <= 0xFA5B);
}

// Whether `back` is `stored` but for documented duplicate codes, each
// replaced by a code of two bytes.
bool differs_by_duplicates(const std::string& stored, const std::string& back) {
  if (stored.size() != back.size()) {
    return false;
  }
  for (std::size_t i = 0; i < stored.size();) {
    const auto lead = static_cast<unsigned char>(stored[i]);
    const std::size_t length = is_lead(lead) && i + 1 < stored.size() ? 2 : 1;
    if (stored.compare(i, length, back, i, length) != 0 &&
        (length != 2 || !is_documented_duplicate(lead, static_cast<unsigned char>(stored[i + 1])) ||
         !is_lead(static_cast<unsigned char>(back[i])))) {
      return false;
    }
    i += length;
  }
  return true;
}

void extract_all_ignored(void* /*context*/, const ArchiveEntry& /*entry*/, int /*number*/,
                         int /*count*/) {}
void finished_ignored(void* /*context*/, MemberOutcome outcome, const ArchiveEntry& /*entry*/,
                      std::int64_t /*written*/) {
  FUZZ_CHECK(outcome == MemberOutcome::kComplete);
}

void remove_files(const std::string& dir) {
  for (const std::string& name : fuzz_support::list_dir(dir)) {
    FUZZ_CHECK(unlink((dir + "/" + name).c_str()) == 0);
  }
}

// Loads the archive and extracts every entry into the outputs' directory,
// where each member is found under its local name.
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
  const ExtractReport report{nullptr, extract_all_ignored, check_progress, finished_ignored};
  FUZZ_CHECK(extract_selected(&g_table, count, stream, report, &outcome) == count);
  FUZZ_CHECK(outcome.completed == count && outcome.problems == 0);
  std::fclose(stream);
  release_entries(&g_table, count);
  FUZZ_CHECK(fchdir(g_home) == 0);
  std::vector<std::string> names;
  for (const Member& member : members) {
    const std::string local = local_name(member.name);
    FUZZ_CHECK(g_converting || local == member.name);
    FUZZ_CHECK(fuzz_support::read_bytes(g_outputs + "/" + local) == member.data);
    names.push_back(local);
  }
  std::vector<std::string> found = fuzz_support::list_dir(g_outputs);
  std::sort(names.begin(), names.end());
  std::sort(found.begin(), found.end());
  FUZZ_CHECK(found == names);
}

// The way back: the extracted files packed under their local names, as the
// list gives them, each stored under the name packing makes of it.
void check_way_back(const std::vector<Member>& members) {
  std::vector<std::string> locals;
  std::vector<std::string> paths;
  std::vector<Member> back;
  for (const Member& member : members) {
    locals.push_back(local_name(member.name));
    paths.push_back(g_outputs + "/" + locals.back());
    char stored[kEntryNameBytes + 1];
    PackProblem why = PackProblem::kTooMany;
    if (!make_stored_name(locals.back().c_str(), stored, &why)) {
      // Only kept bytes that read as text that code page 932 lacks.
      FUZZ_CHECK(why == PackProblem::kNotShiftJis && g_converting);
      FUZZ_CHECK(locals.back() == member.name && is_codeset_text(member.name));
      return;
    }
    back.push_back({stored, member.data});
    if (back.back().name == member.name) {
      continue;
    }
    FUZZ_CHECK(g_converting);
    // A duplicate code, which comes back as its character's first code; or
    // kept bytes that were text, converted like any.
    const bool duplicate = is_cp932_text(member.name) && local_name(stored) == locals.back() &&
                           differs_by_duplicates(member.name, stored);
    const bool kept_text = locals.back() == member.name && is_codeset_text(member.name);
    FUZZ_CHECK(duplicate || kept_text);
  }
  std::vector<PackMember> to_pack;
  for (std::size_t i = 0; i < back.size(); ++i) {
    to_pack.push_back({paths[i].c_str(), back[i].name.c_str()});
  }
  Reported reported;
  FUZZ_CHECK(pack_all(to_pack, g_archive_back, &reported) == static_cast<int>(back.size()));
  FUZZ_CHECK(fuzz_support::read_bytes(g_archive_back) == test_support::packed_layout(back));
  FUZZ_CHECK(unlink(g_archive_back.c_str()) == 0);
}

// Whether two members have one local name: one file, which packing refuses.
bool local_names_collide(const std::vector<Member>& members) {
  std::vector<std::string> locals;
  for (const Member& member : members) {
    locals.push_back(local_name(member.name));
  }
  std::sort(locals.begin(), locals.end());
  return std::adjacent_find(locals.begin(), locals.end()) != locals.end();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const std::string scratch = fuzz_support::make_scratch_dir();
  g_inputs = scratch + "/in";
  g_outputs = scratch + "/out";
  g_archive = scratch + "/a.arc";
  g_archive_back = scratch + "/b.arc";
  FUZZ_CHECK(mkdir(g_inputs.c_str(), 0700) == 0);
  FUZZ_CHECK(mkdir(g_outputs.c_str(), 0700) == 0);
  g_home = fuzz_support::quiet_console_and_home(ZORARC_FUZZ_LOCALE);
  // The run converts names where its messages would be transcoded: UTF-8.
  g_converting = std::strcmp(ZORARC_FUZZ_LOCALE, "C") != 0;
  FUZZ_CHECK(!g_converting || local_name("\x95\x5C") == "\xE8\xA1\xA8");
  g_cp932 = iconv_open("UTF-8", "CP932");
  FUZZ_CHECK(g_cp932 != reinterpret_cast<iconv_t>(-1));  // NOLINT(performance-no-int-to-ptr)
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

  Reported reported;
  const int stored = pack_all(to_pack, g_archive, &reported);
  const bool one_file = local_names_collide(members);
  if (refused || one_file) {
    FUZZ_CHECK(stored == kPackRefused && reported.refusals + reported.same_names == 1 &&
               reported.started == 0);
    if (refused) {
      FUZZ_CHECK(reported.problem == bad_name_problem && reported.refused_subject == bad_name);
    } else {
      FUZZ_CHECK(reported.same_names == 1 && g_converting);
    }
    // Nothing beside the two directories: no archive, no temporary file.
    FUZZ_CHECK(fuzz_support::list_dir(g_archive.substr(0, g_archive.rfind('/'))).size() == 2);
  } else {
    FUZZ_CHECK(stored == static_cast<int>(members.size()) &&
               reported.refusals + reported.same_names == 0);
    FUZZ_CHECK(reported.started == stored && reported.stored == stored);
    FUZZ_CHECK(fuzz_support::read_bytes(g_archive) == test_support::packed_layout(members));
    check_extraction(members);
    check_way_back(members);
    FUZZ_CHECK(unlink(g_archive.c_str()) == 0);
  }
  remove_files(g_inputs);
  remove_files(g_outputs);
  return 0;
}
