// copy_methods: writes what zorarc-pack writes for the members that a names
// file lists, without its checks and messages: room for the directory (zero
// bytes), then every member's bytes back to back, each at the archive's own
// unaligned offset, moved by one method, so that the packer's way of copying
// can be timed against the kernel's:
//
//   buffer           read into one 1 MiB buffer, written out whenever it is
//                    full: what zorarc-pack does
//   copy_file_range  the buffer written out, then each member in one
//                    in-kernel copy (cp's way, for one file)
//   sendfile         the same with sendfile
//
//   copy_methods METHOD ARCHIVE NAMES   (in the members' directory)
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

enum class Method { kBuffer, kCopyFileRange, kSendfile };

bool write_all(int out, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(out, bytes, length);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Appends the member on `in` to the buffer, writing the buffer out each time
// it is full.
bool buffer_member(int in, int out, std::vector<char>* buffer, std::size_t* used) {
  for (;;) {
    if (*used == buffer->size()) {
      if (!write_all(out, buffer->data(), *used)) {
        return false;
      }
      *used = 0;
    }
    const ssize_t n = read(in, buffer->data() + *used, buffer->size() - *used);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return n == 0;
    }
    *used += static_cast<std::size_t>(n);
  }
}

// Copies the member on `in`, of `size` bytes, to the end of `out` in the
// kernel.
bool kernel_copy_member(Method method, int in, int out, std::int64_t size) {
  while (size > 0) {
    const ssize_t n =
        method == Method::kCopyFileRange
            ? copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(size), 0)
            : sendfile(out, in, nullptr, static_cast<std::size_t>(size));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    size -= n;
  }
  return true;
}

int copy_members(Method method, const char* archive, const std::vector<std::string>& names) {
  const int out = open(archive, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    std::fprintf(stderr, "copy_methods: cannot create %s\n", archive);
    return 1;
  }
  std::vector<char> buffer(kBufferBytes, '\0');
  std::size_t used = 4 + 20 * names.size();  // the directory's room
  bool ok = true;
  if (used > buffer.size()) {
    std::vector<char> directory(used, '\0');
    ok = write_all(out, directory.data(), used);
    used = 0;
  }
  for (const std::string& name : names) {
    const int in = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    ok = ok && in >= 0 && fstat(in, &status) == 0;
    if (ok && method == Method::kBuffer) {
      ok = buffer_member(in, out, &buffer, &used);
    } else if (ok) {
      ok = write_all(out, buffer.data(), used) &&
           kernel_copy_member(method, in, out, static_cast<std::int64_t>(status.st_size));
      used = 0;
    }
    if (in >= 0) {
      close(in);
    }
    if (!ok) {
      std::fprintf(stderr, "copy_methods: cannot copy %s\n", name.c_str());
      close(out);
      return 1;
    }
  }
  ok = write_all(out, buffer.data(), used);
  return (close(out) == 0 && ok) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: copy_methods buffer|copy_file_range|sendfile ARCHIVE NAMES\n");
    return 2;
  }
  Method method = Method::kBuffer;
  if (std::strcmp(argv[1], "copy_file_range") == 0) {
    method = Method::kCopyFileRange;
  } else if (std::strcmp(argv[1], "sendfile") == 0) {
    method = Method::kSendfile;
  } else if (std::strcmp(argv[1], "buffer") != 0) {
    std::fprintf(stderr, "copy_methods: unknown method %s\n", argv[1]);
    return 2;
  }
  std::ifstream list(argv[3]);
  std::vector<std::string> names;
  for (std::string name; std::getline(list, name);) {
    names.push_back(name);
  }
  if (!list.eof()) {
    std::fprintf(stderr, "copy_methods: cannot read %s\n", argv[3]);
    return 1;
  }
  return copy_members(method, argv[2], names);
}
