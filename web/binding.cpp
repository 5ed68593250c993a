// The page's calls into the archive library, compiled to WebAssembly. The
// worker (web/worker.js) reads slices of the user's File and hands their
// bytes here; nothing here reads or writes a file. Every rule of the format
// and of the names is the library's: this file only lays its answers out in
// fixed records that JavaScript reads from the module's memory.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "archive/directory.h"
#include "archive/format.h"
#include "archive/member_index.h"
#include "archive/pack.h"
#include "archive/pack_names.h"
#include "archive/results.h"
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
  std::int32_t state;   // EntryState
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

// The entry states, as the listing marks them.
enum EntryState : std::int32_t {
  kStateComplete = 0,
  kStateShort = 1,    // the data starts in the archive and ends after it
  kStateOutside = 2,  // the data starts outside the archive
  kStateUnsafe = 3,   // the name would land outside the folder
  kStateNamesNoFile = 4,
};

// Verdicts on a directory, all below every entry count.
constexpr int kVerdictNotArchive = -1;  // fewer bytes than a count
constexpr int kVerdictCountRange = -2;  // a count below 0 or above kMaxEntries
constexpr int kVerdictDamaged = -3;     // the directory ends after the archive
constexpr int kVerdictNoMemory = -4;

struct WebArchive {
  EntryTable* table;
  int count;
  std::int64_t archive_size;
  EntryFacts* facts;
};

EntryState state_of(const ArchiveEntry& entry, const MemberPath& path, std::int64_t archive_size) {
  if (path.verdict == PathVerdict::kUnsafe) {
    return kStateUnsafe;
  }
  if (path.verdict == PathVerdict::kNamesNoFile) {
    return kStateNamesNoFile;
  }
  const bool starts_inside =
      entry.offset >= 0 &&
      (entry.offset < archive_size || (entry.offset == archive_size && entry.size == 0));
  if (entry.size < 0 || !starts_inside) {
    return kStateOutside;
  }
  return entry_bytes_held(entry, archive_size) < entry.size ? kStateShort : kStateComplete;
}

void fill_facts(const ArchiveEntry& entry, std::int64_t archive_size, EntryFacts* facts) {
  MemberPath path;
  web_member_path(entry.name, &path);
  facts->size = entry.size;
  facts->offset = entry.offset;
  facts->held = static_cast<double>(entry_bytes_held(entry, archive_size));
  facts->state = state_of(entry, path, archive_size);
  facts->stored_length = static_cast<std::int32_t>(std::strlen(entry.name));
  std::memcpy(facts->stored, entry.name, static_cast<std::size_t>(facts->stored_length) + 1);
  facts->text_length = static_cast<std::int32_t>(web_name_text(entry.name, facts->text));
  const std::size_t length = std::min(path.path_length, sizeof facts->path - 1);
  std::memcpy(facts->path, path.path, length);
  facts->path[length] = '\0';
  facts->path_length = static_cast<std::int32_t>(length);
}

// Whether `text` matches the filter's `pattern`: `*` any run and `?` any one
// character, neither across a separator, `[...]` one of a set (`!` or `^`
// first for none of it, `a-z` a range), letters of either case alike.
std::uint32_t fold(std::uint32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

bool is_separator(std::uint32_t c) { return c == '/' || c == '\\'; }

// The code points of UTF-8 text.
std::vector<std::uint32_t> code_points(const char* text) {
  std::vector<std::uint32_t> points;
  for (const char* p = text; *p != '\0';) {
    const std::size_t length = utf8_char_length(p);
    std::uint32_t c = static_cast<unsigned char>(*p);
    if (length > 1) {
      c &= 0xFFU >> (length + 1);
      for (std::size_t i = 1; i < length; ++i) {
        c = (c << 6) | (static_cast<unsigned char>(p[i]) & 0x3FU);
      }
    }
    points.push_back(c);
    p += length;
  }
  return points;
}

// Matches the set that starts after the '[' at pattern[at]; sets `*end`
// after its ']'. A '[' with no ']' is itself.
bool set_matches(const std::vector<std::uint32_t>& pattern, std::size_t at, std::uint32_t c,
                 std::size_t* end, bool* is_set) {
  std::size_t i = at + 1;
  const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  i += negated ? 1 : 0;
  bool found = false;
  bool first = true;
  for (; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
    std::uint32_t low = pattern[i];
    std::uint32_t high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      high = pattern[i + 2];
      i += 3;
    } else {
      ++i;
    }
    found = found || (fold(c) >= fold(low) && fold(c) <= fold(high)) || (c >= low && c <= high);
  }
  *is_set = i < pattern.size();
  *end = i + 1;
  return *is_set && found != negated && !is_separator(c);
}

bool glob_matches(const std::vector<std::uint32_t>& pattern, std::size_t p,
                  const std::vector<std::uint32_t>& text, std::size_t t) {
  while (p < pattern.size()) {
    const std::uint32_t c = pattern[p];
    if (c == '*') {
      for (std::size_t k = t;; ++k) {
        if (glob_matches(pattern, p + 1, text, k)) {
          return true;
        }
        if (k >= text.size() || is_separator(text[k])) {
          return false;
        }
      }
    }
    if (t >= text.size()) {
      return false;
    }
    if (c == '[') {
      std::size_t end = 0;
      bool is_set = false;
      const bool hit = set_matches(pattern, p, text[t], &end, &is_set);
      if (is_set) {
        if (!hit) {
          return false;
        }
        p = end;
        ++t;
        continue;
      }
    }
    const bool same = c == '?'
                          ? !is_separator(text[t])
                          : fold(c) == fold(text[t]) || (is_separator(c) && is_separator(text[t]));
    if (!same) {
      return false;
    }
    ++p;
    ++t;
  }
  return t == text.size();
}

// The key under which two names are one member for the packer: the path
// where each lands, letters of either case alike.
std::string name_key(const char* stored) {
  MemberPath path;
  web_member_path(stored, &path);
  std::string key(path.path, path.path_length);
  for (char& c : key) {
    c = static_cast<char>(fold(static_cast<unsigned char>(c)));
  }
  return key;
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
  if (length < kCountBytes) {
    return kVerdictNotArchive;
  }
  const std::int32_t count = decode_int32(head);
  if (count < 0 || count > kMaxEntries) {
    return kVerdictCountRange;
  }
  const std::int64_t end = directory_end(count);
  return static_cast<double>(end) > archive_size ? kVerdictDamaged : static_cast<double>(end);
}

// Loads the directory from its bytes (count included) with the library's
// loader. Returns the archive, or null with `*verdict` set.
EMSCRIPTEN_KEEPALIVE WebArchive* zw_open(unsigned char* bytes, int length, double archive_size,
                                         int* verdict) {
  *verdict = 0;
  std::FILE* stream = fmemopen(bytes, static_cast<std::size_t>(length), "rb");
  EntryTable* table = stream != nullptr ? new_entry_table() : nullptr;
  if (table == nullptr) {
    if (stream != nullptr) {
      std::fclose(stream);
    }
    *verdict = kVerdictNoMemory;
    return nullptr;
  }
  const int count = load_directory(table, stream);
  std::fclose(stream);
  if (count < 0) {
    delete_entry_table(table, 0);
    *verdict = count == kArchiveNoMemory ? kVerdictNoMemory
               : count == kLoadShortRead
                   ? (length < kCountBytes ? kVerdictNotArchive : kVerdictDamaged)
                   : kVerdictCountRange;
    return nullptr;
  }
  auto* archive =
      new (std::nothrow) WebArchive{table, count, static_cast<std::int64_t>(archive_size), nullptr};
  archive->facts = static_cast<EntryFacts*>(std::calloc(count > 0 ? count : 1, sizeof(EntryFacts)));
  if (archive->facts == nullptr) {
    delete_entry_table(table, count);
    delete archive;
    *verdict = kVerdictNoMemory;
    return nullptr;
  }
  for (int i = 0; i < count; ++i) {
    fill_facts(*table->slots[i], archive->archive_size, &archive->facts[i]);
  }
  return archive;
}

EMSCRIPTEN_KEEPALIVE int zw_count(const WebArchive* archive) { return archive->count; }
EMSCRIPTEN_KEEPALIVE const EntryFacts* zw_facts(const WebArchive* archive) {
  return archive->facts;
}

EMSCRIPTEN_KEEPALIVE void zw_close(WebArchive* archive) {
  if (archive != nullptr) {
    delete_entry_table(archive->table, archive->count);
    std::free(archive->facts);
    delete archive;
  }
}

// Marks in `matches` the entries whose names as text match `pattern`
// (UTF-8). Returns how many do.
EMSCRIPTEN_KEEPALIVE int zw_filter(const WebArchive* archive, const char* pattern,
                                   unsigned char* matches) {
  const std::vector<std::uint32_t> points = code_points(pattern);
  int found = 0;
  for (int i = 0; i < archive->count; ++i) {
    matches[i] = glob_matches(points, 0, code_points(archive->facts[i].text), 0) ? 1 : 0;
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

// Plans the archive of `count` members: checks them as the packer does
// (the count, every name, names that are one file, the 2 GiB limit), and
// on success writes the count and the directory, 4 + 20 * count bytes, to
// `directory`. Returns whether it is planned; `outcome` says what refused it.
EMSCRIPTEN_KEEPALIVE int zw_plan(const PlanInput* inputs, const char* names, int count,
                                 unsigned char* directory, PlanOutcome* outcome) {
  *outcome = PlanOutcome{0, -1, -1};
  if (count > kMaxEntries) {
    outcome->problem = static_cast<std::int32_t>(PackProblem::kTooMany) + 1;
    return 0;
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
  std::vector<std::pair<std::string, int>> keys;
  keys.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    keys.emplace_back(name_key(stored[static_cast<std::size_t>(i)].c_str()), i);
  }
  std::sort(keys.begin(), keys.end());
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (keys[i].first == keys[i - 1].first &&
        (outcome->member < 0 || keys[i].second < outcome->member)) {
      *outcome = PlanOutcome{kPlanSameName, keys[i].second, keys[i - 1].second};
    }
  }
  if (outcome->member >= 0) {
    return 0;
  }
  std::int64_t total = directory_end(count);
  encode_int32(count, directory);
  for (int i = 0; i < count; ++i) {
    const double size = inputs[i].size;
    if (size > static_cast<double>(kMaxArchiveBytes - total)) {
      *outcome = PlanOutcome{static_cast<std::int32_t>(PackProblem::kTooLarge) + 1, i, -1};
      return 0;
    }
    const std::string& bytes = stored[static_cast<std::size_t>(i)];
    encode_entry(bytes.c_str(), static_cast<int>(bytes.size()), static_cast<std::int32_t>(size),
                 static_cast<std::int32_t>(total), directory + directory_end(i));
    total += static_cast<std::int64_t>(size);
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

// The programs' texts that the page shows, by number (web/texts.js names
// them), as stored: code page 932.
EMSCRIPTEN_KEEPALIVE const char* zw_program_text(int number) {
  static const char* const kTexts[] = {
      kDirectoryFailed, kBadName,  kPackUnsafeName, kNameTooLong, kNotShiftJis,
      kSameName,        kTooLarge, kTooMany,        kUnsafeName,  kDataEndsEarly,
  };
  return number >= 0 && number < static_cast<int>(sizeof kTexts / sizeof kTexts[0]) ? kTexts[number]
                                                                                    : "";
}

}  // extern "C"
