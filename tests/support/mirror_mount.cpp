// The mirror mount: libfuse's high-level interface over the source
// directory's files, served from a thread until the mount goes.
#define FUSE_USE_VERSION 31
#include "tests/support/mirror_mount.h"

#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>

namespace mirror_mount {

namespace {

MirrorMount::Served* served() {
  return static_cast<MirrorMount::Served*>(fuse_get_context()->private_data);
}

std::string source_path(const char* path) { return served()->source + path; }

int descriptor(const fuse_file_info* file) { return static_cast<int>(file->fh); }

void* mirror_init(fuse_conn_info* connection, fuse_config* config) {
  // A stat goes to the file every time: a cached one would hide a change.
  config->attr_timeout = 0;
  config->entry_timeout = 0;
  config->negative_timeout = 0;
  config->use_ino = 1;
  // One read request at a time, in order, so that the first that fails is
  // where the program's copy stops.
  connection->want &= ~static_cast<unsigned>(FUSE_CAP_ASYNC_DIO);
  return fuse_get_context()->private_data;
}

int mirror_getattr(const char* path, struct stat* status, fuse_file_info* file) {
  const int result =
      file != nullptr ? fstat(descriptor(file), status) : lstat(source_path(path).c_str(), status);
  return result == 0 ? 0 : -errno;
}

int mirror_open(const char* path, fuse_file_info* file) {
  if ((file->flags & O_ACCMODE) != O_RDONLY) {
    return -EROFS;
  }
  const int fd = open(source_path(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return -errno;
  }
  file->fh = static_cast<std::uint64_t>(fd);
  // Every read reaches mirror_read: no page cache reads ahead of the
  // program.
  file->direct_io = 1;
  return 0;
}

int mirror_read(const char* path, char* buffer, std::size_t size, off_t offset,
                fuse_file_info* file) {
  const int refused = served()->hook(path, static_cast<std::int64_t>(offset), size);
  if (refused != 0) {
    return refused;
  }
  const ssize_t got = pread(descriptor(file), buffer, size, offset);
  return got >= 0 ? static_cast<int>(got) : -errno;
}

int mirror_release(const char* /*path*/, fuse_file_info* file) {
  close(descriptor(file));
  return 0;
}

fuse_operations mirror_operations() {
  fuse_operations operations{};
  operations.init = mirror_init;
  operations.getattr = mirror_getattr;
  operations.open = mirror_open;
  operations.read = mirror_read;
  operations.release = mirror_release;
  return operations;
}

}  // namespace

ReadHook act_at(std::string name, std::int64_t at, std::function<int()> act, ReadRecord* record) {
  return [name = std::move(name), at, act = std::move(act), record, acted = false, failing = 0](
             const std::string& read_name, std::int64_t offset, std::size_t size) mutable {
    if (read_name != name) {
      return 0;
    }
    if (!acted && offset >= at) {
      acted = true;
      try {
        failing = act();
      } catch (const std::exception&) {
        record->act_failed = true;
      }
    }
    if (failing != 0) {
      record->first_failed = record->first_failed < 0 ? offset : record->first_failed;
      return failing;
    }
    record->served_end = std::max(record->served_end, offset + static_cast<std::int64_t>(size));
    return 0;
  };
}

MirrorMount::MirrorMount(std::string source, const std::string& mount_point, ReadHook hook)
    : served_{std::move(source), std::move(hook)} {
  char program[] = "mirror_mount";
  char* argv[] = {program, nullptr};
  fuse_args args = FUSE_ARGS_INIT(1, argv);
  const fuse_operations operations = mirror_operations();
  fuse_ = fuse_new(&args, &operations, sizeof operations, &served_);
  fuse_opt_free_args(&args);  // what fuse_new added to them
  if (fuse_ == nullptr) {
    return;
  }
  if (fuse_mount(fuse_, mount_point.c_str()) != 0) {
    return;
  }
  mounted_ = true;
  loop_ = std::thread([this] { fuse_loop(fuse_); });
}

MirrorMount::~MirrorMount() {
  if (mounted_) {
    // The unmount ends the connection, and with it the loop's wait for a
    // request.
    fuse_exit(fuse_);
    fuse_unmount(fuse_);
    loop_.join();
  }
  if (fuse_ != nullptr) {
    fuse_destroy(fuse_);
  }
}

}  // namespace mirror_mount
