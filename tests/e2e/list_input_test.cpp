// Both programs' lists end to end, under both console encodings, from
// wherever they come: an editor's byte-order mark, standard input ('-' and
// '@-', a pipe or a file), a FIFO whose writer comes later, and files of
// any length, read in bounded memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/prelude.h"

namespace {

using Args = std::vector<std::string>;

// The members of T.ARC, which zorarc extracts, and the files zorarc-pack
// packs.
const std::vector<Member>& members() {
  static const std::vector<Member> all = {
      {"A.TXT", "alpha"}, {"B.BIN", member_bytes(300, 1)}, {"C.TXT", "gamma"}};
  return all;
}

// The members of `numbers`, in that order.
std::vector<Member> members_of(const std::vector<int>& numbers) {
  std::vector<Member> chosen;
  chosen.reserve(numbers.size());
  for (const int number : numbers) {
    chosen.push_back(members()[static_cast<std::size_t>(number)]);
  }
  return chosen;
}

const char kBom[] = "\xEF\xBB\xBF";

// What a run of either program starts from: T.ARC for zorarc, the
// members' files for zorarc-pack.
void plant(const Sandbox& box, bool packer) {
  if (!packer) {
    write_file(box.file("T.ARC"), packed_layout(members()));
    return;
  }
  for (const Member& member : members()) {
    write_file(box.file(member.name), member.data);
  }
}

// One run of either program on a list, and all it must leave.
struct ListCase {
  const char* label;
  bool packer;               // zorarc-pack OUT.ARC ..., else zorarc T.ARC ...
  Args args;                 // after the archive
  std::string list;          // the bytes of SEL.lst; of the file "-" too
  std::string stdin_text;    // standard input, a pipe; empty: none
  bool stdin_is_list;        // standard input is SEL.lst instead
  std::vector<int> members;  // extracted or packed, in entry order
  std::string told;          // a message before extraction, or the packer's refusal
  int status;
};

class ListInput : public test_support::EncodingTest {
 protected:
  // Runs the case in a sandbox planted for its program, with SEL.lst and
  // the file "-", and checks its output, its
  // status and the whole tree it leaves.
  void check(const ListCase& c) const {
    SCOPED_TRACE(c.label);
    Sandbox box;
    plant(box, c.packer);
    write_file(box.file("SEL.lst"), c.list);
    write_file(box.file("-"), c.list);
    Tree tree = tree_of(box.root());
    RunOptions options;
    options.stdin_text = c.stdin_text;
    if (c.stdin_is_list) {
      options.stdin_path = box.file("SEL.lst");
    }
    Args args = {c.packer ? "OUT.ARC" : "T.ARC"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result =
        c.packer ? pack(args, box.cwd(), options) : run(args, box.cwd(), options);
    const std::vector<Member> made = members_of(c.members);
    std::string out;
    if (c.packer && c.status == 0) {
      out = says.packed(made);
      tree["work/OUT.ARC"] = file_node(packed_layout(made));
    } else if (c.packer) {
      out = says.pack_header() + c.told;
    } else {
      out = says.header() + c.told;
      for (std::size_t i = 0; i < made.size(); ++i) {
        out += says.extracting(made[i].name, c.members[i], 3) + says.done();
        tree["work/" + made[i].name] = file_node(made[i].data);
      }
      out += says.extract_summary(static_cast<int>(made.size()));
    }
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ(out, result.out);
    EXPECT_EQ(tree, tree_of(box.root()));
  }
};

// Notepad's "UTF-8 with BOM" puts EF BB BF before the first line; both
// programs skip it there, and there alone, and count lines from the first.
TEST_P(ListInput, ByteOrderMarkIsSkippedByBothPrograms) {
  const std::string bom = kBom;
  const ListCase cases[] = {
      {"zorarc: LF lines",
       false,
       {"SEL.lst"},
       bom + "0\tA.TXT\n2\tC.TXT\n",
       "",
       false,
       {0, 2},
       "",
       0},
      {"zorarc: CR LF lines", false, {"SEL.lst"}, bom + "1\tB.BIN\r\n", "", false, {1}, "", 0},
      {"zorarc: the mark alone", false, {"SEL.lst"}, bom, "", false, {}, "", 0},
      {"zorarc: lines count from the first",
       false,
       {"SEL.lst"},
       bom + "0\tA.TXT\r\nx\r\n",
       "",
       false,
       {0},
       says.list_read_stopped("SEL.lst", 2),
       kExitFailed},
      {"zorarc: a mark further on is no white space",
       false,
       {"SEL.lst"},
       "0\tA.TXT\n" + bom + "2\tC.TXT\n",
       "",
       false,
       {0},
       says.list_read_stopped("SEL.lst", 2),
       kExitFailed},
      {"zorarc-pack: LF lines",
       true,
       {"@SEL.lst"},
       bom + "2\tC.TXT\n0\tA.TXT\n",
       "",
       false,
       {0, 2},
       "",
       0},
      {"zorarc-pack: CR LF lines and spaces",
       true,
       {"@SEL.lst"},
       bom + "1 B.BIN \r\n0  A.TXT\r\n",
       "",
       false,
       {0, 1},
       "",
       0},
      {"zorarc-pack: lines count from the first",
       true,
       {"@SEL.lst"},
       bom + "0\tA.TXT\r\nx\r\n",
       "",
       false,
       {},
       says.list_bad_line("SEL.lst", 2),
       kExitFailed},
      {"zorarc-pack: a mark further on is a bad line",
       true,
       {"@SEL.lst"},
       "0\tA.TXT\n" + bom + "1\tB.BIN\n",
       "",
       false,
       {},
       says.list_bad_line("SEL.lst", 2),
       kExitFailed},
  };
  for (const ListCase& c : cases) {
    check(c);
  }
}

// A list saved with CR line ends (an old Mac editor's), CR LF or LF: both
// programs read the same lines, and stop at the same line number, whatever
// the line end; zorarc-pack once took a CR-only list for one long name.
TEST_P(ListInput, CrLfAndCrAloneEndLinesInBothPrograms) {
  std::vector<ListCase> cases;
  std::deque<std::string> labels;  // as long as the cases, each in its place
  for (const char* end : {"\r", "\r\n", "\n"}) {
    const std::string e = end;
    const std::string style = e == "\r" ? "CR" : e == "\n" ? "LF" : "CR LF";
    const auto lines = [&e](std::initializer_list<const char*> texts) {
      std::string text;
      for (const char* line : texts) {
        text += line;
        text += e;
      }
      return text;
    };
    const std::string good = lines({"0\tA.TXT", "", "2\tC.TXT"});
    const std::string bad = lines({"0\tA.TXT", "", "2\tC.TXT", "#", "1\tB.BIN"});
    labels.push_back("zorarc, " + style);
    cases.push_back({labels.back().c_str(), false, {"SEL.lst"}, good, "", false, {0, 2}, "", 0});
    labels.push_back("zorarc stops at line 4, " + style);
    cases.push_back({labels.back().c_str(),
                     false,
                     {"SEL.lst"},
                     bad,
                     "",
                     false,
                     {0, 2},
                     says.list_read_stopped("SEL.lst", 4),
                     kExitFailed});
    labels.push_back("zorarc-pack, " + style);
    cases.push_back({labels.back().c_str(), true, {"@SEL.lst"}, good, "", false, {0, 2}, "", 0});
    labels.push_back("zorarc-pack refuses line 4, " + style);
    cases.push_back({labels.back().c_str(),
                     true,
                     {"@SEL.lst"},
                     bad,
                     "",
                     false,
                     {},
                     says.list_bad_line("SEL.lst", 4),
                     kExitFailed});
  }
  for (const ListCase& c : cases) {
    check(c);
  }
}

// `grep TXT T.lst | zorarc T.ARC -`: the list "-" is standard input, a
// pipe or a file, and the messages name it "-"; a file named "-" is "./-".
TEST_P(ListInput, StandardInputAsTheList) {
  const std::string bom = kBom;
  const ListCase cases[] = {
      {"zorarc: a pipe", false, {"-"}, "", "0\tA.TXT\n2\tC.TXT\n", false, {0, 2}, "", 0},
      {"zorarc: a file", false, {"-"}, "1\tB.BIN\n", "", true, {1}, "", 0},
      {"zorarc: a mark and CR LF through a pipe",
       false,
       {"-"},
       "",
       bom + "1\tB.BIN\r\n2\tC.TXT\r\n",
       false,
       {1, 2},
       "",
       0},
      {"zorarc: nothing on standard input", false, {"-"}, "0\tA.TXT\n", "", false, {}, "", 0},
      {"zorarc: a bad line names the list -",
       false,
       {"-"},
       "",
       "0\tA.TXT\nx\n",
       false,
       {0},
       says.list_read_stopped("-", 2),
       kExitFailed},
      {"zorarc: ./- is the file", false, {"./-"}, "2\tC.TXT\n", "0\tA.TXT\n", false, {2}, "", 0},
      {"zorarc-pack: a pipe", true, {"@-"}, "", "2\tC.TXT\n0\tA.TXT\n", false, {0, 2}, "", 0},
      {"zorarc-pack: a file", true, {"@-"}, "1\tB.BIN\n", "", true, {1}, "", 0},
      {"zorarc-pack: a mark, spaces and CR LF through a pipe",
       true,
       {"@-"},
       "",
       bom + "1 B.BIN \r\n",
       false,
       {1},
       "",
       0},
      {"zorarc-pack: a bad line names the list -",
       true,
       {"@-"},
       "",
       "0\tA.TXT\nx\n",
       false,
       {},
       says.list_bad_line("-", 2),
       kExitFailed},
      {"zorarc-pack: a list file and standard input",
       true,
       {"@SEL.lst", "@-"},
       "0\tA.TXT\n",
       "2\tC.TXT\n",
       false,
       {0, 2},
       "",
       0},
      {"zorarc-pack: @./- is the file",
       true,
       {"@./-"},
       "1\tB.BIN\n",
       "0\tA.TXT\n",
       false,
       {1},
       "",
       0},
  };
  for (const ListCase& c : cases) {
    check(c);
  }
}

// A file argument "-" is a file of that name: standard input is a list
// alone, never a member's bytes.
TEST_P(ListInput, PackerFileArgumentDashIsAFile) {
  Sandbox box;
  write_file(box.file("-"), "dash");
  Tree tree = tree_of(box.root());
  RunOptions options;
  options.stdin_text = "standard input";
  const RunResult result = pack({"OUT.ARC", "-"}, box.cwd(), options);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(says.packed({{"-", "dash"}}), result.out);
  tree["work/OUT.ARC"] = file_node(packed_layout({{"-", "dash"}}));
  EXPECT_EQ(tree, tree_of(box.root()));
}

// Writes `bytes` into the FIFO `path` once something opens it for reading,
// after `delay`, as `printf ... > FIFO` started beside the run; gives up
// after half a minute without a reader.
void feed_fifo(const std::string& path, const std::string& bytes, std::chrono::milliseconds delay) {
  std::this_thread::sleep_for(delay);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int fd = -1;
  while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (fd < 0) {
      return;
    }
  }
  if (fd >= 0) {
    fcntl(fd, F_SETFL, 0);
    (void)!write(fd, bytes.data(), bytes.size());
    close(fd);
  }
}

// A list that is a FIFO (`@<(...)`, `zorarc T.ARC <(...)`) is read as any
// list; with no writer yet, the run waits for one, as cat does.
TEST_P(ListInput, FifoListWaitsForItsWriter) {
  for (const bool packer : {false, true}) {
    SCOPED_TRACE(packer ? "zorarc-pack" : "zorarc");
    Sandbox box;
    plant(box, packer);
    ASSERT_EQ(0, mkfifo(box.file("FIFO").c_str(), 0644));
    Tree tree = tree_of(box.root());
    std::thread writer(feed_fifo, box.file("FIFO"), std::string(kBom) + "2\tC.TXT\r\n0 A.TXT\n",
                       std::chrono::milliseconds(200));
    const RunResult result =
        packer ? pack({"OUT.ARC", "@FIFO"}, box.cwd()) : run({"T.ARC", "FIFO"}, box.cwd());
    writer.join();
    const std::vector<Member> made = members_of({0, 2});
    EXPECT_EQ(0, result.status);
    if (packer) {
      EXPECT_EQ(says.packed(made), result.out);
      tree["work/OUT.ARC"] = file_node(packed_layout(made));
    } else {
      EXPECT_EQ(says.header() + says.extracting("A.TXT", 0, 3) + says.done() +
                    says.extracting("C.TXT", 2, 3) + says.done() + says.extract_summary(2),
                result.out);
      tree["work/A.TXT"] = file_node("alpha");
      tree["work/C.TXT"] = file_node("gamma");
    }
    EXPECT_EQ(tree, tree_of(box.root()));
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// What no list may take: a run holding a list of 100 MB, or of /dev/zero,
// in memory would not fit.
constexpr std::int64_t kMemoryLimit = std::int64_t{32} << 20;

// A list of 100 MB in one line, and /dev/zero, are refused at line 1 with
// memory to spare: the packer reads a line at a time and no line holds
// more than 1,024 bytes, zorarc reads tokens.
TEST_P(ListInput, AnyListIsReadInBoundedMemory) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer's shadow memory cannot start under a memory limit";
  }
  Sandbox box;
  write_file(box.file("T.ARC"), packed_layout(members()));
  write_file(box.file("ONE.lst"), "0\t" + std::string(100 << 20, 'n') + "\n");
  const Tree before = tree_of(box.root());
  RunOptions options;
  options.address_space_limit = kMemoryLimit;
  struct Case {
    bool packer;
    Args args;
    std::string told;
  };
  const Case cases[] = {
      {true, {"OUT.ARC", "@ONE.lst"}, says.list_bad_line("ONE.lst", 1)},
      {true, {"OUT.ARC", "@/dev/zero"}, says.list_bad_line("/dev/zero", 1)},
      {false, {"T.ARC", "/dev/zero"}, says.list_read_stopped("/dev/zero", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult result =
        c.packer ? pack(c.args, box.cwd(), options) : run(c.args, box.cwd(), options);
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ(
        (c.packer ? says.pack_header() + c.told : says.header() + c.told + says.extract_summary(0)),
        result.out);
    EXPECT_EQ(before, tree_of(box.root()));
  }
  // zorarc takes the one line's name whole, a token read a chunk at a time.
  const RunResult long_name = run({"T.ARC", "ONE.lst"}, box.cwd(), options);
  EXPECT_EQ(0, long_name.status);
  EXPECT_EQ(says.header() + says.extracting("A.TXT", 0, 3) + says.done() + says.extract_summary(1),
            long_name.out);
  Tree after = before;
  after["work/A.TXT"] = file_node("alpha");
  EXPECT_EQ(after, tree_of(box.root()));
}

INSTANTIATE_TEST_SUITE_P(Encodings, ListInput, ::testing::ValuesIn(test_support::console_locales()),
                         encoding_name);

}  // namespace
