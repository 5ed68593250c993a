// Shared helpers of the tests.
#include "tests/support/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace test_support {

namespace {

// Gives each test a throwaway directory, runs the built programs as child processes, and makes
// member data and expected text for both console encodings. A Sandbox puts its working directory
// inside a temporary one, whose destructor removes the whole tree. run_pack() only picks the
// program and hands over to run_zorarc(), which prepares arguments and environment, forks, reads
// the pipe to its end and then collects the exit status. The text helpers all decide by
// is_utf8_locale() whether UTF-8 is kept or converted by sjis().
constexpr unsigned kRunSeconds = 60;

// Works depth first, since rmdir() takes only an empty directory.
void remove_tree(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir != nullptr) {
    while (const dirent* item = readdir(dir)) {
      const std::string name = item->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      std::string child = path;
      child.append("/").append(name);
      struct stat status {};
      // lstat() does not follow links, so a link to a directory is unlinked itself and nothing
      // outside the tree is touched.
      if (lstat(child.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        remove_tree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/zorarc-test-XXXXXX";
  // mkdtemp() writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = buffer.data();
}

TempDir::~TempDir() { remove_tree(path_); }

// cwd_ is computed from root_, so root_ must be declared before it in the class.
Sandbox::Sandbox() : cwd_(root_.file("work")) { make_dir(cwd_); }

void make_dir(const std::string& path) {
  // Parents are not made, and a directory that already exists counts as a failure.
  if (mkdir(path.c_str(), 0777) != 0) {
    throw std::runtime_error("cannot make directory " + path);
  }
}

bool file_exists(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  // A directory that cannot be opened gives the same empty list as an empty one.
  if (dir == nullptr) {
    return names;
  }
  while (const dirent* item = readdir(dir)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  closedir(dir);
  return sorted(names);
}

// Compares byte by byte, so "B" comes before "a"; the caller's vector stays as it was.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

const char* text_line_end() { return "\n"; }

RunResult run_zorarc(const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // The child gets this list as its whole environment and inherits no other variable from the
  // test.
  std::vector<std::string> env_strings = {"LC_ALL=" + options.locale, "PATH=/usr/bin:/bin"};
  env_strings.insert(env_strings.end(), options.environment.begin(), options.environment.end());
  // A sanitized build reports its findings as these options say.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      env_strings.push_back(std::string(name) + "=" + value);
    }
  }
  // These pointers lead into env_strings, so every string must be added before this point: growth
  // would move them.
  std::vector<char*> env;
  env.reserve(env_strings.size() + 1);
  for (std::string& s : env_strings) {
    env.push_back(s.data());
  }
  env.push_back(nullptr);
  std::string binary = ZORARC_BINARY;
  std::vector<std::string> argv_strings = {binary};
  // A given command replaces the binary, leading arguments included; `args` follow it. Its first
  // element must be a path, as execve() does not search PATH.
  if (!options.command.empty()) {
    argv_strings = options.command;
  }
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argv_strings.size() + 1);
  for (std::string& s : argv_strings) {
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    // Only standard output is captured; standard error stays the test's own.
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    if (chdir(cwd.c_str()) != 0) {
      _exit(127);
    }
    // A negative limit means none. With SIGXFSZ ignored, which execve() preserves, a write past
    // the limit fails with an error instead of killing the program.
    if (options.file_size_limit >= 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // A run that hangs fails its test instead of stalling the whole suite;
    // the alarm survives execve.
    alarm(kRunSeconds);
    execve(argv[0], argv.data(), env.data());
    // Reached only when execve() fails. _exit() keeps the child from flushing stdio buffers copied
    // from the test.
    _exit(127);
  }
  // While the parent holds a write end, read() would never report the end of the output.
  close(pipe_fds[1]);
  RunResult result{-1, {}};
  char buffer[65536];
  // Reading comes before waitpid(): a child that fills the pipe would block, and both would wait
  // forever.
  for (;;) {
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  // Death by a signal becomes 128 plus its number, as in shells: a run stopped by the alarm
  // (SIGALRM, 14) gives 142.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return result;
}

RunResult run_pack(const std::vector<std::string>& args, const std::string& cwd,
                   RunOptions options) {
  if (options.command.empty()) {
    options.command = {ZORARC_PACK_BINARY};
  }
  return run_zorarc(args, cwd, options);
}

// The same size and seed always give the same bytes. Seed 1 starts with 31, then 198, and byte 256
// is 32. Seeds that differ by a multiple of 256 give equal data.
std::string member_bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  const std::size_t shift = static_cast<std::size_t>(seed) * 31U;
  for (std::size_t i = 0; i < size; ++i) {
    // An odd multiplier walks all 256 values in each run of 256 bytes; the
    // run number shifts the walk so that runs differ too.
    bytes[i] = static_cast<char>((i * 167U + (i >> 8U) + shift) & 0xFFU);
  }
  return bytes;
}

const std::vector<std::string>& console_locales() {
  static const std::vector<std::string> locales = {"C", "C.UTF-8"};
  return locales;
}

bool is_utf8_locale(const std::string& locale) {
  return locale.find("UTF-8") != std::string::npos || locale.find("utf8") != std::string::npos;
}

std::string locale_label(const std::string& locale) {
  return is_utf8_locale(locale) ? "Utf8" : "ShiftJis";
}

std::string sjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd ==
      reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr): iconv's error value
    throw std::runtime_error("no CP932 converter");
  }
  // No CP932 character takes more than two bytes, so twice the input is enough. A three-byte kanji
  // gets 7 bytes, leaves 5 unused and is cut to 2 below.
  std::string out(utf8.size() * 2 + 1, '\0');
  char* in_ptr = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  const std::size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  // Closed before the result is checked, so the throw leaks no converter.
  iconv_close(cd);
  if (result == static_cast<std::size_t>(-1)) {
    throw std::runtime_error("text has no Shift_JIS form");
  }
  out.resize(out.size() - out_left);
  return out;
}

std::string in_locale(const std::string& utf8, const std::string& locale) {
  return is_utf8_locale(locale) ? utf8 : sjis(utf8);
}

// This is UTF-8; under the other locale it must pass through in_locale() before it is compared
// with output.
std::string header_text() {
  return "\nRORIZE  Version 1.00 (1997/11/29)  (C) zorarc contributors"
         "\nZOR ARC展開ソフト for Win32\n";
}

}  // namespace test_support
