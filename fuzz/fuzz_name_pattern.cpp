// A pattern and a name in (split at the first NUL, each cut to 24 bytes):
// name_matches_pattern() by code page 932's characters and by UTF-8's,
// with letter case kept and ignored, against a table matcher written
// apart: every character and separator of the two, a cell per pair of
// places, so that a fault of the component walk or of its backtracking
// shows as a disagreement.
#include <cstring>
#include <string>
#include <vector>

#include "archive/name_pattern.h"
#include "fuzz/fuzz_support.h"
#include "platform/code_page.h"
#include "platform/member_path.h"

namespace {

constexpr std::size_t kMostBytes = 24;

std::vector<std::string> characters(const std::string& text, CharacterBytes rule) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = rule(text.data() + at, text.size() - at);
    FUZZ_CHECK(length >= 1 && length <= text.size() - at);
    out.push_back(text.substr(at, length));
    at += length;
  }
  return out;
}

bool is_separator(const std::string& c) { return c == "/" || c == "\\"; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

int ignoring_case(const char* a, std::size_t a_length, const char* b, std::size_t b_length) {
  std::string x(a, a_length);
  std::string y(b, b_length);
  for (char& c : x) {
    c = upper(c);
  }
  for (char& c : y) {
    c = upper(c);
  }
  return compare_byte_strings(x.data(), x.size(), y.data(), y.size());
}

struct Reference {
  std::vector<std::string> p;
  std::vector<std::string> t;
  CharacterOrder order;
};

int order_of(const Reference& r, const std::string& a, const std::string& b) {
  return r.order(a.data(), a.size(), b.data(), b.size());
}

// The set at p[at] ('['): whether it holds `c`; `*end` past its ']', or
// `at` when it has none before the component ends.
bool reference_set(const Reference& r, std::size_t at, const std::string& c, std::size_t* end) {
  *end = at;
  std::size_t i = at + 1;
  const bool negated = i < r.p.size() && (r.p[i] == "!" || r.p[i] == "^");
  i += negated ? 1 : 0;
  bool found = false;
  for (bool first = true; i < r.p.size() && !is_separator(r.p[i]); first = false) {
    if (!first && r.p[i] == "]") {
      *end = i + 1;
      return found != negated;
    }
    const std::string& low = r.p[i];
    std::string high = low;
    ++i;
    if (i + 1 < r.p.size() && r.p[i] == "-" && r.p[i + 1] != "]" && !is_separator(r.p[i + 1])) {
      high = r.p[i + 1];
      i += 2;
    }
    found = found || (order_of(r, low, c) <= 0 && order_of(r, c, high) <= 0);
  }
  return false;
}

bool reference_glob(const Reference& r) {
  // cell[i][j]: p from i matches t from j.
  const std::size_t n = r.p.size();
  const std::size_t m = r.t.size();
  std::vector<std::vector<char>> cell(n + 1, std::vector<char>(m + 1, 0));
  cell[n][m] = 1;
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m + 1; j-- > 0;) {
      const std::string& c = r.p[i];
      bool ok = false;
      if (c == "*") {
        ok = cell[i + 1][j] != 0 || (j < m && !is_separator(r.t[j]) && cell[i][j + 1] != 0);
      } else if (j < m) {
        std::size_t end = i;
        const bool held = c == "[" && reference_set(r, i, r.t[j], &end);
        if (is_separator(c)) {
          ok = is_separator(r.t[j]) && cell[i + 1][j + 1] != 0;
        } else if (is_separator(r.t[j])) {
          ok = false;
        } else if (c == "?") {
          ok = cell[i + 1][j + 1] != 0;
        } else if (end != i) {
          ok = held && cell[end][j + 1] != 0;
        } else {
          ok = order_of(r, c, r.t[j]) == 0 && cell[i + 1][j + 1] != 0;
        }
      }
      cell[i][j] = ok ? 1 : 0;
    }
  }
  return cell[0][0] != 0;
}

bool reference_exact(const Reference& r) {
  if (r.p.size() != r.t.size()) {
    return false;
  }
  for (std::size_t i = 0; i < r.p.size(); ++i) {
    const bool both_separators = is_separator(r.p[i]) && is_separator(r.t[i]);
    if (!both_separators &&
        (is_separator(r.p[i]) || is_separator(r.t[i]) || order_of(r, r.p[i], r.t[i]) != 0)) {
      return false;
    }
  }
  return true;
}

void check(const std::string& pattern, const std::string& name, CharacterBytes rule,
           CharacterOrder order) {
  const Reference r{characters(pattern, rule), characters(name, rule), order};
  const bool matched = name_matches_pattern({pattern.data(), pattern.size(), rule},
                                            {name.data(), name.size(), rule}, order);
  FUZZ_CHECK(matched == (reference_exact(r) || reference_glob(r)));
  // A name always matches itself.
  FUZZ_CHECK(name_matches_pattern({name.data(), name.size(), rule},
                                  {name.data(), name.size(), rule}, order));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  const std::size_t split = strnlen(text, size);
  std::string pattern(text, split < kMostBytes ? split : kMostBytes);
  std::string name;
  if (split < size) {
    const std::size_t rest = size - split - 1;
    name.assign(text + split + 1, rest < kMostBytes ? rest : kMostBytes);
  }
  for (const CharacterBytes rule :
       {CharacterBytes{cp932_unit}, CharacterBytes{utf8_character_bytes}}) {
    check(pattern, name, rule, compare_byte_strings);
    check(pattern, name, rule, ignoring_case);
  }
  return 0;
}
