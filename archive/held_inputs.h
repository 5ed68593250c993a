// The first pass of a packing: each input checked (its type, size,
// identity and times) and, while the run's budget of open descriptors
// allows, held open from its check to its copy, which then reads what was
// checked.
#ifndef ZORARC_ARCHIVE_HELD_INPUTS_H_
#define ZORARC_ARCHIVE_HELD_INPUTS_H_

#include <cstdint>

#include "archive/pack.h"
#include "platform/files.h"
#include "platform/input_files.h"

// What the first pass learns of a member. An input the run may keep open
// is opened and stays open for the second pass, which then reads what was
// checked; any other is only looked up (an open and a close more would
// double the cost of a tiny member), and the second pass opens it and holds
// it to the identity the first pass saw. Either way its size and times are
// compared again after its last byte. 40 bytes, for each of up to 65,535
// members: the identity of a held input is its descriptor's.
struct CheckedInput {
  InputTimes times;
  std::int32_t size;
  bool held;
  union {
    InputFile file;         // when held
    FileIdentity identity;  // when not
  };
};

// The checked inputs of one packing, in member order; the inputs still
// held are closed, and the records freed, when it goes.
struct CheckedInputs {
  CheckedInputs() = default;
  CheckedInputs(const CheckedInputs&) = delete;
  CheckedInputs& operator=(const CheckedInputs&) = delete;
  ~CheckedInputs();

  CheckedInput* inputs = nullptr;
  int count = 0;  // the inputs checked, each holding what its record says
};

// Whether `now` is the input as the first pass found it, by its size and
// times; the identity is the caller's to compare where it can differ.
bool as_checked(const CheckedInput& checked, const InputState& now);

// Checks the input of every member in order, each against the archive
// being written (`archive_path`) and the 2 GiB the format can address, into
// `checked`. Returns true when all can be packed; false after one `refused`
// report (kCannotOpen, kNotRegular, kIsArchive, kTooLarge; kChanged for a
// file that is not the one its walk found; kNoMemory with the archive's
// path), with the inputs checked before it in `checked`.
// REQUIRES: `checked` is empty, 0 <= count <= kMaxEntries.
bool check_inputs(const PackMember* members, int count, const char* archive_path,
                  CheckedInputs* checked, const PackReport& report);

#endif  // ZORARC_ARCHIVE_HELD_INPUTS_H_
