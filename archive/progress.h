// The progress figures shown while a member's bytes are copied: the lines a
// copy through one 1024-byte buffer would print, whatever blocks the bytes
// really move in. Each line is "(%2.0f%%)\r", the share of the member
// written before that step, and ends in a carriage return so that the next
// one overwrites it. A step that finishes the member shows no figure: the
// line "(100%)" closes a member copied whole instead.
#ifndef ZORARC_ARCHIVE_PROGRESS_H_
#define ZORARC_ARCHIVE_PROGRESS_H_

#include <cstddef>
#include <cstdint>

// Bytes per step.
constexpr std::int64_t kProgressStep = 1024;

// The figures of one member, gathered so that a large member costs one
// console write per block of lines rather than one per line.
struct ProgressMeter {
  std::int64_t size;       // the member's size
  std::int64_t next_step;  // offset of the first step whose figure is not shown yet
  std::size_t used;        // bytes of `lines` in use
  char lines[4096];
};

// Starts the figures of a member of `size` bytes (at least 0).
void progress_begin(ProgressMeter* meter, std::int64_t size);

// `done` bytes have been copied: shows the figure of every step that began
// before `done` and does not finish the member.
void progress_copied(ProgressMeter* meter, std::int64_t done);

// The member's data ended after `done` bytes, short of its size: shows the
// figure of every step that began before `done`, the short last one too.
void progress_ended_early(ProgressMeter* meter, std::int64_t done);

// Writing failed after `done` bytes reached the file: shows the figures of
// the steps that reached it whole, none for the step that failed.
void progress_write_failed(ProgressMeter* meter, std::int64_t done);

// The member is copied whole and its file complete: shows "(100%)" and a line
// end, which overwrites the last figure.
void progress_finished(ProgressMeter* meter);

#endif  // ZORARC_ARCHIVE_PROGRESS_H_
