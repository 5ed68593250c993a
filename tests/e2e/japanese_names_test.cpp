// Member names as code page 932 text, end to end, under C, C.UTF-8,
// ja_JP.eucJP and ja_JP.SJIS: the names extraction shows, creates and
// lists, kept bytes and control characters, the duplicate codes, the names
// zorarc-pack stores or refuses, and the round trip of extraction and
// packing. Each case gives the exact output, the status and the whole tree
// left, names as their bytes on disk; expected names are written out in
// each encoding.
//
// ja_JP.SJIS and ja_JP.eucJP come from CTest's generated_locales test, as
// for locale_test.cpp.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/prelude.h"

namespace {

using test_support::recode;

using Args = std::vector<std::string>;

// A locale of the runs, the encoding its messages take, and the one its
// names take (EUC-JP's through EUC-JP-MS).
struct Locale {
  const char* name;  // LC_ALL
  const char* encoding;
  const char* names;
};

const Locale kC = {"C", "CP932", "CP932"};
const Locale kUtf8 = {"C.UTF-8", "UTF-8", "UTF-8"};
const Locale kEucJp = {"ja_JP.eucJP", "EUC-JP", "EUC-JP-MS"};
const Locale kShiftJis = {"ja_JP.SJIS", "CP932", "CP932"};
const Locale kAllLocales[] = {kC, kUtf8, kEucJp, kShiftJis};

// A name as each encoding has it: `sjis` is the stored bytes, which the C
// and Shift_JIS locales use as they are.
struct Spelling {
  std::string sjis;
  std::string utf8;
  std::string euc;

  const std::string& in(const Locale& locale) const {
    const std::string encoding = locale.encoding;
    return encoding == "UTF-8" ? utf8 : encoding == "EUC-JP" ? euc : sjis;
  }
};

// A name that every encoding spells with the same bytes.
Spelling same(const std::string& bytes) { return {bytes, bytes, bytes}; }

class JapaneseNames : public ::testing::Test {
 protected:
  void SetUp() override { test_support::expect_generated_locales(); }

  static RunOptions options(const Locale& locale) {
    RunOptions options;
    options.locale = locale.name;
    options.environment.push_back("LOCPATH=" + test_support::generated_locales());
    return options;
  }

  static RunResult zorarc(const Locale& locale, const Args& args, const std::string& cwd) {
    return test_support::run_zorarc(args, cwd, options(locale));
  }

  static RunResult pack(const Locale& locale, const Args& args, const std::string& cwd) {
    return test_support::run_pack(args, cwd, options(locale));
  }
};

// ---- Extraction and list mode ---------------------------------------------------

struct Entry {
  std::string stored;
  Spelling local;  // the file and list name
  Spelling shown;  // in the messages
  std::string data;
};

struct ExtractionCase {
  const char* label;
  std::vector<Entry> entries;
  std::vector<Spelling> directories;  // that extraction makes
  // Every name valid code page 932 text that each codeset holds: then the
  // tree and the output are one text in every encoding.
  bool same_text_everywhere;
};

constexpr char kHyoTxt[] = "\x95\x5C.TXT";                          // 表.TXT
constexpr char kSample[] = "\xBB\xDD\xCC\xDF\xD9.BIN";              // ｻﾝﾌﾟﾙ.BIN
constexpr char kSoft[] = "\x83\x5C\x83\x74\x83\x67";                // ソフト
constexpr char kSoftNou[] = "\x83\x5C\x83\x74\x83\x67/\x94\x5C.T";  // ソフト/能.T

Spelling hyo_txt() { return {kHyoTxt, "\xE8\xA1\xA8.TXT", "\xC9\xBD.TXT"}; }

Spelling sample() {
  return {kSample, "\xEF\xBD\xBB\xEF\xBE\x9D\xEF\xBE\x8C\xEF\xBE\x9F\xEF\xBE\x99.BIN",
          "\x8E\xBB\x8E\xDD\x8E\xCC\x8E\xDF\x8E\xD9.BIN"};
}

Spelling soft() {
  return {kSoft, "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88", "\xA5\xBD\xA5\xD5\xA5\xC8"};
}

Spelling soft_nou() {
  return {kSoftNou, "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88/\xE8\x83\xBD.T",
          "\xA5\xBD\xA5\xD5\xA5\xC8/\xC7\xBD.T"};
}

// `prefix` and then `spelling`, in every encoding.
Spelling after(const std::string& prefix, const Spelling& spelling) {
  return {prefix + spelling.sjis, prefix + spelling.utf8, prefix + spelling.euc};
}

std::vector<ExtractionCase> extraction_cases() {
  const Spelling kanji_nec = {"\xED\x40.A", "\xE7\xBA\x8A.A",
                              "\x8F\xD4\xE3.A"};  // 纊, NEC-selected
  const Spelling kanji_ibm = {"\xFA\x5C.A", "\xE7\xBA\x8A.A", "\x8F\xD4\xE3.A"};  // 纊, IBM
  const Spelling one_ibm = {"\xFA\x4A", "\xE2\x85\xA0", "\xAD\xB5"};              // Ⅰ, IBM
  const Spelling one_nec = {"\x87\x54", "\xE2\x85\xA0", "\xAD\xB5"};              // Ⅰ, NEC row 13
  return {
      {"0x5C trail bytes, half-width katakana and a directory part",
       {{kHyoTxt, hyo_txt(), hyo_txt(), "hyo"},
        {kSample, sample(), sample(), "sample"},
        {kSoftNou, soft_nou(), soft_nou(), "nou"}},
       {soft()},
       true},
      {"names that are no code page 932 text, or hold a character the codeset lacks",
       {{"\x80\xA0\xFDZ.BIN",
         same("\x80\xA0\xFDZ.BIN"),
         {"\x80\xA0\xFDZ.BIN", "???Z.BIN", "???Z.BIN"},
         "bytes"},
        // E3 81 82 is あ in UTF-8, but a lead byte ends it in code page 932.
        {"\xE3\x81\x82", same("\xE3\x81\x82"), {"\xE3\x81\x82", "\xE7\xB8\xBA?", "\xE5\xE1?"}, "a"},
        // ① is code page 932, which plain EUC-JP lacks, and EUC-JP-MS has.
        {"\x87\x40.TXT",
         {"\x87\x40.TXT", "\xE2\x91\xA0.TXT", "\xAD\xA1.TXT"},
         {"\x87\x40.TXT", "\xE2\x91\xA0.TXT", "\xAD\xA1.TXT"},
         "circled"},
        {std::string("\x07\x80", 2), same("\x07\x80"), {"?\x80", "??", "??"}, "bell"}},
       {},
       false},
      {"a name that converts to control characters",
       {{std::string("\x1B[2J") + kHyoTxt, after("\x1B[2J", hyo_txt()), after("?[2J", hyo_txt()),
         "clear"}},
       {},
       true},
      {"codes of one character: one file where they convert, the later one written",
       {{kanji_nec.sjis, kanji_nec, kanji_nec, "nec"},
        {kanji_ibm.sjis, kanji_ibm, kanji_ibm, "ibm"},
        {one_ibm.sjis, one_ibm, one_ibm, "ibm one"},
        {one_nec.sjis, one_nec, one_nec, "nec one"}},
       {},
       false},
  };
}

// `text` in code page 932, from `locale`'s encoding.
std::string in_cp932(const std::string& text, const Locale& locale) {
  std::string out;
  return recode(text, locale.encoding, "CP932", &out) ? out : "(no code page 932 form)";
}

Tree in_cp932(const Tree& tree, const Locale& locale) {
  Tree out;
  for (const auto& [path, node] : tree) {
    out[in_cp932(path, locale)] = node;
  }
  return out;
}

TEST_F(JapaneseNames, ExtractionShowsAndCreatesTheLocalNames) {
  for (const ExtractionCase& c : extraction_cases()) {
    SCOPED_TRACE(c.label);
    std::vector<Member> members;
    for (const Entry& entry : c.entries) {
      members.push_back({entry.stored, entry.data});
    }
    const std::string archive = packed_layout(members);
    const int count = static_cast<int>(c.entries.size());
    std::map<std::string, std::string> c_locale_output;  // extraction, then listing
    Tree c_locale_tree;
    for (const Locale& locale : kAllLocales) {
      SCOPED_TRACE(locale.name);
      const Expected says(locale.encoding);
      Sandbox box;
      write_file(box.file("X.ARC"), archive);
      const RunResult extracted = zorarc(locale, {"X.ARC", "*"}, box.cwd());
      EXPECT_EQ(0, extracted.status);
      std::string body;
      Tree tree = {{"X.ARC", file_node(archive)}};
      for (const Spelling& dir : c.directories) {
        tree[dir.in(locale)] = dir_node();
      }
      std::string list;
      for (int i = 0; i < count; ++i) {
        const Entry& entry = c.entries[static_cast<std::size_t>(i)];
        body += entry.shown.in(locale) +
                says.text("を取り出しています(" + std::to_string(i) + "/" + std::to_string(count) +
                          ")...\n") +
                kDone;
        tree[entry.local.in(locale)] = file_node(entry.data);  // a later one replaces it
        list += std::to_string(i) + "\t" + entry.local.in(locale) + "\n";
      }
      EXPECT_EQ(says.header() + body + says.extract_summary(count), extracted.out);
      EXPECT_EQ(tree, tree_of(box.cwd()));

      Sandbox listing;
      write_file(listing.file("X.ARC"), archive);
      const RunResult listed = zorarc(locale, {"X.ARC"}, listing.cwd());
      EXPECT_EQ(0, listed.status);
      EXPECT_EQ(says.header() + says.list_summary(count), listed.out);
      EXPECT_EQ((Tree{{"X.ARC", file_node(archive)}, {"X.lst", file_node(list)}}),
                tree_of(listing.cwd()));

      if (!c.same_text_everywhere) {
        continue;
      }
      if (std::string(locale.name) == kC.name) {
        c_locale_output = {{"extracted", extracted.out}, {"listed", listed.out}};
        c_locale_tree = tree_of(box.cwd());
        continue;
      }
      // One text, whatever the encoding: the names on disk and the bytes
      // sent to the pipe.
      EXPECT_EQ(c_locale_output["extracted"], in_cp932(extracted.out, locale));
      EXPECT_EQ(c_locale_output["listed"], in_cp932(listed.out, locale));
      EXPECT_EQ(c_locale_tree, in_cp932(tree_of(box.cwd()), locale));
    }
  }
}

// ---- The names zorarc-pack stores -------------------------------------------------

// An input's name as typed in each encoding, and the bytes it is stored as
// (in C and Shift_JIS, always the bytes typed), or kRefused.
struct StoredCase {
  const char* label;
  Spelling typed;
  std::string stored_utf8;
  std::string stored_euc;
};

constexpr char kRefused[] = "(refused)";

TEST_F(JapaneseNames, PackingStoresTheCodePage932Form) {
  const StoredCase cases[] = {
      {"text", hyo_txt(), kHyoTxt, kHyoTxt},
      {"half-width katakana, twelve bytes once converted",
       {"\xBB\xDD\xCC\xDF\xD9\xBB\xDD\xCC\xDF\xD9.T",
        sample().utf8.substr(0, 15) + sample().utf8.substr(0, 15) + ".T",
        sample().euc.substr(0, 10) + sample().euc.substr(0, 10) + ".T"},
       "\xBB\xDD\xCC\xDF\xD9\xBB\xDD\xCC\xDF\xD9.T",
       "\xBB\xDD\xCC\xDF\xD9\xBB\xDD\xCC\xDF\xD9.T"},
      {"a directory part", soft_nou(), kSoftNou, kSoftNou},
      // Bytes that are no text of the codeset come back as they were kept.
      {"not text of the codeset", same("\x80\xA0\xFDZ.BIN"), "\x80\xA0\xFDZ.BIN",
       "\x80\xA0\xFDZ.BIN"},
      // glibc's EUC-JP reads 0x80 to 0x8D and 0x90 to 0xA0 as C1 control
      // characters: text there, which code page 932 lacks.
      {"Shift_JIS bytes typed as they are", same(kHyoTxt), kHyoTxt, kRefused},
      // Kept bytes that happen to be text are converted like any other.
      {"UTF-8 text that was kept as bytes", same("\xE3\x81\x82"), "\x82\xA0", "\xE3\x81\x82"},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.label);
    for (const Locale& locale : kAllLocales) {
      SCOPED_TRACE(locale.name);
      const Expected says(locale.encoding);
      const std::string& typed = c.typed.in(locale);
      const std::string stored = locale.encoding == std::string("UTF-8")    ? c.stored_utf8
                                 : locale.encoding == std::string("EUC-JP") ? c.stored_euc
                                                                            : typed;
      Sandbox box;
      Tree tree;
      const std::size_t slash = typed.find('/');
      if (slash != std::string::npos) {
        make_dir(box.file(typed.substr(0, slash)));
        tree[typed.substr(0, slash)] = dir_node();
      }
      write_file(box.file(typed), "data");
      tree[typed] = file_node("data");
      const RunResult run = pack(locale, {"OUT.ARC", typed}, box.cwd());
      if (stored == kRefused) {
        EXPECT_EQ(kExitFailed, run.status);
        EXPECT_EQ(says.pack_header() + says.not_shift_jis(typed), run.out);
      } else {
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(says.packed({{typed, "data"}}), run.out);
        tree["OUT.ARC"] = file_node(packed_layout({{stored, "data"}}));
      }
      EXPECT_EQ(tree, tree_of(box.cwd()));
    }
  }
}

// A name with no code page 932 form is refused first, before the name's
// other rules, naming the input as typed; so is one whose code page 932
// form is longer than 12 bytes. Nothing is written. In C and Shift_JIS
// nothing is converted, and the same bytes are stored as they are.
TEST_F(JapaneseNames, PackingRefusesNamesWithoutShiftJis) {
  struct Refusal {
    const char* label;
    std::string utf8;  // the name as text; typed in EUC-JP where it has a form there
    bool too_long = false;
  };
  const Refusal refusals[] = {
      {"e acute", "\xC3\xA9.TXT"},
      {"u umlaut", "\xC3\xBC.TXT"},
      {"an emoji", "\xF0\x9F\x98\x80.TXT"},
      {"a Hangul syllable", "\xEA\xB0\x80.TXT"},
      // Mapped to code page 932 one way only: each would come back as another.
      {"yen sign, which would come back as a backslash", "\xC2\xA5.TXT"},
      {"overline", "\xE2\x80\xBE.TXT"},
      {"wave dash", "\xE3\x80\x9C.TXT"},
      {"double vertical line", "\xE2\x80\x96.TXT"},
      {"minus sign", "\xE2\x88\x92.TXT"},
      {"before the unsafe-name rule", "/\xC3\xA9"},
      {"before the length rule", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.TXT"},
      // 表 six times and a dot: 13 bytes in code page 932.
      {"thirteen bytes once converted",
       "\xE8\xA1\xA8\xE8\xA1\xA8\xE8\xA1\xA8\xE8\xA1\xA8\xE8\xA1\xA8\xE8\xA1\xA8.", true},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.label);
    for (const Locale& locale : {kUtf8, kEucJp}) {
      SCOPED_TRACE(locale.name);
      std::string typed;
      std::string back;
      if (!recode(refusal.utf8, "UTF-8", locale.names, &typed) ||
          !recode(typed, locale.names, "UTF-8", &back) || back != refusal.utf8) {
        continue;  // EUC-JP-MS has no such character to type (¥ would be a backslash)
      }
      const Expected says(locale.encoding);
      Sandbox box;
      write_file(box.file("A.TXT"), "a");
      write_file(box.file("OLD.ARC"), "old");
      if (typed[0] != '/') {
        write_file(box.file(typed), "x");
      }
      const Tree before = tree_of(box.cwd());
      for (const Args& args : {Args{"OLD.ARC", "A.TXT", typed}, Args{"NEW.ARC", typed}}) {
        const RunResult run = pack(locale, args, box.cwd());
        EXPECT_EQ(kExitFailed, run.status);
        EXPECT_EQ(says.pack_header() +
                      (refusal.too_long ? says.name_too_long(typed) : says.not_shift_jis(typed)),
                  run.out);
        EXPECT_EQ(before, tree_of(box.cwd()));
      }
    }
  }
  // Unconverted, é is two bytes like any other.
  for (const Locale& locale : {kC, kShiftJis}) {
    SCOPED_TRACE(locale.name);
    Sandbox box;
    write_file(box.file("\xC3\xA9.TXT"), "x");
    const RunResult run = pack(locale, {"OUT.ARC", "\xC3\xA9.TXT"}, box.cwd());
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(packed_layout({{"\xC3\xA9.TXT", "x"}}), read_file(box.file("OUT.ARC")));
  }
}

// ---- The round trip ------------------------------------------------------------

// zorarc A.ARC && zorarc A.ARC '*' && zorarc-pack B.ARC @A.lst: B holds
// each name as `back` in that encoding, which is the name itself for codes
// that convert to text and back to the same bytes and for names kept as
// bytes that are no text of the codeset; a code whose character has an
// earlier code comes back as that one.
struct TripCase {
  const char* label;
  std::string stored;
  std::string back_utf8;
  std::string back_euc;
};

std::vector<TripCase> trip_cases() {
  const std::string kHyoSoNou = "\x95\x5C\x83\x5C\x94\x5C.TXT";       // 表ソ能
  const std::string kKatakana = "\xB1\xB2\xB3\xA1\xDF.TXT";           // ｱｲｳ｡ﾟ
  const std::string kKanji = "\x8A\xBF\x8E\x9A\x81\x9A\x81\xA6.TXT";  // 漢字★※
  const std::string kIbm = "\xFA\x5C\xFB\x40\xFC\x4B.DAT";            // 纊, 丨 and 黑: IBM only
  const std::string kBytes = "\x80\xA0\xFD\xFF.BIN";
  return {
      {"0x5C trail bytes", kHyoSoNou, kHyoSoNou, kHyoSoNou},
      {"half-width katakana", kKatakana, kKatakana, kKatakana},
      {"JIS X 0208 kanji and symbols", kKanji, kKanji, kKanji},
      {"IBM extensions with no other code", kIbm, kIbm, kIbm},
      {"a directory part", "sub/" + kHyoSoNou.substr(0, 6), "sub/" + kHyoSoNou.substr(0, 6),
       "sub/" + kHyoSoNou.substr(0, 6)},
      {"an NEC-selected IBM extension, back as the IBM code", "\xED\x40.TXT", "\xFA\x5C.TXT",
       "\xFA\x5C.TXT"},
      {"an IBM Roman numeral, back as NEC row 13", "\xFA\x4A.TXT", "\x87\x54.TXT", "\x87\x54.TXT"},
      {"the IBM not sign, back as JIS X 0208", "\xFA\x54.TXT", "\x81\xCA.TXT", "\x81\xCA.TXT"},
      {"not code page 932, kept as bytes", kBytes, kBytes, kBytes},
  };
}

TEST_F(JapaneseNames, RoundTripGivesTheArchiveBackButForDuplicateCodes) {
  for (const TripCase& c : trip_cases()) {
    SCOPED_TRACE(c.label);
    for (const Locale& locale : kAllLocales) {
      SCOPED_TRACE(locale.name);
      const std::string encoding = locale.encoding;
      const std::string back = encoding == "UTF-8"    ? c.back_utf8
                               : encoding == "EUC-JP" ? c.back_euc
                                                      : c.stored;  // nothing converted
      Sandbox box;
      const std::vector<Member> members = {{"FIRST", "1"}, {c.stored, "trip"}, {"LAST", ""}};
      write_file(box.file("A.ARC"), packed_layout(members));
      ASSERT_EQ(0, zorarc(locale, {"A.ARC"}, box.cwd()).status);
      ASSERT_EQ(0, zorarc(locale, {"A.ARC", "*"}, box.cwd()).status);
      const RunResult packed = pack(locale, {"B.ARC", "@A.lst"}, box.cwd());
      EXPECT_EQ(0, packed.status) << packed.out;
      EXPECT_EQ(packed_layout({{"FIRST", "1"}, {back, "trip"}, {"LAST", ""}}),
                read_file(box.file("B.ARC")));
    }
  }
}

}  // namespace
