// The first pass of a packing.
#include "archive/held_inputs.h"

#include <cstdlib>

#include "archive/rules.h"

namespace {

// Closes the last held inputs before `end`, up to `most` of them, which the
// second pass then opens again and holds to the identity they had.
void give_back_held(CheckedInput* checked, int end, int most) {
  for (int i = end - 1; i >= 0 && most > 0; --i) {
    if (!checked[i].held) {
      continue;
    }
    InputFile file = checked[i].file;
    InputState state{};
    if (!read_input_state(&file, &state)) {
      continue;  // kept: the second pass reads what it holds
    }
    close_input_file(&file);
    checked[i].held = false;
    checked[i].identity = state.identity;  // the size and times stay as checked
    --most;
  }
}

// Opens the input to hold it, or only looks it up; `hold` is cleared when
// the run can hold no more files open than it does.
int open_or_inspect(const char* path, bool* hold, InputFile* in, InputState* state) {
  if (*hold) {
    const int opened = open_input_file(path, in, state);
    if (opened != kInputNoDescriptor) {
      return opened;
    }
    *hold = false;
  }
  return inspect_input_file(path, state);
}

// Checks one member, holding it open when `*hold` is set (and stays set).
// Returns false after reporting why it cannot be packed.
bool check_member(const PackMember& member, const FileIdentity* archive, bool* hold,
                  ArchivePlan* plan, CheckedInput* checked, const PackReport& report) {
  InputFile in{};
  InputState state{};
  const int opened = open_or_inspect(member.path, hold, &in, &state);
  if (opened != kInputOpened) {
    report.refused(report.context,
                   opened == kInputNotRegular ? PackProblem::kNotRegular : PackProblem::kCannotOpen,
                   member.path);
    return false;
  }
  PackProblem problem = PackProblem::kTooLarge;
  bool ok = true;
  if (archive != nullptr && same_file(state.identity, *archive)) {
    problem = PackProblem::kIsArchive;
    ok = false;
  } else if (member.found != nullptr && !same_file(state.identity, *member.found)) {
    // Not the file the walk found: a folder on its path was replaced since.
    problem = PackProblem::kChanged;
    ok = false;
  } else if (std::int32_t offset = 0; !place_member(plan, state.size, &offset)) {
    ok = false;  // offsets are signed 32-bit: the archive must stay below 2 GiB
  }
  if (!ok && *hold) {
    close_input_file(&in);
  }
  if (!ok) {
    report.refused(report.context, problem, member.path);
    return false;
  }
  checked->times = state.times;
  checked->size = static_cast<std::int32_t>(state.size);
  checked->held = *hold;
  if (*hold) {
    checked->file = in;
  } else {
    checked->identity = state.identity;
  }
  return true;
}

// Closes the inputs of `checked` that are still held open.
void close_held_inputs(CheckedInput* checked, int count) {
  for (int i = 0; i < count; ++i) {
    if (checked[i].held) {
      close_input_file(&checked[i].file);
      checked[i].held = false;
    }
  }
}

}  // namespace

CheckedInputs::~CheckedInputs() {
  if (inputs != nullptr) {
    close_held_inputs(inputs, count);
  }
  std::free(inputs);
}

bool as_checked(const CheckedInput& checked, const InputState& now) {
  return now.size == checked.size && same_times(now.times, checked.times);
}

bool check_inputs(const PackMember* members, int count, const char* archive_path,
                  CheckedInputs* checked, const PackReport& report) {
  checked->inputs = static_cast<CheckedInput*>(
      std::malloc(static_cast<std::size_t>(count > 0 ? count : 1) * sizeof(CheckedInput)));
  if (checked->inputs == nullptr) {
    report.refused(report.context, PackProblem::kNoMemory, archive_path);
    return false;
  }
  FileIdentity identity{};
  const FileIdentity* archive = path_identity(archive_path, &identity) ? &identity : nullptr;
  // Each input held open from its check to its copy costs one open instead
  // of two, which is most of the time a run of tiny members takes.
  const int most_held = reserve_open_inputs(count);
  ArchivePlan plan = begin_archive_plan(count);
  bool hold = most_held > 0;
  for (int i = 0; i < count; ++i) {
    const bool holding = hold && i < most_held;
    hold = holding;
    if (!check_member(members[i], archive, &hold, &plan, &checked->inputs[i], report)) {
      return false;  // the member that failed holds nothing
    }
    checked->count = i + 1;
    if (holding && !hold) {
      give_back_held(checked->inputs, i, kInputsGivenBack);
    }
  }
  return true;
}
