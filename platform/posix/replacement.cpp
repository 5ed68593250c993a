// Files replaced whole on POSIX: a temporary file from mkostemp beside the
// file to replace, renamed over it once complete, and removed by the signal
// handler should a signal end the run first.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/posix/files.h"

namespace {

constexpr char kTempPattern[] = ".zorarc-XXXXXX";

// The signals whose default action ends the run: hang-up, interrupt, a
// broken pipe and termination.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};

// The temporary file's name: the directory part of `path` and the pattern.
bool make_temp_pattern(const char* path, char* out, std::size_t out_size) {
  const auto dir_length = static_cast<std::size_t>(last_component(path) - path);
  if (dir_length + sizeof kTempPattern > out_size) {
    return false;
  }
  std::memcpy(out, path, dir_length);
  std::memcpy(out + dir_length, kTempPattern, sizeof kTempPattern);
  return true;
}

// What a newly created file gets: mkstemp makes it private to the user.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// The temporary file of the replacement under way (one at a time), for a
// signal that ends the run before it is committed or abandoned: packing
// into a pipe that `head` has left would otherwise leave it behind. Global,
// as the handler reads it.
char g_pending_temp[sizeof ReplacementFile::temp_path];
volatile sig_atomic_t g_temp_pending = 0;

// The default action of the signal, once the temporary file is gone; the
// handler is reset on entry (SA_RESETHAND) and the signal not held back
// (SA_NODEFER), so the raise ends the run at once.
void remove_temp_and_end(int signal_number) {
  if (g_temp_pending != 0) {
    unlink(g_pending_temp);
  }
  raise(signal_number);
}

// For the ending signals at their default action; one that the caller
// ignores or handles keeps its disposition.
void remove_temp_on_ending_signals() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  for (const int signal_number : kEndingSignals) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = remove_temp_and_end;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    sigaction(signal_number, &action, nullptr);
  }
}

// Creates the temporary file and marks it pending with the ending signals
// held, so that none comes between the two.
int create_pending_temp(char* temp_path) {
  remove_temp_on_ending_signals();
  sigset_t ending;
  sigset_t previous;
  sigemptyset(&ending);
  for (const int signal_number : kEndingSignals) {
    sigaddset(&ending, signal_number);
  }
  sigprocmask(SIG_BLOCK, &ending, &previous);
  const int fd = mkostemp(temp_path, O_CLOEXEC);
  if (fd >= 0) {
    std::memcpy(g_pending_temp, temp_path, sizeof g_pending_temp);
    g_temp_pending = 1;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return fd;
}

// The temporary file is renamed or removed: no signal is to remove it now.
void unlink_temp(const char* temp_path) {
  unlink(temp_path);
  g_temp_pending = 0;
}

}  // namespace

int replacement_open(const char* path, ReplacementFile* file) {
  file->handle = -1;
  file->write_failed = false;
  struct stat status {};
  if (lstat(path, &status) == 0 && S_ISDIR(status.st_mode)) {
    return kReplaceCannotCreate;
  }
  if (!make_temp_pattern(path, file->temp_path, sizeof file->temp_path)) {
    return kReplaceCannotCreate;
  }
  const int fd = create_pending_temp(file->temp_path);
  if (fd < 0) {
    return kReplaceCannotCreate;
  }
  if (fchmod(fd, new_file_mode()) != 0) {
    close(fd);
    unlink_temp(file->temp_path);
    return kReplaceCannotCreate;
  }
  file->handle = fd;
  return kReplaceOk;
}

void replacement_write(ReplacementFile* file, const char* bytes, std::size_t length) {
  const auto wanted = static_cast<std::int64_t>(length);
  if (!file->write_failed && write_all(static_cast<int>(file->handle), bytes, wanted) != wanted) {
    file->write_failed = true;
  }
}

int replacement_commit(ReplacementFile* file, const char* path) {
  const bool closed = close(static_cast<int>(file->handle)) == 0;
  if (file->write_failed || !closed || rename(file->temp_path, path) != 0) {
    unlink_temp(file->temp_path);
    return kReplaceCannotWrite;
  }
  g_temp_pending = 0;
  return kReplaceOk;
}

void replacement_abandon(ReplacementFile* file) {
  close(static_cast<int>(file->handle));
  unlink_temp(file->temp_path);
}
