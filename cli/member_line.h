// A member's line on the screen while it is extracted or packed: the text
// that names it, then the progress figures, then "(100%)" when it is done
// whole. The figures are the lines a copy through one 1024-byte buffer would
// print, whatever blocks the bytes really move in. Each is "(%2.0f%%)\r",
// the share of the member written before that step, and ends in a carriage
// return so that the next one overwrites it. A step that finishes the
// member shows no figure: "(100%)" closes a member copied whole instead.
//
// The archive layer tells how far a copy has got (its reports' progress
// events); this module alone turns that into what the screen shows.
#ifndef ZORARC_CLI_MEMBER_LINE_H_
#define ZORARC_CLI_MEMBER_LINE_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "archive/extract.h"
#include "archive/pack.h"
#include "platform/console.h"

// Bytes per step.
constexpr std::int64_t kProgressStep = 1024;

// The figures of one member, gathered so that a large member costs one
// console write per block of lines rather than one per line.
struct MemberLine {
  std::int64_t size;       // the member's size
  std::int64_t next_step;  // offset of the first step whose figure is not shown yet
  std::size_t used;        // bytes of `lines` in use
  char lines[4096];
};

// Prints the text that names the member (`text` of cli/messages.h with
// `args`) and starts its figures, of a member of no bytes until
// member_line_progress() says its size.
void member_line_start(MemberLine* line, const char* text, std::initializer_list<MessageArg> args);

// `done` of the member's `size` bytes (at least 0) have been copied: shows
// the figure of every step that began before `done` and does not finish
// the member.
void member_line_progress(MemberLine* line, std::int64_t done, std::int64_t size);

// The member's data ended after `done` bytes, short of its size: shows the
// figure of every step that began before `done`, the short last one too.
void member_line_ended_early(MemberLine* line, std::int64_t done);

// Writing failed after `done` bytes reached the file: shows the figures of
// the steps that reached it whole, none for the step that failed.
void member_line_write_failed(MemberLine* line, std::int64_t done);

// The member is copied whole and its file complete: shows "(100%)" and a
// line end, which overwrites the last figure.
void member_line_whole(MemberLine* line);

// The report that shows extraction on `line`: each member's kExtracting
// line, its figures and "(100%)", or what stopped it.
ExtractReport extract_screen_report(MemberLine* line);

// The report of a quiet extraction (-q): no member's line and no figures,
// only the line of each member that did not end whole (or was kept, -n).
ExtractReport extract_quiet_report();

// The part of a packing's report that shows its members on `line`: each
// one's kPacking line (by its input's path), its figures and "(100%)". The
// refusals are the driver's to fill in.
PackReport pack_screen_report(MemberLine* line);

// The same part of a quiet packing's report (-q): nothing of the members,
// neither their lines nor their figures.
PackReport pack_quiet_report();

#endif  // ZORARC_CLI_MEMBER_LINE_H_
