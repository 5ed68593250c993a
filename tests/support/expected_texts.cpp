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

// UTF-8 text comes back untouched, with no converter opened. For another encoding, a text that
// cannot be carried over exactly throws, so a test with an impossible expectation stops there
// instead of comparing against a shortened string.
std::string convert(const std::string& utf8, const std::string& encoding) {
  if (encoding == "UTF-8") {
    return utf8;
  }
  std::string out;
  // recode also answers false when iconv had to substitute a character, so an approximate
  // conversion throws here just as an invalid one does.
  if (!recode(utf8, "UTF-8", encoding, &out)) {
    throw std::runtime_error("text has no " + encoding + " form");
  }
  return out;
}

// The control bytes that member() shows as '?'. None of them can be a lead byte, so testing for
// them never splits a two-byte character.
bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The lead bytes of a two-byte CP932 character. The gap from 0xA0 to 0xDF matters: half-width
// katakana, 0xA1 to 0xDF, are characters of one byte and must not swallow the byte after them.
bool is_lead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The second byte of a two-byte character may lie in the ASCII range, 0x5C (the backslash) for
// one, so a byte's meaning depends on the byte before it. That is why member() steps over a pair
// as a whole.
bool is_trail(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// Plain decimal digits without grouping. Parameters of the methods below are spelled number_ so
// that they do not hide this function, which those methods call on them.
std::string number(int value) { return std::to_string(value); }

}  // namespace

// The locale's name alone decides, by substring; the locale need not be installed. "C.UTF-8" gives
// Japanese in UTF-8, "en_US.UTF-8" English in UTF-8, and "C" Japanese in CP932.
Expected Expected::for_locale(const std::string& locale) {
  const bool utf8 =
      locale.find("UTF-8") != std::string::npos || locale.find("utf8") != std::string::npos;
  if (utf8) {
    Expected expected("UTF-8");
    // rfind from position 0 is a test for a prefix. English is chosen in this branch alone: a
    // locale such as "en_US" without UTF-8 in its name falls through to Japanese in CP932.
    expected.english_ = locale.rfind("en_", 0) == 0;
    return expected;
  }
  // Both spellings of the codeset are accepted. A name that matches neither these nor the UTF-8
  // ones ends up as CP932, an unknown locale included.
  const bool euc =
      locale.find("eucJP") != std::string::npos || locale.find("EUC-JP") != std::string::npos;
  return Expected(euc ? "EUC-JP" : "CP932");
}

// CP932 with CRLF line ends. The flag acts in text(), so names that are joined in without passing
// through text() keep their bytes.
Expected Expected::windows_stream() {
  Expected expected("CP932");
  expected.crlf_ = true;
  return expected;
}

// Differs from windows_stream() in the language alone; encoding and line ends are taken over from
// it, so a change there reaches both.
Expected Expected::windows_stream_in_english() {
  Expected expected = windows_stream();
  expected.english_ = true;
  return expected;
}

// Turns a UTF-8 literal into the bytes a run prints. Carriage returns are added after the
// conversion, which cannot damage a two-byte character, since no CP932 second byte is as low as
// '\n'. Pass a text through here once: a second pass would convert it again.
std::string Expected::text(const std::string& utf8) const {
  const std::string converted = convert(utf8, encoding_);
  return crlf_ ? crlf(converted) : converted;
}

// How a name stored in an archive appears on screen: it is read as CP932 and converted character
// by character, so one bad character does not spoil the rest. In a UTF-8 run that converts names,
// the bytes 82 A0 01 become "あ?": the pair is converted, and the control byte is replaced.
std::string Expected::member(const std::string& stored) const {
  std::string shown;
  std::string converted;
  for (std::size_t i = 0; i < stored.size();) {
    const auto byte = static_cast<unsigned char>(stored[i]);
    // A lead byte that ends the name, or that no valid second byte follows, counts as a character
    // of its own. Where names are converted, iconv rejects that lone byte as incomplete and it is
    // shown as one '?'.
    const bool pair = i + 1 < stored.size() && is_lead(byte) &&
                      is_trail(static_cast<unsigned char>(stored[i + 1]));
    const std::size_t length = pair ? 2 : 1;
    // This test comes before the choice of conversion, so control bytes are replaced even where
    // the other bytes pass through unconverted.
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

// The name converted as a whole or not at all. Unlike member(), it puts no '?' anywhere and keeps
// control bytes: if a single character fails, the stored bytes come back unchanged. The partial
// result that recode leaves behind is dropped.
std::string Expected::local(const std::string& stored) const {
  std::string converted;
  if (converts_names() && recode(stored, "CP932", names_encoding_, &converted)) {
    return converted;
  }
  return stored;
}

// Both arguments are UTF-8 and both are built by the caller, but just the chosen one is converted.
// The Japanese text therefore needs no form in the encoding of an English run, nor the English one
// in that of a Japanese run.
std::string Expected::says(const std::string& japanese, const std::string& english) const {
  return text(english_ ? english : japanese);
}

// Joins three pieces that must already be in the run's encoding. The name goes in byte for byte,
// because a path may hold bytes that are not valid UTF-8 and would make text() throw. Callers
// convert the outer pieces with says() or text().
std::string Expected::around(const std::string& before, const std::string& name,
                             const std::string& after) const {
  return before + name + after;
}

// Starts with an empty line. The banner line is the same in both languages, and the title line
// follows the run's language.
std::string Expected::header() const {
  return text("\nRORIZE  Version 1.00 (1997/11/29)  (C) zorarc contributors") +
         says("\nZOR ARC展開ソフト for Win32\n", "\nZOR ARC extraction tool for Win32\n");
}

std::string Expected::usage() const {
  return says(
      "\n"
      "Usege: アーカイブ内ファイルのリスト出力   zorarc <arcfile>\n"
      "       アーカイブ内ファイルの取り出し     zorarc <arcfile> <listfile>\n"
      "       (リストファイルに '*' を指定すると全ファイル展開)\n",
      "\n"
      "Usage: list the archive's files   zorarc <arcfile>\n"
      "       extract the listed files   zorarc <arcfile> <listfile>\n"
      "       (giving '*' as the list file extracts every file)\n");
}

// The usage text comes first and the options follow directly, so a change to usage() alters the
// expected help as well. Column spacing is part of the expected bytes.
std::string Expected::help() const {
  return usage() +
         says(
             "オプション:\n"
             "  -x               <arcfile>の後の名前やパターン(*, ?, [...])で選んで取り出し\n"
             "  -l               ファイルの一覧を表示(リストファイルは作らない)\n"
             "  -t               全ファイルが完全に取り出せるか検査\n"
             "  -n               既にあるファイルは取り出さずに残す\n"
             "  -C <dir>         <dir>の下に取り出し\n"
             "  -q               ファイルごとの表示を省略\n"
             "  -h, -?, --help   この使い方を表示\n"
             "  --version        リリースを表示\n",
             "Options:\n"
             "  -x               extract by names or patterns after <arcfile> (*, ?, [...])\n"
             "  -l               list the files on standard output (no list file)\n"
             "  -t               test that every file extracts whole\n"
             "  -n               keep the files that are there, extracting none over them\n"
             "  -C <dir>         extract beneath <dir>\n"
             "  -q               show no line per file\n"
             "  -h, -?, --help   show this usage\n"
             "  --version        show the release\n");
}

std::string Expected::not_arc() const {
  return says("このファイルの拡張子は.arcではありません.\n",
              "This file's extension is not .arc.\n");
}

// The pattern of most messages with a name: the sentence is split at the name, and each language
// puts its verb on the side its grammar asks for. The path is shown as passed, without the '?'
// replacement of member().
std::string Expected::cannot_open(const std::string& path) const {
  return around(says("ファイル[", "Cannot open file ["), path,
                says("]をオープンできません.\n", "].\n"));
}

std::string Expected::load_failed() const {
  return says("ファイルリストの読み込みに失敗しました.\n",
              "Failed to read the archive's file list.\n");
}

std::string Expected::cannot_create_list(const std::string& list) const {
  return around(says("ARCファイル[", "Cannot create list file ["), list,
                says("]をオープンできません.\n", "].\n"));
}

std::string Expected::list_summary(int count) const {
  return says("\n全部で" + number(count) + "個のファイルがあります.\n",
              "\nFiles in all: " + number(count) + ".\n");
}

std::string Expected::cannot_open_list(const std::string& list) const {
  return around(says("リストファイル[", "Cannot open list file ["), list,
                says("]をオープンできません.\n", "].\n"));
}

std::string Expected::unknown_numbers(int count) const {
  return says("リストファイルの番号のうち" + number(count) + "個はアーカイブにありません.\n",
              "Numbers in the list file that the archive lacks: " + number(count) + ".\n");
}

// The line number belongs to the closing piece, after the name, in both languages, which lets one
// call of around() serve for both.
std::string Expected::list_read_stopped(const std::string& list, int line) const {
  return around(says("リストファイル[", "List file ["), list,
                says("]は" + number(line) + "行目から読めません.\n",
                     "] cannot be read from line " + number(line) + " on.\n"));
}

// The name stands first in Japanese and after the verb in English, so the two orders are written
// out instead of using around(). The name goes through member(), and number_ is printed as passed,
// with nothing added to it.
std::string Expected::extracting(const std::string& name, int number_, int count) const {
  const std::string figures = "(" + number(number_) + "/" + number(count) + ")...\n";
  return english_ ? text("Extracting ") + member(name) + text(" " + figures)
                  : member(name) + text("を取り出しています" + figures);
}

// This message and the next three take the name as the archive stores it and let member() convert
// it and mask it.
std::string Expected::ends_early(const std::string& name) const {
  return around(says("ファイル[", "The data of file ["), member(name),
                says("]のデータが途中で終わっています.\n", "] ends early.\n"));
}

std::string Expected::unsafe_name(const std::string& name) const {
  return around(says("ファイル[", "File ["), member(name),
                says("]は安全でない名前のため取り出しません.\n",
                     "] is not extracted: its name is unsafe.\n"));
}

std::string Expected::names_no_file(const std::string& name) const {
  return around(says("ファイル[", "File ["), member(name),
                says("]はファイルの名前にならないため取り出しません.\n",
                     "] is not extracted: its name names no file.\n"));
}

std::string Expected::archive_itself(const std::string& name) const {
  return around(says("ファイル[", "File ["), member(name),
                says("]はアーカイブ自身のため取り出しません.\n",
                     "] is not extracted: it is the archive itself.\n"));
}

// Here and in cannot_write the name is inserted as passed, unlike in the messages above. A test
// must hand over the bytes it expects to see, for example a path or the result of local().
std::string Expected::cannot_create(const std::string& name) const {
  return around(says("ファイル[", "Cannot create file ["), name,
                says("]を作成できません.\n", "].\n"));
}

std::string Expected::cannot_write(const std::string& name) const {
  return around(says("ファイル[", "Cannot write to file ["), name,
                says("]に書き込めません.\n", "].\n"));
}

std::string Expected::extract_summary(int completed) const {
  return says("\n全部で" + number(completed) + "個のファイルを出力しました.\n",
              "\nFiles extracted in all: " + number(completed) + ".\n");
}

// The progress output of a member that is written completely. An empty member needs its own case:
// with a size of 0 the loop in progress_lines never runs and would give an empty string, without
// the closing text.
std::string Expected::whole_member_lines(std::int64_t size) const {
  return size == 0 ? done() : text(progress_lines(size, size));
}

std::string Expected::pack_header() const {
  return text("\nzorarc-pack  Version 1.00  (C) zorarc contributors") +
         says("\nZOR ARC作成ソフト\n", "\nZOR ARC creation tool\n");
}

std::string Expected::pack_usage() const {
  return says(
      "\n"
      "Usage: ファイルを指定の順に格納           zorarc-pack [-u|--replace] <arcfile> <file>...\n"
      "       リストファイルの番号順に格納       zorarc-pack [-u|--replace] <arcfile> @<listfile>\n"
      "       (-u を指定すると同じ名前のファイルを入れ替え, --replace を指定すると作り直し)\n",
      "\n"
      "Usage: store the files in the order given     zorarc-pack [-u|--replace] <arcfile> "
      "<file>...\n"
      "       store in the list file's number order  zorarc-pack [-u|--replace] <arcfile> "
      "@<listfile>\n"
      "       (giving -u replaces the files of the same names, --replace makes the archive "
      "anew)\n");
}

std::string Expected::pack_help() const {
  return pack_usage() + says(
                            "オプション:\n"
                            "  -u               同じ名前のファイルを入れ替え\n"
                            "  --replace        既にあるアーカイブを作り直し\n"
                            "  -C <dir>         <dir>からファイルを格納\n"
                            "  -q               ファイルごとの表示を省略\n"
                            "  -h, -?, --help   この使い方を表示\n"
                            "  --version        リリースを表示\n",
                            "Options:\n"
                            "  -u               replace the files of the same names\n"
                            "  --replace        make the archive that is there anew\n"
                            "  -C <dir>         pack the files from <dir>\n"
                            "  -q               show no line per file\n"
                            "  -h, -?, --help   show this usage\n"
                            "  --version        show the release\n");
}

// The counterpart of extracting(), except that the name is inserted as passed and not run through
// member(): it must already be in the run's encoding.
std::string Expected::packing(const std::string& name, int number_, int count) const {
  const std::string figures = "(" + number(number_) + "/" + number(count) + ")...\n";
  return english_ ? text("Storing ") + name + text(" " + figures)
                  : name + text("を格納しています" + figures);
}

std::string Expected::pack_summary(int stored) const {
  return says("\n全部で" + number(stored) + "個のファイルを格納しました.\n",
              "\nFiles stored in all: " + number(stored) + ".\n");
}

std::string Expected::not_regular(const std::string& path) const {
  return around(says("ファイル[", "File ["), path,
                says("]は通常のファイルではありません.\n", "] is not a regular file.\n"));
}

std::string Expected::bad_name(const std::string& name) const {
  return around(says("ファイル[", "File ["), name,
                says("]は格納できない名前です.\n", "] has a name that cannot be stored.\n"));
}

std::string Expected::unsafe_to_store(const std::string& name) const {
  return around(
      says("ファイル[", "File ["), name,
      says("]は安全でない名前のため格納しません.\n", "] is not stored: its name is unsafe.\n"));
}

std::string Expected::name_too_long(const std::string& name) const {
  return around(says("ファイル[", "The name of file ["), name,
                says("]の名前は12バイトを超えています.\n", "] is longer than 12 bytes.\n"));
}

std::string Expected::not_shift_jis(const std::string& name) const {
  return around(says("ファイル[", "The name of file ["), name,
                says("]の名前はShift_JISで表せません.\n", "] cannot be written in Shift_JIS.\n"));
}

// around() has room for one name, so the second name and the end of the sentence are appended
// after it. Both names are inserted as passed.
std::string Expected::same_name(const std::string& earlier, const std::string& later) const {
  return around(says("ファイル[", "Files ["), earlier, says("]と[", "] and [")) + later +
         says("]は同じ名前です.\n", "] have the same name.\n");
}

// The argument appears twice, the second time straight after the '@', so that the message shows
// the exact form to type. For the argument "files.txt" the English text ends in "give
// @files.txt.".
std::string Expected::list_given_as_file(const std::string& argument) const {
  return around(says("ファイル[", "File ["), argument,
                says("]はリストファイルです. リストから格納するには@",
                     "] is a list file. To pack from the list, give @")) +
         argument + says("と指定してください.\n", ".\n");
}

std::string Expected::list_file_skipped(const std::string& path) const {
  return around(
      says("ファイル[", "File ["), path,
      says("]はリストファイルなので格納しません.\n", "] is a list file, so it is not packed.\n"));
}

// ZORARC_TEST_RELEASE is joined to its neighbours as adjacent string literals, so the build must
// define it as a quoted string. The line is the same in both languages.
std::string Expected::release_line(const std::string& program) const {
  return text(program + " " ZORARC_TEST_RELEASE "\n");
}

std::string Expected::too_large(const std::string& path) const {
  return around(says("ファイル[", "File ["), path, says("]は大きすぎます.\n", "] is too large.\n"));
}

std::string Expected::too_many() const {
  return says("ファイルが多すぎます.\n", "Too many files.\n");
}

std::string Expected::changed(const std::string& path) const {
  return around(says("ファイル[", "File ["), path,
                says("]は読み込み中に変わりました.\n", "] changed while it was read.\n"));
}

std::string Expected::cannot_read(const std::string& path) const {
  return around(says("ファイル[", "Cannot read file ["), path,
                says("]を読み込めません.\n", "].\n"));
}

std::string Expected::packing_itself(const std::string& path) const {
  return around(says("ファイル[", "File ["), path,
                says("]は作成するアーカイブ自身です.\n", "] is the archive being made.\n"));
}

std::string Expected::list_bad_line(const std::string& list, int line) const {
  return around(says("リストファイル[", "List file ["), list,
                says("]の" + number(line) + "行目が読めません.\n",
                     "]: line " + number(line) + " cannot be read.\n"));
}

std::string Expected::list_without_mark(const std::string& list) const {
  return around(
      says("リストファイル[", "List file ["), list,
      says("]はBOMのないUTF-8です. BOM付きのUTF-8 (UTF-8 with BOM)で保存し直してください.\n",
           "] is UTF-8 without a BOM. Save it again as \"UTF-8 with BOM\".\n"));
}

std::string Expected::list_duplicate(const std::string& list, int number_) const {
  return around(says("リストファイル[", "List file ["), list,
                says("]の番号" + number(number_) + "が重複しています.\n",
                     "] gives number " + number(number_) + " twice.\n"));
}

std::string Expected::no_descriptor() const {
  return says("ファイルを開ける数が足りません.\n", "Not enough files can be open at once.\n");
}

std::string Expected::nothing_to_pack() const {
  return says("格納するファイルがありません.\n", "There are no files to store.\n");
}

// Counts all the files that would be lost but names a single one. The archive's path is inserted
// as passed, while the member's name comes from the archive and goes through member().
std::string Expected::members_would_go(const std::string& archive, int count,
                                       const std::string& first) const {
  return around(says("アーカイブ[", "Files of archive ["), archive,
                says("]にある" + number(count) + "個のファイル([",
                     "] that the new archive lacks: " + number(count) + " ([")) +
         member(first) +
         says(
             "]など)が新しいアーカイブにありません. "
             "一部を入れ替えるには-uを, 作り直すには--replaceを指定してください.\n",
             "] among them). "
             "Give -u to replace some of them, or --replace to make it anew.\n");
}

// The sentence begins with the bracket in both languages, so the opening piece needs text() and no
// choice of language.
std::string Expected::existing_not_archive(const std::string& archive) const {
  return around(text("["), archive,
                says("]はファイルリストを読み込めないので置き換えません. "
                     "作り直すには--replaceを指定してください.\n",
                     "] is not replaced, since its file list cannot be read. "
                     "Give --replace to make it anew.\n"));
}

std::string Expected::update_is_link(const std::string& archive) const {
  return around(says("アーカイブ[", "Archive ["), archive,
                says("]はシンボリックリンクなので-uで更新できません.\n",
                     "] is a symbolic link, so -u cannot update it.\n"));
}

// The archive's path is inserted as passed and the member's name is filtered by member(), so a
// name with control bytes shows '?' in their place.
std::string Expected::update_member_bad_name(const std::string& archive,
                                             const std::string& member_) const {
  return around(says("アーカイブ[", "Archive ["), archive,
                says("]のファイル[", "] cannot be updated with -u: its file [")) +
         member(member_) +
         says("]は格納できない名前なので-uで更新できません.\n",
              "] has a name that cannot be stored.\n");
}

std::string Expected::update_member_not_whole(const std::string& archive,
                                              const std::string& member_) const {
  return around(says("アーカイブ[", "Archive ["), archive,
                says("]のファイル[", "] cannot be updated with -u: the data of its file [")) +
         member(member_) +
         says("]はデータが欠けているので-uで更新できません.\n", "] is not all there.\n");
}

// Four names in one sentence: the input file and the archive as passed, the two members through
// member(). Both languages name them in the same order, so one chain of pieces serves for both.
std::string Expected::update_two_members(const std::string& input, const std::string& archive,
                                         const std::string& first,
                                         const std::string& second) const {
  return around(says("ファイル[", "File ["), input,
                says("]はアーカイブ[", "] has the name of two files of archive [")) +
         archive + says("]の[", "], [") + member(first) + says("]とも[", "] and [") +
         member(second) +
         says("]とも同じ名前なので-uで更新できません.\n", "], so -u cannot update it.\n");
}

std::string Expected::update_too_large(const std::string& archive) const {
  return around(says("アーカイブ[", "Archive ["), archive,
                says("]は更新すると2GiBを超えるので更新できません.\n",
                     "] is not updated: it would reach 2 GiB.\n"));
}

// The three figures are printed as passed and not checked against each other. With 5, 2 and 1 the
// English line reads "Files in all: 5; replaced: 2, added: 1."
std::string Expected::update_summary(int count, int replaced, int added) const {
  return says("\n全部で" + number(count) + "個のファイルのうち" + number(replaced) +
                  "個を入れ替え, " + number(added) + "個を追加しました.\n",
              "\nFiles in all: " + number(count) + "; replaced: " + number(replaced) +
                  ", added: " + number(added) + ".\n");
}

std::string Expected::mount_header() const {
  return text("\nzorarc-mount  Version 1.00  (C) zorarc contributors") +
         says("\nZOR ARCマウントソフト\n", "\nZOR ARC mount tool\n");
}

std::string Expected::mount_usage() const {
  return says(
      "\n"
      "Usage: フォルダとしてマウント   zorarc-mount [-f] [-o <options>] <arcfile> <mountpoint>\n"
      "       マウントの解除           fusermount3 -u <mountpoint>\n"
      "       (-f を指定するとフォアグラウンドで動作)\n"
      "       (-o のオプションは man zorarc-mount を参照)\n",
      "\n"
      "Usage: mount as a folder   zorarc-mount [-f] [-o <options>] <arcfile> <mountpoint>\n"
      "       unmount             fusermount3 -u <mountpoint>\n"
      "       (giving -f runs it in the foreground)\n"
      "       (for the options of -o, see man zorarc-mount)\n");
}

std::string Expected::mount_help() const {
  return mount_usage() + says(
                             "オプション:\n"
                             "  -f               フォアグラウンドで動作\n"
                             "  -o <options>     マウントのオプション(man zorarc-mount を参照)\n"
                             "  -h, -?, --help   この使い方を表示\n"
                             "  --version        リリースを表示\n",
                             "Options:\n"
                             "  -f               run in the foreground\n"
                             "  -o <options>     mount options (see man zorarc-mount)\n"
                             "  -h, -?, --help   show this usage\n"
                             "  --version        show the release\n");
}

namespace {

// The end of a mount's refusal, after its "." (UTF-8): the system's text
// for an error number it has no words of its own for, as the C locale
// gives it.
std::string mount_reason(int error, bool english) {
  // Each result begins with a space and ends with a newline, since it is put straight after the
  // full stop of the sentence before it.
  switch (error) {
    case ENOENT:
      return english ? " There is no such folder.\n" : " フォルダがありません.\n";
    case ENOTDIR:
      return english ? " It is not a folder.\n" : " フォルダではありません.\n";
    case ENOTEMPTY:
      return english ? " The folder is not empty. Give -o nonempty to mount over a folder that "
                       "is not empty.\n"
                     : " フォルダが空ではありません. 空でないフォルダに重ねるには-o "
                       "nonemptyを指定してください.\n";
    // Both error numbers give the same words, so a test need not know which of the two the system
    // reports.
    case EACCES:
    case EPERM:
      return english ? " Not permitted.\n" : " 許可がありません.\n";
    case EBUSY:
      return english ? " It is in use.\n" : " 使用中です.\n";
    // strerror answers in the language of the test process, not of the run under test, so this
    // matches as long as the test has not switched its own message locale. EIO, for example, gives
    // " (Input/output error)" there.
    default:
      return std::string(" (") + std::strerror(error) + ")\n";
  }
}

}  // namespace

// mount_reason returns UTF-8 and therefore goes through text(), while says() has already converted
// the part before it. With ENOENT and the folder "m" the English line is "Cannot mount on [m].
// There is no such folder."
std::string Expected::cannot_mount(const std::string& mountpoint, int error) const {
  return around(says("[", "Cannot mount on ["), mountpoint,
                says("]にマウントできません.", "].") + text(mount_reason(error, english_)));
}

std::string Expected::cannot_unmount(const std::string& mountpoint, int error) const {
  return around(says("[", "Cannot unmount ["), mountpoint,
                says("]のマウントを解除できません.", "].") + text(mount_reason(error, english_)));
}

std::string Expected::fuse_refused(const std::string& mountpoint) const {
  return around(
      says("[", "Cannot mount on ["), mountpoint,
      says("]にマウントできません. FUSEがマウントを拒みました.\n", "]. FUSE refused the mount.\n"));
}

std::string Expected::bad_mount_option(const std::string& option) const {
  return around(says("オプション[", "Option ["), option,
                says("]は使えません.\n", "] cannot be used.\n"));
}

// The complete output of a pack run that stores every member. The index is passed on from 0, so
// two members are announced as "(0/2)" and "(1/2)", while the summary says 2.
std::string Expected::packed(const std::vector<Member>& members) const {
  std::string out = pack_header();
  const int count = static_cast<int>(members.size());
  for (int i = 0; i < count; ++i) {
    // This variable hides the method member() inside the loop. The name is thus used as it stands
    // in the Member, which fits names whose bytes are the same in the run's encoding, such as
    // ASCII ones.
    const Member& member = members[static_cast<std::size_t>(i)];
    out += packing(member.name, i, count) +
           whole_member_lines(static_cast<std::int64_t>(member.data.size()));
  }
  return out + pack_summary(count);
}

// Converts a whole text between two encodings. True means that every character was carried over
// exactly. On false, *out holds whatever iconv had produced up to then, so callers must not use
// it. A missing converter is an error of the test machine and throws instead.
bool recode(const std::string& text, const std::string& from, const std::string& to,
            std::string* out) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd ==
      reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr): iconv's error value
    throw std::runtime_error("no converter from " + from + " to " + to);
  }
  // Room for four bytes per input byte, so the output cannot run out for the encodings used here:
  // a half-width katakana grows from one byte to three in UTF-8. The extra 16 bytes keep the
  // buffer non-empty for an empty text.
  out->assign(text.size() * 4 + 16, '\0');
  // iconv takes a pointer to non-const input for historical reasons but does not write through it,
  // so casting the const away leaves the caller's string intact.
  char* in_ptr = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* out_ptr = &(*out)[0];
  std::size_t out_left = out->size();
  // One call is enough because UTF-8, CP932 and EUC-JP have no shift state to close. The result
  // counts the characters converted inexactly, or is the error value (size_t)-1; the test for 0
  // below rejects both.
  const std::size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  // out_left is what iconv left unused, so this cuts the zero padding off and keeps just the
  // converted bytes.
  out->resize(out->size() - out_left);
  return result == 0;
}

// The progress shown for a member of `size` bytes of which `readable` can be read, in blocks of
// 1024. With 2500 of 2500 it gives "( 0%)", "(41%)" and then kDone. With 1500 of 2500 it gives the
// same two percentages and stops without kDone, since the data runs out first.
std::string progress_lines(std::int64_t size, std::int64_t readable) {
  std::string lines;
  for (std::int64_t written = 0; written < readable; written += 1024) {
    // True when the block at hand completes the member, which then shows kDone in place of a
    // percentage. A size of 0 can never reach the division below, because this condition already
    // holds for it.
    if (std::min<std::int64_t>(1024, readable - written) >= size - written) {
      return lines + kDone;
    }
    char line[16];
    // The figure is the share written before the block, padded to two places. Rounding can reach
    // 100 before the end: at 1,021,952 of 1,024,000 bytes the line is "(100%)". The closing
    // carriage return makes the next figure overwrite this one on a terminal.
    std::snprintf(line, sizeof line, "(%2.0f%%)\r",
                  static_cast<double>(written) * 100.0 / static_cast<double>(size));
    lines += line;
  }
  return lines;
}

// Tells whether a run printed a proper beginning of `whole`, stopped at the end of a line, and
// then gave `message` as its last words. With the whole "A\nB\n" and the message "E\n", "A\nE\n"
// passes, while "AE\n" and "E\n" do not.
bool cut_short(const std::string& out, const std::string& whole, const std::string& message) {
  // The length is compared first because the subtraction is unsigned: with an output shorter than
  // the message it would wrap round, and compare would throw.
  if (out.size() < message.size() ||
      out.compare(out.size() - message.size(), message.size(), message) != 0) {
    return false;
  }
  const std::string printed = out.substr(0, out.size() - message.size());
  // A carriage return counts as a line end as well, since progress figures end in one. An output
  // of nothing but the message is refused.
  const bool at_a_boundary = !printed.empty() && (printed.back() == '\n' || printed.back() == '\r');
  // The strict comparison refuses a run that printed everything and then the message: nothing was
  // cut short there.
  return printed.size() < whole.size() && at_a_boundary &&
         whole.compare(0, printed.size(), printed) == 0;
}

// Puts a carriage return before every newline without looking at what precedes it, so a text that
// already has CRLF would get two. Carriage returns that stand alone, as in the progress lines,
// stay as they are.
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
  return around(
      says("ファイル[", "File ["), member(name),
      says("]は既にあるので取り出しません.\n", "] exists already and is not extracted.\n"));
}

std::string Expected::cannot_open_directory(const std::string& path) const {
  return around(says("フォルダ[", "Cannot open folder ["), path, says("]を開けません.\n", "].\n"));
}

std::string Expected::no_match(const std::string& pattern) const {
  return around(says("[", "No file matches ["), pattern,
                says("]に一致するファイルはありません.\n", "].\n"));
}

std::string Expected::kept_list(const std::string& bak) const {
  return around(says("前のリストファイルを[", "Kept the previous list file as ["), bak,
                says("]として残しました.\n", "].\n"));
}

// A prompt, so no newline follows it; a test that compares whole output must not expect one.
std::string Expected::press_enter() const {
  return says("Enterキーを押すと終了します.", "Press Enter to close.");
}

// The entry's number stands before the name in both languages and so belongs to the opening piece.
// The name is shown through member().
std::string Expected::list_in_shift_jis(int number_, const std::string& name) const {
  return around(
      says("番号" + number(number_) + "の名前[", "Entry " + number(number_) + "'s name ["),
      member(name),
      says("]はUTF-8から同じバイトに戻らないため, リストファイルをShift_JISで書きました.\n",
           "] would not come back from UTF-8 as the same bytes, so the list file is "
           "written in Shift_JIS.\n"));
}

// Four fields separated by tabs. The tab before the mark stays even when the mark is empty: 3,
// 120, "A.TXT" and "" give "3\t120\tA.TXT\t\n". Tests pass the mark in Japanese for either
// language.
std::string Expected::listing_line(int number_, int size, const std::string& name,
                                   const std::string& mark) const {
  // The marks' English forms, by their Japanese.
  static const std::pair<const char*, const char*> kEnglishMarks[] = {
      {"データ不足", "data short"},
      {"アーカイブ外", "outside the archive"},
      {"安全でない名前", "unsafe name"},
      {"ファイル名なし", "names no file"},
  };
  // A mark that the table lacks, the empty one among them, is shown unchanged even in an English
  // run. A new mark therefore needs a row above to be expected in English.
  std::string shown_mark = mark;
  for (const auto& english : kEnglishMarks) {
    if (english_ && mark == english.first) {
      shown_mark = english.second;
    }
  }
  return number(number_) + "\t" + number(size) + "\t" + member(name) +
         text("\t" + shown_mark + "\n");
}

// The byte total is a long long and goes through std::to_string, since number() takes an int and
// the sizes of many files together may exceed it.
std::string Expected::listing_summary(int count, long long bytes) const {
  return says(
      "\n全部で" + number(count) + "個のファイル(" + std::to_string(bytes) + "バイト)があります.\n",
      "\nFiles in all: " + number(count) + " (" + std::to_string(bytes) + " bytes).\n");
}

std::string Expected::test_passed(int count) const {
  return says("\n全部で" + number(count) + "個のファイルに問題はありません.\n",
              "\nFiles in all: " + number(count) + ", none with a fault.\n");
}

// The first figure counts all the files examined, the faulty ones included, and not the files that
// passed.
std::string Expected::test_failed(int count, int failed) const {
  return says("\n全部で" + number(count) + "個のファイルのうち" + number(failed) +
                  "個は完全には取り出せません.\n",
              "\nFiles in all: " + number(count) +
                  "; files that cannot be extracted whole: " + number(failed) + ".\n");
}

std::string Expected::unknown_option(const std::string& option) const {
  return around(says("オプション[", "Unknown option ["), option, says("]は使えません.\n", "].\n"));
}

std::string Expected::option_needs_argument(const std::string& option) const {
  return around(says("オプション[", "Option ["), option,
                says("]には引数が必要です.\n", "] needs an argument.\n"));
}

std::string Expected::option_not_in_form(const std::string& option) const {
  return around(says("オプション[", "Option ["), option,
                says("]はこの使い方では指定できません.\n", "] cannot be given in this form.\n"));
}

// The options are named in the order of the arguments, so a test has to pass them in the order in
// which the program reports them.
std::string Expected::options_together(const std::string& first, const std::string& second) const {
  return around(says("オプション[", "Options ["), first, says("]と[", "] and [")) + second +
         says("]は同時に指定できません.\n", "] cannot be given together.\n");
}

}  // namespace test_support
