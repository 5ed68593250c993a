// A member's screen line.
#include "cli/member_line.h"

#include "cli/messages.h"
#include "platform/console.h"

namespace {

void flush_lines(MemberLine* line) {
  if (line->used > 0) {
    console_write(line->lines, line->used);
    line->used = 0;
  }
}

// step * 100 / size rounded to the nearest whole number, ties to even, as
// printf rounds "%2.0f"; in integers, which round the same exact quotient
// that a double division would.
int rounded_percent(std::int64_t step, std::int64_t size) {
  const std::int64_t scaled = step * 100;
  std::int64_t quotient = scaled / size;
  const std::int64_t twice_remainder = 2 * (scaled % size);
  if (twice_remainder > size || (twice_remainder == size && quotient % 2 == 1)) {
    ++quotient;
  }
  return static_cast<int>(quotient);
}

// Appends the figure of the step that starts at `step`, formatted by hand:
// the share is below 100 before rounding.
void add_figure(MemberLine* line, std::int64_t step) {
  if (sizeof line->lines - line->used < 8) {
    flush_lines(line);
  }
  const int rounded = rounded_percent(step, line->size);
  char* out = line->lines + line->used;
  std::size_t n = 0;
  out[n++] = '(';
  if (rounded >= 100) {
    out[n++] = '1';
  }
  out[n++] = (rounded >= 10) ? static_cast<char>('0' + (rounded / 10) % 10) : ' ';
  out[n++] = static_cast<char>('0' + rounded % 10);
  out[n++] = '%';
  out[n++] = ')';
  out[n++] = '\r';
  line->used += n;
}

// Shows the figures of the steps that begin before `end`, up to the one
// before `last` (exclusive), and writes them out.
void show_steps_before(MemberLine* line, std::int64_t end, std::int64_t last) {
  while (line->next_step < end && line->next_step < last) {
    add_figure(line, line->next_step);
    line->next_step += kProgressStep;
  }
  flush_lines(line);
}

// The step that begins here finishes the member: it shows no figure.
std::int64_t finishing_step(const MemberLine& line) { return line.size - kProgressStep; }

void show_progress(void* line, std::int64_t done, std::int64_t size) {
  member_line_progress(static_cast<MemberLine*>(line), done, size);
}

void show_extracting(void* line, const ArchiveEntry& entry, int number, int count) {
  member_line_start(static_cast<MemberLine*>(line), kExtracting,
                    {member_name(entry.name), number, count});
}

// The line of a member that did not end whole, if any: what stopped or
// skipped it.
void print_member_problem(MemberOutcome outcome, const ArchiveEntry& entry) {
  const MessageArg name = member_name(entry.name);
  switch (outcome) {
    case MemberOutcome::kComplete:
      break;
    case MemberOutcome::kDataEndsEarly:
      console_print(kDataEndsEarly, {name});
      break;
    case MemberOutcome::kUnsafeName:
      console_print(kUnsafeName, {name});
      break;
    case MemberOutcome::kNamesNoFile:
      console_print(kNamesNoFile, {name});
      break;
    case MemberOutcome::kArchiveItself:
      console_print(kArchiveItself, {name});
      break;
    case MemberOutcome::kCannotCreate:
      console_print(kCannotCreate, {name});
      break;
    case MemberOutcome::kCannotWrite:
      console_print(kCannotWrite, {name});
      break;
    case MemberOutcome::kKeptExisting:
      console_print(kKeptExisting, {name});
      break;
  }
}

void show_extracted(void* context, MemberOutcome outcome, const ArchiveEntry& entry,
                    std::int64_t written) {
  auto* line = static_cast<MemberLine*>(context);
  if (outcome == MemberOutcome::kComplete) {
    member_line_whole(line);
  } else if (outcome == MemberOutcome::kDataEndsEarly) {
    member_line_ended_early(line, written);
  } else if (outcome == MemberOutcome::kCannotWrite) {
    member_line_write_failed(line, written);
  }
  print_member_problem(outcome, entry);
}

void show_nothing_started(void* /*context*/, const ArchiveEntry& /*entry*/, int /*number*/,
                          int /*count*/) {}

void show_no_progress(void* /*context*/, std::int64_t /*done*/, std::int64_t /*size*/) {}

void show_problem_only(void* /*context*/, MemberOutcome outcome, const ArchiveEntry& entry,
                       std::int64_t /*written*/) {
  print_member_problem(outcome, entry);
}

// An input is shown by its path, as the user typed it or as it was opened
// for a name of a list.
void show_packing(void* line, const PackMember& member, int number, int count) {
  member_line_start(static_cast<MemberLine*>(line), kPacking,
                    {pack_input(member.path), number, count});
}

void show_packed(void* line, const PackMember& /*member*/) {
  member_line_whole(static_cast<MemberLine*>(line));
}

void show_no_start(void* /*context*/, const PackMember& /*member*/, int /*number*/, int /*count*/) {
}

void show_no_end(void* /*context*/, const PackMember& /*member*/) {}

}  // namespace

void member_line_start(MemberLine* line, const char* text, std::initializer_list<MessageArg> args) {
  console_print(text, args);
  line->size = 0;
  line->next_step = 0;
  line->used = 0;
}

void member_line_progress(MemberLine* line, std::int64_t done, std::int64_t size) {
  line->size = size;
  // Steps that begin at or after size - 1024 finish the member.
  show_steps_before(line, done, finishing_step(*line));
}

void member_line_ended_early(MemberLine* line, std::int64_t done) {
  show_steps_before(line, done, done);
}

void member_line_write_failed(MemberLine* line, std::int64_t done) {
  // A step reached the file whole when it ends at or before `done`.
  show_steps_before(line, done - kProgressStep + 1, finishing_step(*line));
}

void member_line_whole(MemberLine* line) {
  // ASCII, as the figures are: the same bytes in every console encoding, and
  // the console makes the line end the system's.
  constexpr char kFinished[] = "(100%)\n";
  flush_lines(line);
  console_write(kFinished, sizeof kFinished - 1);
}

ExtractReport extract_screen_report(MemberLine* line) {
  *line = MemberLine{};
  return {line, show_extracting, show_progress, show_extracted};
}

ExtractReport extract_quiet_report() {
  return {nullptr, show_nothing_started, show_no_progress, show_problem_only};
}

PackReport pack_screen_report(MemberLine* line) {
  *line = MemberLine{};
  return {line, show_packing, show_progress, show_packed, nullptr, nullptr};
}

PackReport pack_quiet_report() {
  return {nullptr, show_no_start, show_no_progress, show_no_end, nullptr, nullptr};
}
