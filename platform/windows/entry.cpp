// The entry of every program on Windows: the command line in UTF-16, as the
// system holds it whatever the ANSI code page, handed on in UTF-8. Linked
// into each program (with -municode, which makes wmain the entry), not into
// the platform library, which has no program to call.
#include <cstdlib>

#include "platform/console.h"
#include "platform/windows/files.h"

namespace {

// The exit status of a run that could not start: the programs' failure.
constexpr int kCannotStart = -1;

// The bytes of `argument` in UTF-8, its NUL included; 0 when it has none.
std::size_t utf8_size(const wchar_t* argument) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, argument, -1, nullptr, 0, nullptr, nullptr);
  return size > 0 ? static_cast<std::size_t>(size) : 0;
}

}  // namespace

// A unit of UTF-16 that is half of no pair becomes U+FFFD, as the
// conversion makes it: a path holding one opens nothing.
int wmain(int argc, wchar_t** argv) {
  if (argc < 0) {
    return kCannotStart;
  }
  const auto count = static_cast<std::size_t>(argc);
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t size = utf8_size(argv[i]);
    if (size == 0) {
      return kCannotStart;
    }
    total += size;
  }
  // One block for the pointers and the bytes, held until the run ends.
  auto** arguments = static_cast<char**>(std::malloc((count + 1) * sizeof(char*) + total));
  if (arguments == nullptr) {
    return kCannotStart;
  }
  char* bytes = reinterpret_cast<char*>(arguments + count + 1);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t size = utf8_size(argv[i]);
    arguments[i] = bytes;
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, bytes, static_cast<int>(size), nullptr, nullptr);
    bytes += size;
  }
  arguments[count] = nullptr;
  const int status = program_main(argc, arguments);
  std::free(arguments);
  return status;
}
