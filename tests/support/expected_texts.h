// What the programs print, for every suite: their texts in UTF-8, Japanese
// or English by the locale's language, turned into the bytes a run under a
// given locale prints. The programs' own texts
// take the locale's encoding, and so do member names where that is not
// Shift_JIS (member(), local()); paths and pack inputs are printed as their
// bytes, so they are joined to the texts unconverted.
#ifndef ZORARC_TESTS_SUPPORT_EXPECTED_TEXTS_H_
#define ZORARC_TESTS_SUPPORT_EXPECTED_TEXTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/layout.h"

namespace test_support {

// The bytes of a run under one locale.
class Expected {
 public:
  // `encoding`: the messages', "UTF-8", "EUC-JP", "CP932" (Shift_JIS, the
  // texts' own) or another iconv codeset. Names convert only in UTF-8, and
  // in EUC-JP through EUC-JP-MS; elsewhere they are their bytes. `english`
  // for the English texts.
  explicit Expected(std::string encoding, bool english = false)
      : encoding_(std::move(encoding)),
        names_encoding_(encoding_ == "UTF-8"    ? "UTF-8"
                        : encoding_ == "EUC-JP" ? "EUC-JP-MS"
                                                : ""),
        english_(english) {}

  // The encoding a run under `locale` prints in, for the locales the tests
  // use: UTF-8 where the name says so, EUC-JP likewise, else Shift_JIS; and
  // English texts for an English UTF-8 locale (en_US.UTF-8), else Japanese.
  static Expected for_locale(const std::string& locale);

  // What a run of zorarc.exe prints to a file or a pipe: Shift_JIS with
  // CR LF line ends.
  static Expected windows_stream();
  // The same, from a run whose messages are English.
  static Expected windows_stream_in_english();

  // A text of the program's, in the run's encoding.
  std::string text(const std::string& utf8) const;

  // A text of the program's in the run's language and encoding: its
  // Japanese or its English form.
  std::string says(const std::string& japanese, const std::string& english) const;

  // Whether the run's messages are English.
  bool english() const { return english_; }

  // A member's name as a message shows it, from its stored bytes: each
  // byte 0x00 to 0x1F and 0x7F as '?', and in a run that converts names
  // (UTF-8, EUC-JP-MS) each code page 932 character converted and each byte
  // that is not part of a converted character as '?'.
  std::string member(const std::string& stored) const;

  // A member's local name, the file and list name of the stored `stored`:
  // in a run that converts names, the name converted when it converts
  // whole, else its bytes.
  std::string local(const std::string& stored) const;

  // Whether a run in this encoding converts member names.
  bool converts_names() const { return !names_encoding_.empty(); }

  // ---- zorarc ----
  std::string header() const;  // the banner and the title
  std::string usage() const;   // a blank line and the three usage lines
  std::string help() const;    // the usage and the options, as --help gives them
  std::string not_arc() const;
  std::string cannot_open(const std::string& path) const;
  std::string load_failed() const;
  std::string cannot_create_list(const std::string& list) const;
  std::string list_summary(int count) const;
  std::string cannot_open_list(const std::string& list) const;
  std::string no_descriptor() const;
  std::string unknown_numbers(int count) const;
  std::string list_read_stopped(const std::string& list, int line) const;
  // The messages that name a member take its stored bytes (member()).
  std::string extracting(const std::string& name, int number, int count) const;
  std::string ends_early(const std::string& name) const;
  std::string unsafe_name(const std::string& name) const;
  std::string names_no_file(const std::string& name) const;
  std::string archive_itself(const std::string& name) const;
  // These name a member or a path, and take the bytes shown.
  std::string cannot_create(const std::string& name) const;
  std::string cannot_write(const std::string& name) const;
  std::string extract_summary(int completed) const;
  std::string kept_existing(const std::string& name) const;  // -n
  std::string kept_list(const std::string& bak) const;
  // -C: the folder as typed.
  std::string cannot_open_directory(const std::string& path) const;
  // -x: a pattern, as typed, that matched no entry.
  std::string no_match(const std::string& pattern) const;
  // The list written in stored bytes for the name of entry `number`.
  std::string list_in_shift_jis(int number, const std::string& name) const;
  // A line of -l and -t: `mark` the UTF-8 of its mark, empty for none.
  std::string listing_line(int number, int size, const std::string& name,
                           const std::string& mark) const;
  std::string listing_summary(int count, long long bytes) const;
  std::string test_passed(int count) const;
  std::string test_failed(int count, int failed) const;
  std::string done() const { return text("(100%)\n"); }  // a member written whole
  // The figures of a member of `size` bytes written whole, and its 100% line.
  std::string whole_member_lines(std::int64_t size) const;

  // ---- Both programs ----
  // The line of --version: the program's name and the release, ASCII.
  std::string release_line(const std::string& program) const;
  // The options' refusals; the options as typed. An unknown option is
  // followed by the program's help.
  std::string unknown_option(const std::string& option) const;
  std::string option_needs_argument(const std::string& option) const;
  std::string option_not_in_form(const std::string& option) const;
  std::string options_together(const std::string& first, const std::string& second) const;
  // The last line in a console window of the program's own: no line end.
  std::string press_enter() const;

  // ---- zorarc-pack ----
  std::string pack_header() const;
  std::string pack_usage() const;
  std::string pack_help() const;
  std::string packing(const std::string& name, int number, int count) const;
  std::string pack_summary(int stored) const;
  std::string not_regular(const std::string& path) const;
  std::string bad_name(const std::string& name) const;
  std::string unsafe_to_store(const std::string& name) const;
  std::string name_too_long(const std::string& name) const;
  std::string not_shift_jis(const std::string& name) const;
  std::string same_name(const std::string& earlier, const std::string& later) const;
  std::string list_given_as_file(const std::string& argument) const;
  std::string list_file_skipped(const std::string& path) const;  // in a folder
  std::string too_large(const std::string& path) const;
  std::string too_many() const;
  std::string changed(const std::string& path) const;
  std::string cannot_read(const std::string& path) const;
  std::string packing_itself(const std::string& path) const;
  std::string list_bad_line(const std::string& list, int line) const;
  std::string list_duplicate(const std::string& list, int number) const;
  std::string list_without_mark(const std::string& list) const;
  std::string nothing_to_pack() const;
  // `archive` as typed, and the stored name of the first member to go.
  std::string members_would_go(const std::string& archive, int count,
                               const std::string& first) const;
  std::string existing_not_archive(const std::string& archive) const;
  // -u's refusals: `archive` as typed, `input` as given, members by their
  // stored bytes.
  std::string update_is_link(const std::string& archive) const;
  std::string update_member_bad_name(const std::string& archive, const std::string& member) const;
  std::string update_member_not_whole(const std::string& archive, const std::string& member) const;
  std::string update_two_members(const std::string& input, const std::string& archive,
                                 const std::string& first, const std::string& second) const;
  std::string update_too_large(const std::string& archive) const;
  std::string update_summary(int count, int replaced, int added) const;
  // The whole output of a run that stores `members` in their order, each
  // one whole, from the banner on.
  std::string packed(const std::vector<Member>& members) const;

  // ---- zorarc-mount ----
  std::string mount_header() const;
  std::string mount_usage() const;  // a blank line and the four usage lines
  std::string mount_help() const;   // the usage and the options
  // A refused mount or unmount: the line, and the reason that the
  // system's error number `error` gives.
  std::string cannot_mount(const std::string& mountpoint, int error) const;
  std::string cannot_unmount(const std::string& mountpoint, int error) const;
  // A mount that FUSE refused (libfuse or fusermount3 says why on stderr).
  std::string fuse_refused(const std::string& mountpoint) const;
  std::string bad_mount_option(const std::string& option) const;

  const std::string& encoding() const { return encoding_; }
  bool crlf_line_ends() const { return crlf_; }

 private:
  // before + name + after: the texts around a name, already in the run's
  // encoding.
  std::string around(const std::string& before, const std::string& name,
                     const std::string& after) const;

  std::string encoding_;
  std::string names_encoding_;  // empty where names keep their bytes
  bool crlf_ = false;
  bool english_ = false;
};

// `text` converted whole by iconv from `from` to `to` into `out`. Returns
// false when any byte does not convert (or converts by a substitute).
bool recode(const std::string& text, const std::string& from, const std::string& to,
            std::string* out);

// The line that ends a member written whole, in every encoding.
constexpr char kDone[] = "(100%)\n";

// Each "\n" as CR LF, as a Windows text stream writes it; lone CRs stay.
std::string crlf(const std::string& text);

// The progress figures of a member of `size` bytes (more than 0) of which
// the first `readable` reach its file, as a copy through one 1024-byte
// buffer prints them: the share written before each chunk that does not
// finish the member, and the 100% line when a chunk finishes it. Worked out
// with printf's own rounding, for the members of megabytes that no table
// spells out.
std::string progress_lines(std::int64_t size, std::int64_t readable);

// Whether `out` is the output of a run that would have printed `whole`, cut
// after one of its lines or figures and followed by `message`: a run that
// stopped at a failed write, wherever the write failed.
bool cut_short(const std::string& out, const std::string& whole, const std::string& message);

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_EXPECTED_TEXTS_H_
