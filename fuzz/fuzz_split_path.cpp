// Path bytes in: split_path() with the Shift_JIS and the single-byte rule. The first byte picks
// the mode and which outputs are asked for; the rest, up to a NUL, is the
// path.
#include <cstring>
#include <memory>
#include <string>

#include "cli/split_path.h"
#include "fuzz/fuzz_support.h"

namespace {

bool is_separator(char byte) { return byte == '/' || byte == '\\'; }

// Parts that must not hold a separator or (the extension past its first
// byte) a dot; only checked where no byte can be a lead byte.
void check_single_byte_parts(const std::string& dir, const std::string& base,
                             const std::string& ext) {
  FUZZ_CHECK(dir.empty() || is_separator(dir.back()));
  for (const char byte : base) {
    FUZZ_CHECK(!is_separator(byte));
  }
  FUZZ_CHECK(ext.empty() || ext[0] == '.');
  for (std::size_t i = 1; i < ext.size(); ++i) {
    FUZZ_CHECK(!is_separator(ext[i]) && ext[i] != '.');
  }
  FUZZ_CHECK(!ext.empty() || base.find('.') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::uint8_t mode = data[0];
  const CharLength lead = (mode & 1U) != 0 ? cp932_char_length : single_byte_length;
  const std::string path(reinterpret_cast<const char*>(data + 1),
                         strnlen(reinterpret_cast<const char*>(data + 1), size - 1));

  // Exactly the room the contract promises, so that ASan sees any overrun.
  auto drive = std::make_unique<char[]>(kMaxDrivePart + 1);
  auto dir = std::make_unique<char[]>(kMaxPathPart + 1);
  auto base = std::make_unique<char[]>(kMaxPathPart + 1);
  auto ext = std::make_unique<char[]>(kMaxPathPart + 1);
  split_path(path.c_str(), lead, drive.get(), dir.get(), base.get(), ext.get());
  const std::string parts[] = {drive.get(), dir.get(), base.get(), ext.get()};
  FUZZ_CHECK(parts[0].size() <= kMaxDrivePart);
  bool cut = false;
  for (int i = 1; i < 4; ++i) {
    FUZZ_CHECK(parts[i].size() <= kMaxPathPart);
    cut = cut || parts[i].size() == kMaxPathPart;
  }
  // A cut keeps the first bytes of a part, so the drive and the directory
  // always start the path.
  FUZZ_CHECK(path.compare(0, parts[0].size() + parts[1].size(), parts[0] + parts[1]) == 0);
  if (!cut) {
    FUZZ_CHECK(parts[0] + parts[1] + parts[2] + parts[3] == path);
    if (lead == single_byte_length) {
      check_single_byte_parts(parts[1], parts[2], parts[3]);
    }
  }

  // Any output may be left out, and the others do not change.
  if ((mode & 2U) != 0) {
    auto only_base = std::make_unique<char[]>(kMaxPathPart + 1);
    auto only_ext = std::make_unique<char[]>(kMaxPathPart + 1);
    split_path(path.c_str(), lead, nullptr, nullptr, only_base.get(), only_ext.get());
    FUZZ_CHECK(parts[2] == only_base.get() && parts[3] == only_ext.get());
  }
  return 0;
}
