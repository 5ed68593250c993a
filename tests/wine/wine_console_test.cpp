// zorarc.exe as a person meets it on Windows: typed into Wine's cmd in a
// terminal. tmux gives each cmd a pseudo-terminal, on which Wine's console
// draws its screen; send-keys types the commands and capture-pane reads the
// screen back, to be compared line by line with the Japanese that a person
// must see, whatever code page chcp set. Standard output redirected to a
// file gets the same Shift_JIS bytes at every code page.
//
// A cmd of English Windows (ANSI code page 1252) shows the paths typed as
// they were typed, and member names as the Japanese they are.
//
// Started as Explorer starts it, in a console of its own (Wine run straight
// on the terminal), each program ends on a prompt and waits for Enter.
//
// Needs tmux, and the Wine environment of wine_e2e_test (a started
// WINEPREFIX, ANSI code page 932, and the English locale);
// tests/legs/windows.sh provides them.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/prelude.h"
#include "tests/wine/wine_support.h"
#include "tools/arc_writer.h"

namespace {

// The Shift_JIS bytes of a UTF-8 text, as the archive holds names.
std::string shift_jis(const std::string& utf8) {
  return test_support::Expected("CP932").text(utf8);
}

// The banner and title, as the screen shows them.
std::string header_text() { return test_support::Expected("UTF-8").header(); }

using arc_writer::archive_of;
using arc_writer::data_start;
using wine_support::windows_path;

// The code pages a person may have set with chcp: Japanese, UTF-8, the OEM
// page of an English system, and the ANSI page of a Western one.
constexpr int kCodePages[] = {932, 65001, 437, 1252};

// What one command may take to reach the screen. The first keystroke in a
// fresh Wine console can take ten seconds: it starts the desktop process,
// which waits for the RPC service.
constexpr auto kScreenTimeout = std::chrono::seconds(90);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// The tmux server of this test program, on a socket of its own so that no
// other server is touched: one session per code page, each running cmd.
TempDir* g_socket_dir = nullptr;
int g_commands_typed = 0;

std::string session_name(int code_page) { return "cp" + std::to_string(code_page); }

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

// The lines as text, for failure messages; the blank rows below the last
// line of the screen are left out.
std::string joined(const std::vector<std::string>& lines) {
  std::size_t used = lines.size();
  while (used > 0 && lines[used - 1].empty()) {
    --used;
  }
  std::string text;
  for (std::size_t i = 0; i < used; ++i) {
    text += lines[i] + "\n";
  }
  return text;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool starts_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// Runs the tmux client with `args` against this program's server. The first
// call starts the server, whose environment every session inherits: Wine's
// variables, and WINEPATH, so that cmd finds zorarc.exe as a person's PATH
// would.
test_support::RunResult tmux(const std::vector<std::string>& args) {
  test_support::RunOptions options;
  options.locale = wine_support::environment_value("LC_ALL");
  options.command = {"/usr/bin/tmux", "-S", g_socket_dir->file("tmux"), "-f", "/dev/null"};
  options.environment = wine_support::wine_environment();
  const std::string exe = ZORARC_WINDOWS_EXE;
  options.environment.push_back("WINEPATH=" + windows_path(exe.substr(0, exe.rfind('/'))));
  return test_support::run_zorarc(args, g_socket_dir->path(), options);
}

std::vector<std::string> screen(const std::string& session) {
  return split_lines(tmux({"capture-pane", "-p", "-t", session}).out);
}

// Types `text` and Enter, as a person at the keyboard would.
void type_line(const std::string& session, const std::string& text) {
  tmux({"send-keys", "-t", session, "-l", text});
  tmux({"send-keys", "-t", session, "Enter"});
}

// Polls the screen until one of its lines starts with `start`. Returns false
// after kScreenTimeout; `lines` holds the last screen read either way.
bool wait_for_line(const std::string& session, const std::string& start,
                   std::vector<std::string>* lines) {
  const auto deadline = std::chrono::steady_clock::now() + kScreenTimeout;
  for (;;) {
    *lines = screen(session);
    for (const std::string& line : *lines) {
      if (starts_with(line, start)) {
        return true;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

// One command typed into cmd, as the screen shows it afterwards.
struct ConsoleRun {
  std::vector<std::string> output;  // the lines between the command and cmd's next prompt
  std::string status;               // %ERRORLEVEL% after the command
  std::vector<std::string> screen;  // the whole screen, for failure messages
};

// Types `command` into the cmd of `session` with `cwd` as its current
// directory, on a cleared screen, and reads the screen once cmd has echoed
// the end marker that the next line asks for.
ConsoleRun run_in_console(const std::string& session, const std::string& cwd,
                          const std::string& command) {
  const std::string marker = "DONE-" + std::to_string(++g_commands_typed);
  const std::string marker_command = "echo " + marker + " %ERRORLEVEL%";
  tmux({"clear-history", "-t", session});
  type_line(session, "cd /d " + windows_path(cwd));
  type_line(session, "cls");
  type_line(session, command);
  // A line of its own: cmd expands %ERRORLEVEL% when it reads the line.
  type_line(session, marker_command);
  ConsoleRun run;
  if (!wait_for_line(session, marker + " ", &run.screen)) {
    ADD_FAILURE() << "no " << marker << " on the screen:\n" << joined(run.screen);
    return run;
  }
  std::size_t command_line = run.screen.size();
  std::size_t marker_line = run.screen.size();
  for (std::size_t i = 0; i < run.screen.size(); ++i) {
    const std::string& line = run.screen[i];
    if (ends_with(line, ">" + command)) {
      command_line = i;
    } else if (command_line < i && ends_with(line, ">" + marker_command)) {
      marker_line = i;
    } else if (starts_with(line, marker + " ")) {
      run.status = line.substr(marker.size() + 1);
    }
  }
  if (marker_line == run.screen.size()) {
    ADD_FAILURE() << "the command and the marker are not on the screen:\n" << joined(run.screen);
    return run;
  }
  run.output.assign(run.screen.begin() + static_cast<std::ptrdiff_t>(command_line) + 1,
                    run.screen.begin() + static_cast<std::ptrdiff_t>(marker_line));
  // cmd starts its next prompt on a line of its own; a blank line before it
  // shows that the program ended its last line.
  EXPECT_TRUE(!run.output.empty() && run.output.back().empty()) << joined(run.screen);
  if (!run.output.empty()) {
    run.output.pop_back();
  }
  return run;
}

int copy_mode_value(const std::string& session, const std::string& name) {
  return std::stoi(tmux({"display-message", "-p", "-t", session, "#{" + name + "}"}).out);
}

// The 1-based screen columns, counted in cells as the terminal lays them
// out, at which `text` starts on the lines that show it, top to bottom.
// tmux's copy mode finds each occurrence and leaves its cursor just past it.
std::vector<int> screen_columns_of(const std::string& session, const std::string& text) {
  const std::vector<std::string> lines = screen(session);
  tmux({"copy-mode", "-t", session});
  tmux({"send-keys", "-t", session, "-X", "top-line"});
  std::vector<int> columns;
  int last_row = -1;
  for (;;) {
    tmux({"send-keys", "-t", session, "-X", "search-forward-text", text});
    const int row = copy_mode_value(session, "copy_cursor_y");
    // Past the last occurrence the search wraps round to the first; where
    // there is none the cursor stays on a row without the text.
    if (row <= last_row || row >= static_cast<int>(lines.size()) ||
        lines[static_cast<std::size_t>(row)].find(text) == std::string::npos) {
      break;
    }
    columns.push_back(copy_mode_value(session, "copy_cursor_x") - static_cast<int>(text.size()) +
                      1);
    last_row = row;
  }
  tmux({"send-keys", "-t", session, "-X", "cancel"});
  return columns;
}

// The screen lines of the banner and title that start every run.
std::vector<std::string> with_header(const std::vector<std::string>& body) {
  std::vector<std::string> lines = split_lines(header_text());
  lines.insert(lines.end(), body.begin(), body.end());
  return lines;
}

// `size` bytes declared for `name`, of which only `present` follow.
std::string archive_cut_short(const std::string& name, std::int64_t size, std::size_t present) {
  return archive_of({{name, size, data_start(1)}}, pattern(present));
}

// A cmd of the tmux server: its session, the locale its Wine runs under
// ("" for the test's own, a Japanese one), the code page chcp sets, and
// whether LANGUAGE=ja keeps the Japanese texts under another locale.
struct ConsoleSession {
  std::string name;
  std::string locale;
  int code_page;
  bool japanese_texts = true;
};

// Starts one cmd per session, sets its code page with chcp and waits for
// it to answer: the slow first keystrokes are paid here, in parallel.
void start_sessions(const std::vector<ConsoleSession>& sessions) {
  ASSERT_EQ(0, access("/usr/bin/tmux", X_OK)) << "tmux is missing (apt-get install tmux)";
  g_socket_dir = new TempDir;
  for (const ConsoleSession& session : sessions) {
    std::vector<std::string> args = {
        "new-session", "-d", "-x",         "120", "-y",
        "50",          "-s", session.name, "-c",  g_socket_dir->path()};
    if (!session.locale.empty()) {
      for (const char* variable : {"LANG=", "LC_ALL="}) {
        args.insert(args.end(), {"-e", variable + session.locale});
      }
      // Another language than Japanese makes the messages English.
      if (session.japanese_texts) {
        args.insert(args.end(), {"-e", "LANGUAGE=ja"});
      }
    }
    args.emplace_back("/usr/bin/wine cmd");
    const test_support::RunResult started = tmux(args);
    ASSERT_EQ(0, started.status) << started.out;
  }
  // Keys typed before cmd's first prompt would meet the terminal before
  // Wine's console has taken it over: echoed by the terminal, Enter made a
  // line feed.
  for (const ConsoleSession& session : sessions) {
    std::vector<std::string> lines;
    ASSERT_TRUE(wait_for_line(session.name, "Z:\\", &lines)) << joined(lines);
  }
  for (const ConsoleSession& session : sessions) {
    type_line(session.name, "chcp " + std::to_string(session.code_page));
    type_line(session.name, "echo READY-" + std::to_string(session.code_page));
  }
  for (const ConsoleSession& session : sessions) {
    std::vector<std::string> lines;
    ASSERT_TRUE(wait_for_line(session.name, "READY-", &lines)) << joined(lines);
  }
}

void stop_sessions() {
  if (g_socket_dir != nullptr) {
    tmux({"kill-server"});
    delete g_socket_dir;
    g_socket_dir = nullptr;
  }
}

class ConsoleTest : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    wine_support::expect_wine_environment();
    std::vector<ConsoleSession> sessions;
    for (const int code_page : kCodePages) {
      sessions.push_back({session_name(code_page), "", code_page});
    }
    start_sessions(sessions);
  }

  static void TearDownTestSuite() { stop_sessions(); }

  ConsoleRun run(const std::string& cwd, const std::string& command) const {
    return run_in_console(session_name(GetParam()), cwd, command);
  }
};

TEST_P(ConsoleTest, UsageShowsJapaneseWithItsCommandsLinedUp) {
  TempDir dir;
  const ConsoleRun run = this->run(dir.path(), "zorarc.exe");
  EXPECT_EQ(with_header({"", "Usege: アーカイブ内ファイルのリスト出力   zorarc <arcfile>",
                         "       アーカイブ内ファイルの取り出し     zorarc <arcfile> <listfile>",
                         "       (リストファイルに '*' を指定すると全ファイル展開)"}),
            run.output)
      << joined(run.screen);
  EXPECT_EQ("0", run.status);
  // Each Japanese character takes two cells: the commands start at column
  // 43 of both lines, as the bytes of the Shift_JIS texts line them up.
  EXPECT_EQ((std::vector<int>{43, 43}),
            screen_columns_of(session_name(GetParam()), "zorarc <arcfile>"))
      << joined(run.screen);
}

TEST_P(ConsoleTest, NamesAndPathsWhoseTrailByteIsABackslash) {
  // 表 is 95 5C and ソ is 83 5C in Shift_JIS; the directory, the archive and
  // its members are named with them.
  TempDir dir;
  test_support::make_dir(dir.file("表ソ"));
  write_file(dir.file("表ソ/表ソ.arc"),
             packed_layout({{shift_jis("表.TXT"), "hyo"}, {shift_jis("ソ.TXT"), "so"}}));
  const ConsoleRun listed = run(dir.path(), "zorarc.exe 表ソ\\表ソ.arc");
  EXPECT_EQ(with_header({"", "全部で2個のファイルがあります."}), listed.output)
      << joined(listed.screen);
  EXPECT_EQ("0", listed.status);

  const ConsoleRun extracted = run(dir.path(), "zorarc.exe 表ソ\\表ソ.arc 表ソ.lst");
  EXPECT_EQ(
      with_header({"表.TXTを取り出しています(0/2)...", "(100%)", "ソ.TXTを取り出しています(1/2)...",
                   "(100%)", "", "全部で2個のファイルを出力しました."}),
      extracted.output)
      << joined(extracted.screen);
  EXPECT_EQ("0", extracted.status);
  EXPECT_EQ("hyo", read_file(dir.file("表.TXT")));
  EXPECT_EQ("so", read_file(dir.file("ソ.TXT")));
}

TEST_P(ConsoleTest, LargeMemberEndsAtOneHundredPercent) {
  TempDir dir;
  const std::string data = member_bytes(std::size_t{3} << 20, 7);
  write_file(dir.file("BIG.ARC"), packed_layout({{"BIG.BIN", data}}));
  const ConsoleRun run = this->run(dir.path(), "zorarc.exe BIG.ARC *");
  EXPECT_EQ(with_header({"BIG.BINを取り出しています(0/1)...", "(100%)", "",
                         "全部で1個のファイルを出力しました."}),
            run.output)
      << joined(run.screen);
  EXPECT_EQ("0", run.status);
  EXPECT_TRUE(data == read_file(dir.file("BIG.BIN")));
}

TEST_P(ConsoleTest, ProblemsAreReportedReadably) {
  struct Case {
    const char* label;
    std::string archive;  // written as X.ARC
    const char* command;
    std::vector<std::string> body;  // the screen after the header
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"unsafe name",
       packed_layout({{"..\\UP.TXT", "up"}, {"OK.TXT", "ok"}}),
       "zorarc.exe X.ARC *",
       {"ファイル[..\\UP.TXT]は安全でない名前のため取り出しません.",
        "OK.TXTを取り出しています(1/2)...", "(100%)", "", "全部で1個のファイルを出力しました."},
       {"OK.TXT", "X.ARC"}},
      // The message overwrites the progress line that its lone CR left.
      {"data ends early",
       archive_cut_short("CUT.BIN", 4000, 3000),
       "zorarc.exe X.ARC *",
       {"CUT.BINを取り出しています(0/1)...", "ファイル[CUT.BIN]のデータが途中で終わっています.", "",
        "全部で0個のファイルを出力しました."},
       {"CUT.BIN", "X.ARC"}},
      {"missing archive, path as typed",
       packed_layout({}),
       "zorarc.exe 表ソ\\NO.ARC",
       {"ファイル[表ソ\\NO.ARC]をオープンできません."},
       {"X.ARC"}},
      // 83 2E is no character of code page 932: the conversion replaces the
      // pair, dot included, by the page's default character ・ (U+30FB),
      // and the message around it stays Japanese.
      {"name not valid in code page 932",
       archive_cut_short("\x83.TXT", 10, 5),
       "zorarc.exe X.ARC *",
       {"・TXTを取り出しています(0/1)...", "ファイル[・TXT]のデータが途中で終わっています.", "",
        "全部で0個のファイルを出力しました."},
       {"X.ARC", "・TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir.file("X.ARC"), c.archive);
    const ConsoleRun run = this->run(dir.path(), c.command);
    EXPECT_EQ(with_header(c.body), run.output) << joined(run.screen);
    EXPECT_EQ("-1", run.status);
    EXPECT_EQ(c.files, list_dir(dir.path()));
  }
}

TEST_P(ConsoleTest, RedirectedOutputIsShiftJisAtEveryCodePage) {
  TempDir dir;
  const std::string archive = archive_of({{shift_jis("表.TXT"), 3, data_start(3)},
                                          {"LONG.BIN", 3000, data_start(3) + 3},
                                          // Runs past the archive's end.
                                          {"CUT.BIN", 4000, data_start(3) + 3}},
                                         "hyo" + pattern(3000));
  write_file(dir.file("P.ARC"), archive);
  const ConsoleRun run = this->run(dir.path(), "zorarc.exe P.ARC * > out.txt");
  EXPECT_TRUE(run.output.empty()) << joined(run.screen);
  EXPECT_EQ("-1", run.status);
  EXPECT_EQ(test_support::Expected::windows_stream().text(
                header_text() + "表.TXTを取り出しています(0/3)...\n(100%)\n"
                                "LONG.BINを取り出しています(1/3)...\n( 0%)\r(34%)\r(100%)\n"
                                "CUT.BINを取り出しています(2/3)...\n( 0%)\r(26%)\r(51%)\r"
                                "ファイル[CUT.BIN]のデータが途中で終わっています.\n"
                                "\n全部で2個のファイルを出力しました.\n"),
            read_file(dir.file("out.txt")));
}

std::string code_page_label(const ::testing::TestParamInfo<int>& param) {
  return "Cp" + std::to_string(param.param);
}

INSTANTIATE_TEST_SUITE_P(CodePages, ConsoleTest, ::testing::ValuesIn(kCodePages), code_page_label);

// A cmd of English Windows: its Wine under an English locale, ANSI code
// page 1252, at its OEM code page 437, and one set to 1252 with chcp.
class EnglishConsoleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wine_support::expect_wine_environment();
    start_sessions({{"english", "en_US.UTF-8", 437},
                    {"english-1252", "en_US.UTF-8", 1252},
                    {"english-texts", "en_US.UTF-8", 1252, false}});
  }

  static void TearDownTestSuite() { stop_sessions(); }
};

// The paths typed show as they were typed, in Japanese and in Korean,
// neither of which code page 1252 holds, and they open what they name.
TEST_F(EnglishConsoleTest, PathsShowAsTyped) {
  TempDir dir;
  // Wine takes the Unix environment into the Windows one: the locale shows
  // that this cmd's Wine runs under the English one.
  const ConsoleRun locale = run_in_console("english", dir.path(), "echo %LC_ALL%");
  ASSERT_EQ((std::vector<std::string>{"en_US.UTF-8"}), locale.output) << joined(locale.screen);
  test_support::make_dir(dir.file("ゲーム"));
  write_file(dir.file("ゲーム/ゲーム.arc"), packed_layout({{"A.TXT", "alpha"}}));
  const ConsoleRun listed = run_in_console("english", dir.path(), "zorarc.exe ゲーム\\ゲーム.arc");
  EXPECT_EQ(with_header({"", "全部で1個のファイルがあります."}), listed.output)
      << joined(listed.screen);
  EXPECT_EQ("0", listed.status);
  // At code page 1252 the list is UTF-8 after a byte-order mark.
  EXPECT_EQ(
      "\xEF\xBB\xBF"
      "0\tA.TXT\r\n",
      read_file(dir.file("ゲーム.lst")));

  const ConsoleRun missing = run_in_console("english", dir.path(), "zorarc.exe 한국\\NO.ARC");
  EXPECT_EQ(with_header({"ファイル[한국\\NO.ARC]をオープンできません."}), missing.output)
      << joined(missing.screen);
  EXPECT_EQ("-1", missing.status);
  EXPECT_EQ((std::vector<std::string>{"ゲーム", "ゲーム.lst"}), list_dir(dir.path()));
}

// Member names are code page 932 text in the English cmd too: 表 and ソ,
// whose trail bytes are backslashes, and ソフト, which code page 1252 would
// read as other letters, show as themselves, name the files extracted, and
// go back into the archive from the list.
TEST_F(EnglishConsoleTest, MemberNamesShowAsThemselves) {
  const std::string archive =
      packed_layout({{shift_jis("表.TXT"), "hyo"}, {shift_jis("ソフト.DAT"), "sofuto"}});
  for (const char* session : {"english", "english-1252"}) {
    SCOPED_TRACE(session);
    TempDir dir;
    test_support::make_dir(dir.file("ゲーム"));
    write_file(dir.file("ゲーム/J.ARC"), archive);
    const ConsoleRun listed = run_in_console(session, dir.path(), "zorarc.exe ゲーム\\J.ARC");
    EXPECT_EQ("0", listed.status) << joined(listed.screen);
    const ConsoleRun extracted =
        run_in_console(session, dir.path(), "zorarc.exe ゲーム\\J.ARC J.lst");
    EXPECT_EQ(with_header({"表.TXTを取り出しています(0/2)...", "(100%)",
                           "ソフト.DATを取り出しています(1/2)...", "(100%)", "",
                           "全部で2個のファイルを出力しました."}),
              extracted.output)
        << joined(extracted.screen);
    EXPECT_EQ("0", extracted.status);
    EXPECT_EQ((std::vector<std::string>{"J.lst", "ゲーム", "ソフト.DAT", "表.TXT"}),
              list_dir(dir.path()));

    const ConsoleRun packed =
        run_in_console(session, dir.path(), "zorarc-pack.exe BACK.ARC @J.lst");
    EXPECT_EQ(split_lines(test_support::Expected("UTF-8").packed(
                  {{"表.TXT", "hyo"}, {"ソフト.DAT", "sofuto"}})),
              packed.output)
        << joined(packed.screen);
    EXPECT_EQ("0", packed.status);
    EXPECT_EQ(archive, read_file(dir.file("BACK.ARC")));
  }
}

// English Windows as it is: the messages in English, the member names as
// the Japanese they are amid them.
TEST_F(EnglishConsoleTest, MessagesAreEnglish) {
  const test_support::Expected english("UTF-8", true);
  TempDir dir;
  const ConsoleRun usage = run_in_console("english-texts", dir.path(), "zorarc.exe");
  EXPECT_EQ(split_lines(english.header() + english.usage()), usage.output) << joined(usage.screen);
  write_file(dir.file("J.ARC"), packed_layout({{shift_jis("表.TXT"), "hyo"}}));
  const ConsoleRun extracted = run_in_console("english-texts", dir.path(), "zorarc.exe J.ARC *");
  EXPECT_EQ(split_lines(english.header() + english.extracting(shift_jis("表.TXT"), 0, 1) +
                        english.done() + english.extract_summary(1)),
            extracted.output)
      << joined(extracted.screen);
  EXPECT_EQ("0", extracted.status);
}

// ---- A console of the program's own ------------------------------------------

// Wine started straight on a terminal makes a console for the program
// alone, as Windows does for a program double-clicked in Explorer or with
// an archive dropped onto it: no other process shares it. There the
// program ends on a prompt and waits for Enter, so that its window stays
// to be read; from cmd (the tests above) and to a pipe it does not.
//
// The shell that runs Wine says how it ended on a line of its own.
constexpr char kEndMarker[] = "ENDED-";

// A run in a console of its own, as the screen showed it.
struct OwnConsoleRun {
  std::vector<std::string> screen;  // the lines up to the prompt's, once it showed
  bool waited = false;              // still running a while after the prompt
  std::string status;               // the exit status after Enter, as the shell has it
};

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Runs `exe` with `args` in `cwd` as the only program of a new console: its
// own tmux session, under `locale` ("" for the test's own, Japanese), whose
// language chooses the texts. Waits for `prompt` on the screen, checks that the
// program goes on waiting, then presses Enter and waits for its end.
OwnConsoleRun run_in_own_console(const std::string& session, const std::string& locale,
                                 const std::string& cwd, const std::string& exe,
                                 const std::vector<std::string>& args, const std::string& prompt) {
  std::string command = "/usr/bin/wine " + shell_quoted(windows_path(exe));
  for (const std::string& arg : args) {
    command += " " + shell_quoted(arg);
  }
  command += "; echo " + std::string(kEndMarker) + "$?; exec sleep 86400";
  std::vector<std::string> start = {"new-session", "-d", "-x",    "120", "-y",
                                    "50",          "-s", session, "-c",  cwd};
  if (!locale.empty()) {
    start.insert(start.end(), {"-e", "LANG=" + locale, "-e", "LC_ALL=" + locale});
  }
  start.push_back(command);
  OwnConsoleRun run;
  const test_support::RunResult started = tmux(start);
  if (started.status != 0) {
    ADD_FAILURE() << "tmux: " << started.out;
    return run;
  }
  std::vector<std::string> lines;
  if (!wait_for_line(session, prompt, &lines)) {
    ADD_FAILURE() << "no prompt on the screen:\n" << joined(lines);
    tmux({"kill-session", "-t", session});
    return run;
  }
  for (const std::string& line : lines) {
    run.screen.push_back(line);
    if (starts_with(line, prompt)) {
      break;
    }
  }
  // The program waits for as long as no key comes: a while later the shell
  // has still not said that it ended.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  run.waited = true;
  for (const std::string& line : screen(session)) {
    run.waited = run.waited && !starts_with(line, kEndMarker);
  }
  tmux({"send-keys", "-t", session, "Enter"});
  if (wait_for_line(session, kEndMarker, &lines)) {
    for (const std::string& line : lines) {
      if (starts_with(line, kEndMarker)) {
        run.status = line.substr(sizeof kEndMarker - 1);
      }
    }
  } else {
    ADD_FAILURE() << "the program did not end after Enter:\n" << joined(lines);
  }
  tmux({"kill-session", "-t", session});
  return run;
}

class OwnConsoleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wine_support::expect_wine_environment();
    ASSERT_EQ(0, access("/usr/bin/tmux", X_OK)) << "tmux is missing (apt-get install tmux)";
    g_socket_dir = new TempDir;
  }

  static void TearDownTestSuite() { stop_sessions(); }
};

// Double-clicked, each program shows its usage and waits; with an archive
// dropped onto it zorarc writes the list, and on a failure it waits too.
TEST_F(OwnConsoleTest, ThePromptWaitsForEnter) {
  const test_support::Expected japanese("UTF-8");
  struct Case {
    const char* label;
    std::string exe;
    std::vector<std::string> args;  // a path below the run's folder, named from there
    std::string body;               // after the header
    std::string status;
  };
  const Case cases[] = {
      {"zorarc double-clicked", ZORARC_WINDOWS_EXE, {}, japanese.usage(), "0"},
      {"zorarc-pack double-clicked", ZORARC_WINDOWS_PACK_EXE, {}, japanese.pack_usage(), "0"},
      {"an archive dropped onto zorarc",
       ZORARC_WINDOWS_EXE,
       {"GAME.ARC"},
       japanese.list_summary(1),
       "0"},
      {"a file dropped that is no archive",
       ZORARC_WINDOWS_EXE,
       {"NOTES.TXT"},
       japanese.not_arc(),
       "255"},
  };
  int session = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir.file("GAME.ARC"), packed_layout({{shift_jis("表.TXT"), "hyo"}}));
    write_file(dir.file("NOTES.TXT"), "notes");
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
      args.push_back(windows_path(dir.file(arg)));  // Explorer gives the whole path
    }
    const bool pack = c.exe == ZORARC_WINDOWS_PACK_EXE;
    const OwnConsoleRun run = run_in_own_console("own" + std::to_string(++session), "", dir.path(),
                                                 c.exe, args, japanese.press_enter());
    const std::string header = pack ? japanese.pack_header() : japanese.header();
    EXPECT_EQ(split_lines(header + c.body + japanese.press_enter()), run.screen)
        << joined(run.screen);
    EXPECT_TRUE(run.waited);
    EXPECT_EQ(c.status, run.status);
    const std::vector<std::string> files =
        c.args == std::vector<std::string>{"GAME.ARC"}
            ? std::vector<std::string>{"GAME.ARC", "GAME.lst", "NOTES.TXT"}
            : std::vector<std::string>{"GAME.ARC", "NOTES.TXT"};
    EXPECT_EQ(files, list_dir(dir.path()));
  }
}

// On English Windows the prompt is English, as every message is.
TEST_F(OwnConsoleTest, ThePromptIsEnglishOnEnglishWindows) {
  const test_support::Expected english("UTF-8", true);
  TempDir dir;
  const OwnConsoleRun run = run_in_own_console("own-english", "en_US.UTF-8", dir.path(),
                                               ZORARC_WINDOWS_EXE, {}, english.press_enter());
  EXPECT_EQ(split_lines(english.header() + english.usage() + english.press_enter()), run.screen)
      << joined(run.screen);
  EXPECT_TRUE(run.waited);
  EXPECT_EQ("0", run.status);
}

}  // namespace
