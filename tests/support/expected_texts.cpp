// The programs' texts as the tests expect them.
#include "tests/support/expected_texts.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace test_support {

namespace {

std::string convert(const std::string& utf8, const std::string& encoding) {
  if (encoding == "UTF-8") {
    return utf8;
  }
  std::string out;
  if (!recode(utf8, "UTF-8", encoding, &out)) {
    throw std::runtime_error("text has no " + encoding + " form");
  }
  return out;
}

bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

bool is_lead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool is_trail(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

std::string number(int value) { return std::to_string(value); }

}  // namespace

Expected Expected::for_locale(const std::string& locale) {
  const bool utf8 =
      locale.find("UTF-8") != std::string::npos || locale.find("utf8") != std::string::npos;
  if (utf8) {
    return Expected("UTF-8");
  }
  const bool euc =
      locale.find("eucJP") != std::string::npos || locale.find("EUC-JP") != std::string::npos;
  return Expected(euc ? "EUC-JP" : "CP932");
}

Expected Expected::windows_stream() {
  Expected expected("CP932");
  expected.crlf_ = true;
  return expected;
}

std::string Expected::text(const std::string& utf8) const {
  const std::string converted = convert(utf8, encoding_);
  return crlf_ ? crlf(converted) : converted;
}

std::string Expected::member(const std::string& stored) const {
  std::string shown;
  std::string converted;
  for (std::size_t i = 0; i < stored.size();) {
    const auto byte = static_cast<unsigned char>(stored[i]);
    const bool pair = i + 1 < stored.size() && is_lead(byte) &&
                      is_trail(static_cast<unsigned char>(stored[i + 1]));
    const std::size_t length = pair ? 2 : 1;
    if (is_control(byte)) {
      shown += '?';
    } else if (!converts_names()) {
      shown += stored.substr(i, length);
    } else if (recode(stored.substr(i, length), "CP932", names_encoding_, &converted)) {
      shown += converted;
    } else {
      shown += std::string(length, '?');
    }
    i += length;
  }
  return shown;
}

std::string Expected::local(const std::string& stored) const {
  std::string converted;
  if (converts_names() && recode(stored, "CP932", names_encoding_, &converted)) {
    return converted;
  }
  return stored;
}

std::string Expected::around(const std::string& before, const std::string& name,
                             const std::string& after) const {
  return text(before) + name + text(after);
}

std::string Expected::header() const {
  return text(
      "\nRORIZE  Version 1.00 (1997/11/29)  (C) zorarc contributors"
      "\nZOR ARC展開ソフト for Win32\n");
}

std::string Expected::usage() const {
  return text(
      "\n"
      "Usege: アーカイブ内ファイルのリスト出力   zorarc <arcfile>\n"
      "       アーカイブ内ファイルの取り出し     zorarc <arcfile> <listfile>\n"
      "       (リストファイルに '*' を指定すると全ファイル展開)\n");
}

std::string Expected::not_arc() const {
  return text("このファイルの拡張子は.arcではありません.\n");
}

std::string Expected::cannot_open(const std::string& path) const {
  return around("ファイル[", path, "]をオープンできません.\n");
}

std::string Expected::load_failed() const {
  return text("ファイルリストの読み込みに失敗しました.\n");
}

std::string Expected::cannot_create_list(const std::string& list) const {
  return around("ARCファイル[", list, "]をオープンできません.\n");
}

std::string Expected::list_summary(int count) const {
  return text("\n全部で" + number(count) + "個のファイルがあります.\n");
}

std::string Expected::cannot_open_list(const std::string& list) const {
  return around("リストファイル[", list, "]をオープンできません.\n");
}

std::string Expected::unknown_numbers(int count) const {
  return text("リストファイルの番号のうち" + number(count) + "個はアーカイブにありません.\n");
}

std::string Expected::list_read_stopped(const std::string& list, int line) const {
  return around("リストファイル[", list, "]は" + number(line) + "行目から読めません.\n");
}

std::string Expected::extracting(const std::string& name, int number_, int count) const {
  return member(name) +
         text("を取り出しています(" + number(number_) + "/" + number(count) + ")...\n");
}

std::string Expected::ends_early(const std::string& name) const {
  return around("ファイル[", member(name), "]のデータが途中で終わっています.\n");
}

std::string Expected::unsafe_name(const std::string& name) const {
  return around("ファイル[", member(name), "]は安全でない名前のため取り出しません.\n");
}

std::string Expected::names_no_file(const std::string& name) const {
  return around("ファイル[", member(name), "]はファイルの名前にならないため取り出しません.\n");
}

std::string Expected::archive_itself(const std::string& name) const {
  return around("ファイル[", member(name), "]はアーカイブ自身のため取り出しません.\n");
}

std::string Expected::cannot_create(const std::string& name) const {
  return around("ファイル[", name, "]を作成できません.\n");
}

std::string Expected::cannot_write(const std::string& name) const {
  return around("ファイル[", name, "]に書き込めません.\n");
}

std::string Expected::extract_summary(int completed) const {
  return text("\n全部で" + number(completed) + "個のファイルを出力しました.\n");
}

std::string Expected::whole_member_lines(std::int64_t size) const {
  return size == 0 ? done() : text(progress_lines(size, size));
}

std::string Expected::pack_header() const {
  return text(
      "\nzorarc-pack  Version 1.00  (C) zorarc contributors"
      "\nZOR ARC作成ソフト\n");
}

std::string Expected::pack_usage() const {
  return text(
      "\n"
      "Usage: ファイルを指定の順に格納           zorarc-pack <arcfile> <file>...\n"
      "       リストファイルの番号順に格納       zorarc-pack <arcfile> @<listfile>\n");
}

std::string Expected::packing(const std::string& name, int number_, int count) const {
  return name + text("を格納しています(" + number(number_) + "/" + number(count) + ")...\n");
}

std::string Expected::pack_summary(int stored) const {
  return text("\n全部で" + number(stored) + "個のファイルを格納しました.\n");
}

std::string Expected::not_regular(const std::string& path) const {
  return around("ファイル[", path, "]は通常のファイルではありません.\n");
}

std::string Expected::bad_name(const std::string& name) const {
  return around("ファイル[", name, "]は格納できない名前です.\n");
}

std::string Expected::unsafe_to_store(const std::string& name) const {
  return around("ファイル[", name, "]は安全でない名前のため格納しません.\n");
}

std::string Expected::name_too_long(const std::string& name) const {
  return around("ファイル[", name, "]の名前は12バイトを超えています.\n");
}

std::string Expected::not_shift_jis(const std::string& name) const {
  return around("ファイル[", name, "]の名前はShift_JISで表せません.\n");
}

std::string Expected::same_name(const std::string& earlier, const std::string& later) const {
  return around("ファイル[", earlier, "]と[") + later + text("]は同じ名前です.\n");
}

std::string Expected::list_given_as_file(const std::string& argument) const {
  return around("ファイル[", argument, "]はリストファイルです. リストから格納するには@") +
         argument + text("と指定してください.\n");
}

std::string Expected::release_line(const std::string& program) const {
  return text(program + " " ZORARC_TEST_RELEASE "\n");
}

std::string Expected::too_large(const std::string& path) const {
  return around("ファイル[", path, "]は大きすぎます.\n");
}

std::string Expected::too_many() const { return text("ファイルが多すぎます.\n"); }

std::string Expected::changed(const std::string& path) const {
  return around("ファイル[", path, "]は読み込み中に変わりました.\n");
}

std::string Expected::cannot_read(const std::string& path) const {
  return around("ファイル[", path, "]を読み込めません.\n");
}

std::string Expected::packing_itself(const std::string& path) const {
  return around("ファイル[", path, "]は作成するアーカイブ自身です.\n");
}

std::string Expected::list_bad_line(const std::string& list, int line) const {
  return around("リストファイル[", list, "]の" + number(line) + "行目が読めません.\n");
}

std::string Expected::list_duplicate(const std::string& list, int number_) const {
  return around("リストファイル[", list, "]の番号" + number(number_) + "が重複しています.\n");
}

std::string Expected::no_descriptor() const { return text("ファイルを開ける数が足りません.\n"); }

std::string Expected::nothing_to_pack() const { return text("格納するファイルがありません.\n"); }

std::string Expected::mount_header() const {
  return text(
      "\nzorarc-mount  Version 1.00  (C) zorarc contributors"
      "\nZOR ARCマウントソフト\n");
}

std::string Expected::mount_usage() const {
  return text(
      "\n"
      "Usage: フォルダとしてマウント   zorarc-mount [-f] [-o <options>] <arcfile> <mountpoint>\n"
      "       マウントの解除           fusermount3 -u <mountpoint>\n"
      "       (-f を指定するとフォアグラウンドで動作)\n"
      "       (-o のオプションは man zorarc-mount を参照)\n");
}

namespace {

// The end of a mount's refusal, after its "."; the system's text for an
// error number it has no words of its own for, as the C locale gives it.
std::string mount_reason(int error) {
  switch (error) {
    case ENOENT:
      return " フォルダがありません.\n";
    case ENOTDIR:
      return " フォルダではありません.\n";
    case ENOTEMPTY:
      return " フォルダが空ではありません. 空でないフォルダに重ねるには-o "
             "nonemptyを指定してください.\n";
    case EACCES:
    case EPERM:
      return " 許可がありません.\n";
    case EBUSY:
      return " 使用中です.\n";
    default:
      return std::string(" (") + std::strerror(error) + ")\n";
  }
}

}  // namespace

std::string Expected::cannot_mount(const std::string& mountpoint, int error) const {
  return around("[", mountpoint, "]にマウントできません." + mount_reason(error));
}

std::string Expected::cannot_unmount(const std::string& mountpoint, int error) const {
  return around("[", mountpoint, "]のマウントを解除できません." + mount_reason(error));
}

std::string Expected::fuse_refused(const std::string& mountpoint) const {
  return around("[", mountpoint, "]にマウントできません. FUSEがマウントを拒みました.\n");
}

std::string Expected::bad_mount_option(const std::string& option) const {
  return around("オプション[", option, "]は使えません.\n");
}

std::string Expected::packed(const std::vector<Member>& members) const {
  std::string out = pack_header();
  const int count = static_cast<int>(members.size());
  for (int i = 0; i < count; ++i) {
    const Member& member = members[static_cast<std::size_t>(i)];
    out += packing(member.name, i, count) +
           whole_member_lines(static_cast<std::int64_t>(member.data.size()));
  }
  return out + pack_summary(count);
}

bool recode(const std::string& text, const std::string& from, const std::string& to,
            std::string* out) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd ==
      reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr): iconv's error value
    throw std::runtime_error("no converter from " + from + " to " + to);
  }
  out->assign(text.size() * 4 + 16, '\0');
  char* in_ptr = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* out_ptr = &(*out)[0];
  std::size_t out_left = out->size();
  const std::size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  out->resize(out->size() - out_left);
  return result == 0;
}

std::string progress_lines(std::int64_t size, std::int64_t readable) {
  std::string lines;
  for (std::int64_t written = 0; written < readable; written += 1024) {
    if (std::min<std::int64_t>(1024, readable - written) >= size - written) {
      return lines + kDone;
    }
    char line[16];
    std::snprintf(line, sizeof line, "(%2.0f%%)\r",
                  static_cast<double>(written) * 100.0 / static_cast<double>(size));
    lines += line;
  }
  return lines;
}

bool cut_short(const std::string& out, const std::string& whole, const std::string& message) {
  if (out.size() < message.size() ||
      out.compare(out.size() - message.size(), message.size(), message) != 0) {
    return false;
  }
  const std::string printed = out.substr(0, out.size() - message.size());
  const bool at_a_boundary = !printed.empty() && (printed.back() == '\n' || printed.back() == '\r');
  return printed.size() < whole.size() && at_a_boundary &&
         whole.compare(0, printed.size(), printed) == 0;
}

std::string crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

std::string Expected::kept_existing(const std::string& name) const {
  return text("ファイル[") + member(name) + text("]は既にあるので取り出しません.\n");
}

std::string Expected::kept_list(const std::string& bak) const {
  return around("前のリストファイルを[", bak, "]として残しました.\n");
}

std::string Expected::cannot_keep_list(const std::string& bak) const {
  return around("前のリストファイルを[", bak, "]として残せません.\n");
}

std::string Expected::listing_line(int number_, int size, const std::string& name,
                                   const std::string& mark) const {
  return number(number_) + "\t" + number(size) + "\t" + member(name) + text("\t" + mark + "\n");
}

std::string Expected::listing_summary(int count, long long bytes) const {
  return text("\n全部で" + number(count) + "個のファイル(" + std::to_string(bytes) +
              "バイト)があります.\n");
}

std::string Expected::test_passed(int count) const {
  return text("\n全部で" + number(count) + "個のファイルに問題はありません.\n");
}

std::string Expected::test_failed(int count, int failed) const {
  return text("\n全部で" + number(count) + "個のファイルのうち" + number(failed) +
              "個は完全には取り出せません.\n");
}

std::string Expected::unknown_option(const std::string& option) const {
  return around("オプション[", option, "]はありません.\n");
}

std::string Expected::option_needs_argument(const std::string& option) const {
  return around("オプション[", option, "]には引数が必要です.\n");
}

std::string Expected::option_not_in_form(const std::string& option) const {
  return around("オプション[", option, "]はこの使い方では指定できません.\n");
}

std::string Expected::options_together(const std::string& first, const std::string& second) const {
  return text("オプション[") + first + text("]と[") + second + text("]は同時に指定できません.\n");
}

}  // namespace test_support
