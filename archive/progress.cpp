// Progress figures.
#include "archive/progress.h"

#include "platform/console.h"

namespace {

void flush_lines(ProgressMeter* meter) {
  if (meter->used > 0) {
    console_write(meter->lines, meter->used);
    meter->used = 0;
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
void add_figure(ProgressMeter* meter, std::int64_t step) {
  if (sizeof meter->lines - meter->used < 8) {
    flush_lines(meter);
  }
  const int rounded = rounded_percent(step, meter->size);
  char* out = meter->lines + meter->used;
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
  meter->used += n;
}

// Shows the figures of the steps that begin before `end`, up to the one
// before `last` (exclusive), and writes them out.
void show_steps_before(ProgressMeter* meter, std::int64_t end, std::int64_t last) {
  while (meter->next_step < end && meter->next_step < last) {
    add_figure(meter, meter->next_step);
    meter->next_step += kProgressStep;
  }
  flush_lines(meter);
}

// The step that begins here finishes the member: it shows no figure.
std::int64_t finishing_step(const ProgressMeter& meter) { return meter.size - kProgressStep; }

}  // namespace

void progress_begin(ProgressMeter* meter, std::int64_t size) {
  meter->size = size;
  meter->next_step = 0;
  meter->used = 0;
}

void progress_copied(ProgressMeter* meter, std::int64_t done) {
  // Steps that begin at or after size - 1024 finish the member.
  show_steps_before(meter, done, finishing_step(*meter));
}

void progress_ended_early(ProgressMeter* meter, std::int64_t done) {
  show_steps_before(meter, done, done);
}

void progress_write_failed(ProgressMeter* meter, std::int64_t done) {
  // A step reached the file whole when it ends at or before `done`.
  show_steps_before(meter, done - kProgressStep + 1, finishing_step(*meter));
}

void progress_finished(ProgressMeter* meter) {
  // ASCII, as the figures are: the same bytes in every console encoding, and
  // the console makes the line end the system's.
  constexpr char kFinished[] = "(100%)\n";
  flush_lines(meter);
  console_write(kFinished, sizeof kFinished - 1);
}
