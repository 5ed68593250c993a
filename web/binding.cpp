// The page's calls into the archive library, compiled to WebAssembly. The
// worker (web/worker.js) reads slices of the user's File and hands their
// bytes here; nothing here reads or writes a file. Every rule of the format
// and of the names is the library's: this file only lays its answers out in
// fixed records that JavaScript reads from the module's memory.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "archive/format.h"
#include "archive/name_pattern.h"
#include "archive/pack.h"
#include "archive/pack_names.h"
#include "archive/results.h"
#include "archive/rules.h"
#include "cli/catalogues.h"
#include "cli/messages.h"
#include "platform/code_page.h"
#include "platform/member_names.h"
#include "web/web_names.h"

namespace {

// What the page shows of one entry. The layout is read by web/worker.js
// (kFactsBytes there): keep the two in step.
struct EntryFacts {
  std::int32_t size;    // as stored
  std::int32_t offset;  // as stored
  double held;          // the bytes of it that the archive holds
  std::int32_t state;   // EntryState (archive/rules.h), in its order
  std::int32_t text_length;
  std::int32_t path_length;
  std::int32_t stored_length;
  char text[kWebTextBytes];  // the name as text, UTF-8
  char path[kWebTextBytes];  // where it lands, UTF-8, '/' between components
  char stored[kEntryNameBytes + 4];
};
// Where web/worker.js reads each field.
static_assert(offsetof(EntryFacts, text) == 32, "the worker reads the text at 32");
static_assert(offsetof(EntryFacts, path) == 72, "the worker reads the path at 72");
static_assert(offsetof(EntryFacts, stored) == 112, "the worker reads the stored name at 112");

// Verdicts on a directory, all below every entry count.
constexpr int kVerdictNotArchive = -1;  // fewer bytes than a count
constexpr int kVerdictCountRange = -2;  // a count below 0 or above kMaxEntries
constexpr int kVerdictDamaged = -3;     // the directory ends after the archive
constexpr int kVerdictNoMemory = -4;

struct WebArchive {
  ArchiveEntry* entries;
  int count;
  std::int64_t archive_size;
  EntryFacts* facts;
};

void fill_facts(const ArchiveEntry& entry, std::int64_t archive_size, EntryFacts* facts) {
  MemberPath path;
  web_member_path(entry.name, &path);
  facts->size = entry.size;
  facts->offset = entry.offset;
  facts->held = static_cast<double>(entry_bytes_held(entry, archive_size));
  facts->state = static_cast<std::int32_t>(entry_state(entry, archive_size, NameRules::kAny));
  facts->stored_length = static_cast<std::int32_t>(std::strlen(entry.name));
  std::memcpy(facts->stored, entry.name, static_cast<std::size_t>(facts->stored_length) + 1);
  facts->text_length = static_cast<std::int32_t>(web_name_text(entry.name, facts->text));
  const std::size_t length = std::min(path.path_length, sizeof facts->path - 1);
  std::memcpy(facts->path, path.path, length);
  facts->path[length] = '\0';
  facts->path_length = static_cast<std::int32_t>(length);
}

// The filter's order of two characters of UTF-8 text: by code point,
// letters of either case alike, as zorarc -x's patterns match them with the
// letter case set aside.
std::uint32_t folded_code_point(const char* character, std::size_t length) {
  std::uint32_t c = static_cast<unsigned char>(character[0]);
  if (length > 1) {
    c &= 0xFFU >> (length + 1);
    for (std::size_t i = 1; i < length; ++i) {
      c = (c << 6) | (static_cast<unsigned char>(character[i]) & 0x3FU);
    }
  }
  return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

int compare_folded_characters(const char* a, std::size_t a_length, const char* b,
                              std::size_t b_length) {
  const std::uint32_t left = folded_code_point(a, a_length);
  const std::uint32_t right = folded_code_point(b, b_length);
  return left < right ? -1 : (left > right ? 1 : 0);
}

// The key under which two names are one member for the packer
// (member_name_key()).
std::string name_key(const char* stored) {
  MemberPath path;
  web_member_path(stored, &path);
  char key[kMaxNameKeyBytes];
  return std::string(key, member_name_key(path, key));
}

// Marks as naming no file each landing entry whose path is a folder of
// another's, as extraction skips it: the folder is made there instead.
void mark_member_folders(WebArchive* archive) {
  std::vector<std::string> keys(static_cast<std::size_t>(archive->count));
  std::set<std::string> folders;
  for (int i = 0; i < archive->count; ++i) {
    if (archive->facts[i].state < static_cast<std::int32_t>(EntryState::kUnsafe)) {
      std::string& key = keys[static_cast<std::size_t>(i)];
      key = name_key(archive->facts[i].stored);
      for (std::size_t at = key.find('/'); at != std::string::npos; at = key.find('/', at + 1)) {
        folders.insert(key.substr(0, at));
      }
    }
  }
  for (int i = 0; i < archive->count; ++i) {
    if (archive->facts[i].state < static_cast<std::int32_t>(EntryState::kUnsafe) &&
        folders.count(keys[static_cast<std::size_t>(i)]) != 0) {
      archive->facts[i].state = static_cast<std::int32_t>(EntryState::kNamesNoFile);
    }
  }
}

// One member of a planned archive, as web/worker.js lays it out.
struct PlanInput {
  std::int32_t stored;       // 1: `name` is the stored bytes; 0: text, UTF-8, to store
  std::int32_t name_length;  // bytes of `name` in the names block
  double size;
};

// What a plan reports: the PackProblem that refused it (+1, so that 0 is
// none) and the member it names.
struct PlanOutcome {
  std::int32_t problem;
  std::int32_t member;
  std::int32_t other;  // the earlier member of a same-name refusal
};
constexpr std::int32_t kPlanSameName = 100;

void zw_close_archive(WebArchive* archive) {
  if (archive != nullptr) {
    std::free(archive->entries);
    std::free(archive->facts);
    delete archive;
  }
}

// The programs' texts that the page shows, by number (web/texts.js names
// them), with the identifiers that their catalogue entries carry.
struct ShownText {
  const char* identifier;
  const char* stored;  // code page 932, as the programs print it
};
const ShownText kShownTexts[] = {
    {"kDirectoryFailed", kDirectoryFailed},
    {"kBadName", kBadName},
    {"kPackUnsafeName", kPackUnsafeName},
    {"kNameTooLong", kNameTooLong},
    {"kNotShiftJis", kNotShiftJis},
    {"kSameName", kSameName},
    {"kTooLarge", kTooLarge},
    {"kTooMany", kTooMany},
    {"kUnsafeName", kUnsafeName},
    {"kDataEndsEarly", kDataEndsEarly},
    {"kListingShort", kListingShort},
    {"kListingOutside", kListingOutside},
    {"kListingUnsafe", kListingUnsafe},
    {"kListingNoFile", kListingNoFile},
    {"kUpdateMemberBadName", kUpdateMemberBadName},
    {"kUpdateMemberNotWhole", kUpdateMemberNotWhole},
};
const int kShownTextCount = static_cast<int>(sizeof kShownTexts / sizeof kShownTexts[0]);

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* zw_alloc(int bytes) {
  return std::malloc(static_cast<std::size_t>(bytes));
}
EMSCRIPTEN_KEEPALIVE void zw_free(void* block) { std::free(block); }
EMSCRIPTEN_KEEPALIVE int zw_facts_bytes() { return static_cast<int>(sizeof(EntryFacts)); }

// How many bytes the directory of an archive of `archive_size` bytes takes,
// count included, from its first `length` bytes; or a verdict.
EMSCRIPTEN_KEEPALIVE double zw_directory_bytes(const unsigned char* head, int length,
                                               double archive_size) {
  const int count = parse_entry_count(head, static_cast<std::size_t>(length));
  if (count < 0) {
    return count == kLoadShortRead ? kVerdictNotArchive : kVerdictCountRange;
  }
  const std::int64_t end = directory_end(count);
  return static_cast<double>(end) > archive_size ? kVerdictDamaged : static_cast<double>(end);
}

// Parses the directory from its bytes (count included) by the library's
// rules. Returns the archive, or null with `*verdict` set.
EMSCRIPTEN_KEEPALIVE WebArchive* zw_open(const unsigned char* bytes, int length,
                                         double archive_size, int* verdict) {
  *verdict = 0;
  const int counted = parse_entry_count(bytes, static_cast<std::size_t>(length));
  const auto room = static_cast<std::size_t>(counted > 0 ? counted : 1);
  auto* entries = static_cast<ArchiveEntry*>(std::calloc(room, sizeof(ArchiveEntry)));
  auto* facts = static_cast<EntryFacts*>(std::calloc(room, sizeof(EntryFacts)));
  auto* archive = new (std::nothrow) WebArchive{entries, 0, 0, facts};
  if (entries == nullptr || facts == nullptr || archive == nullptr) {
    std::free(entries);
    std::free(facts);
    delete archive;
    *verdict = kVerdictNoMemory;
    return nullptr;
  }
  const int count = parse_directory(bytes, static_cast<std::size_t>(length), entries);
  if (count < 0) {
    zw_close_archive(archive);
    *verdict = count == kLoadShortRead
                   ? (length < kCountBytes ? kVerdictNotArchive : kVerdictDamaged)
                   : kVerdictCountRange;
    return nullptr;
  }
  archive->count = count;
  archive->archive_size = static_cast<std::int64_t>(archive_size);
  for (int i = 0; i < count; ++i) {
    fill_facts(entries[i], archive->archive_size, &facts[i]);
  }
  mark_member_folders(archive);
  return archive;
}

EMSCRIPTEN_KEEPALIVE int zw_count(const WebArchive* archive) { return archive->count; }
EMSCRIPTEN_KEEPALIVE const EntryFacts* zw_facts(const WebArchive* archive) {
  return archive->facts;
}

EMSCRIPTEN_KEEPALIVE void zw_close(WebArchive* archive) { zw_close_archive(archive); }

// Marks in `matches` the entries whose names as text match `pattern`
// (UTF-8) by zorarc -x's rule, ignoring letter case. Returns how many do.
EMSCRIPTEN_KEEPALIVE int zw_filter(const WebArchive* archive, const char* pattern,
                                   unsigned char* matches) {
  const PatternText wanted = {pattern, std::strlen(pattern), utf8_character_bytes};
  int found = 0;
  for (int i = 0; i < archive->count; ++i) {
    const EntryFacts& facts = archive->facts[i];
    const PatternText name = {facts.text, static_cast<std::size_t>(facts.text_length),
                              utf8_character_bytes};
    matches[i] = name_matches_pattern(wanted, name, compare_folded_characters) ? 1 : 0;
    found += matches[i];
  }
  return found;
}

// The entries that a file named `name` (UTF-8) stands for: with `by_leaf`
// those whose last component is the name's, else those that land at the
// path `name`. Writes up to `capacity` entry numbers; returns how many match.
EMSCRIPTEN_KEEPALIVE int zw_find(const WebArchive* archive, const char* name, int by_leaf,
                                 std::int32_t* found, int capacity) {
  char stored[kEntryNameBytes + 1];
  PackProblem why = PackProblem::kBadName;
  if (!make_stored_name(name, stored, &why)) {
    return 0;
  }
  std::string key = name_key(stored);
  int count = 0;
  for (int i = 0; i < archive->count; ++i) {
    std::string other = name_key(archive->facts[i].stored);
    if (by_leaf != 0) {
      other = other.substr(
          other.find_last_of('/') == std::string::npos ? 0 : other.find_last_of('/') + 1);
    }
    if (other == key) {
      if (count < capacity) {
        found[count] = i;
      }
      ++count;
    }
  }
  return count;
}

// Plans the archive of `count` members with the library's plan_archive(),
// which checks them as the packer does (the count, every name, names that
// are one file, the 2 GiB limit), each name first stored as the packer
// stores it and refused where it would be unsafe on either system; on
// success `directory` holds the count and the directory, 4 + 20 * count
// bytes. Returns whether it is planned; `outcome` says what refused it.
EMSCRIPTEN_KEEPALIVE int zw_plan(const PlanInput* inputs, const char* names, int count,
                                 unsigned char* directory, PlanOutcome* outcome) {
  *outcome = PlanOutcome{0, -1, -1};
  if (count > kMaxEntries) {
    outcome->problem = static_cast<std::int32_t>(PackProblem::kTooMany) + 1;
    return 0;  // as plan_archive() refuses it, before a name is looked at
  }
  std::vector<std::string> stored(static_cast<std::size_t>(count));
  const char* name = names;
  for (int i = 0; i < count; ++i) {
    const std::string given(name, static_cast<std::size_t>(inputs[i].name_length));
    name += inputs[i].name_length;
    PackProblem why = PackProblem::kBadName;
    char bytes[kEntryNameBytes + 1];
    const bool ok = inputs[i].stored != 0 ? is_storable_name(given.c_str(), &why)
                                          : make_stored_name(given.c_str(), bytes, &why);
    // The page's archive is to extract safely on either system.
    MemberPath path;
    if (ok) {
      web_member_path(inputs[i].stored != 0 ? given.c_str() : bytes, &path);
      if (path.verdict == PathVerdict::kUnsafe) {
        why = PackProblem::kUnsafeName;
      }
    }
    if (!ok || path.verdict == PathVerdict::kUnsafe) {
      *outcome = PlanOutcome{static_cast<std::int32_t>(why) + 1, i, -1};
      return 0;
    }
    stored[static_cast<std::size_t>(i)] = inputs[i].stored != 0 ? given : std::string(bytes);
  }
  std::vector<PlannedMember> members(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < members.size(); ++i) {
    members[i] = PlannedMember{stored[i].c_str(), static_cast<std::int64_t>(inputs[i].size), 0};
  }
  PackProblem why = PackProblem::kBadName;
  int failed = -1;
  int earlier = -1;
  const int planned = plan_archive(members.data(), count, directory, &why, &failed, &earlier);
  if (planned == kArchivePlanSameName) {
    *outcome = PlanOutcome{kPlanSameName, failed, earlier};
    return 0;
  }
  if (planned != kArchivePlanned) {
    why = planned == kArchivePlanRefused ? why : PackProblem::kCannotCreate;
    *outcome = PlanOutcome{static_cast<std::int32_t>(why) + 1, failed, -1};
    return 0;
  }
  return 1;
}

// Decodes `length` bytes of code page 932 text into UTF-8 at `text`, which
// holds `capacity` bytes; a byte that starts no character becomes U+FFFD.
// Returns the length written.
EMSCRIPTEN_KEEPALIVE int zw_decode(const char* bytes, int length, char* text, int capacity) {
  return static_cast<int>(web_decode_text(bytes, static_cast<std::size_t>(length), text,
                                          static_cast<std::size_t>(capacity)));
}

// The program text `number` as stored: code page 932; "" past the last.
EMSCRIPTEN_KEEPALIVE const char* zw_program_text(int number) {
  return number >= 0 && number < kShownTextCount ? kShownTexts[number].stored : "";
}

// The program text `number` in the catalogue of `language` (po/LANGUAGE.po),
// UTF-8; "" where that catalogue does not translate it, so that the page
// shows the programs' own text.
EMSCRIPTEN_KEEPALIVE const char* zw_program_text_in(int number, const char* language) {
  if (number < 0 || number >= kShownTextCount) {
    return "";
  }
  const char* text = catalogue_text(catalogue_named(language), kShownTexts[number].identifier);
  return text != nullptr ? text : "";
}

}  // extern "C"
