// The native runners and the suites over runners.
#include "tests/support/runners.h"

#include "tests/support/locales.h"

namespace test_support {

namespace {

RunResult run_native(Program program, const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options) {
  return program == Program::kPack ? run_pack(args, cwd, options) : run_zorarc(args, cwd, options);
}

// The system is looked at before the locale because a Wine runner's `locale` is "", which names no
// console encoding to choose texts by.
Expected texts_of(const Runner& runner) {
  return runner.system == System::kWindows ? Expected::windows_stream()
                                           : Expected::for_locale(runner.locale);
}

}  // namespace

void PrintTo(const Runner& runner, std::ostream* out) { *out << runner.label; }

const std::vector<Runner>& native_runners() {
  static const std::vector<Runner> runners = [] {
    std::vector<Runner> made;
    for (const std::string& locale : console_locales()) {
      const std::string label = locale_label(locale);
      // `Runner::label` is a bare pointer, so it must point at a literal: `label` here is
      // destroyed at the end of each pass.
      const char* name = label == "English" ? "English" : label == "Utf8" ? "Utf8" : "ShiftJis";
      made.push_back({name, System::kLinux, locale, run_native});
    }
    return made;
  }();
  return runners;
}

// `says` is const, so it is set here; googletest sets the parameter before it constructs the
// fixture.
RunnerTest::RunnerTest() : says(texts_of(GetParam())) {}

}  // namespace test_support
