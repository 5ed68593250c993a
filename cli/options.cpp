// Reading options as getopt does, from a table.
#include "cli/options.h"

#include <cstring>

#include "cli/split_path.h"

namespace {

// An empty argument fails on its first character, so argument[1] is read only after a '-'.
bool is_option(const char* argument) { return argument[0] == '-' && argument[1] != '\0'; }

const OptionRule* find_short(char name, const OptionRule* rules, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // A rule with only a long name holds '\0' here and must match no letter.
    if (rules[i].short_name != '\0' && rules[i].short_name == name) {
      return &rules[i];
    }
  }
  return nullptr;
}

const OptionRule* find_long(const char* name, const OptionRule* rules, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // The null test keeps strcmp() off rules that have only a short name. The match is exact, so
    // "--replace=x" does not find "replace".
    if (rules[i].long_name != nullptr && std::strcmp(rules[i].long_name, name) == 0) {
      return &rules[i];
    }
  }
  return nullptr;
}

int next_long_option(OptionCursor* cursor, const OptionRule* rules, std::size_t count) {
  // The index moves on before the lookup, so an unknown long option is passed over too.
  const char* text = cursor->argv[cursor->index++];
  cursor->shown = text;
  const OptionRule* rule = find_long(text + 2, rules, count);
  return rule != nullptr ? rule->id : kOptionUnknown;
}

// The next option of a group of short ones ("-nq"), whose argument, if it
// takes one, is the rest of the group or else the next argument.
int next_short_option(OptionCursor* cursor, const OptionRule* rules, std::size_t count) {
  const char* text = cursor->argv[cursor->index];
  const std::size_t at = cursor->offset == 0 ? 1 : cursor->offset;
  const char name = text[at];
  const std::size_t rest = at + 1;
  cursor->short_shown[0] = '-';
  cursor->short_shown[1] = name;
  cursor->short_shown[2] = '\0';
  // This points into the cursor itself, so the next short option overwrites the text.
  cursor->shown = cursor->short_shown;
  const OptionRule* rule = find_short(name, rules, count);
  if (rule == nullptr || !rule->takes_argument) {
    // For "-nq" as two flags, the first call reads byte 1 and leaves offset 2 with the index
    // unmoved; the second reads byte 2, finds the NUL, resets the offset to 0 and moves the index
    // on.
    cursor->offset = text[rest] == '\0' ? 0 : rest;
    cursor->index += cursor->offset == 0 ? 1 : 0;
    return rule != nullptr ? rule->id : kOptionUnknown;
  }
  cursor->offset = 0;
  ++cursor->index;
  if (text[rest] != '\0') {
    cursor->argument = text + rest;
    return rule->id;
  }
  if (cursor->index == cursor->argc) {
    return kOptionMissingArgument;
  }
  // Taken even when it begins with '-': "-C -q" gives "-q" as the argument.
  cursor->argument = cursor->argv[cursor->index++];
  return rule->id;
}

}  // namespace

void start_options(int argc, char** argv, OptionCursor* cursor) {
  *cursor = OptionCursor{};
  cursor->argc = argc;
  cursor->argv = argv;
  cursor->index = 1;
  cursor->ended = argc > 1 && has_arc_extension(argv[1]);
}

int next_option(OptionCursor* cursor, const OptionRule* rules, std::size_t count) {
  cursor->argument = nullptr;
  if (cursor->offset != 0) {
    return next_short_option(cursor, rules, count);
  }
  // Once set, `ended` holds, so a "-x" after "--" stays a positional.
  if (cursor->ended || cursor->index >= cursor->argc || !is_option(cursor->argv[cursor->index])) {
    cursor->ended = true;
    return kOptionsEnd;
  }
  const char* text = cursor->argv[cursor->index];
  if (text[1] == '-') {
    if (text[2] == '\0') {
      ++cursor->index;  // "--" ends the options
      cursor->ended = true;
      return kOptionsEnd;
    }
    return next_long_option(cursor, rules, count);
  }
  return next_short_option(cursor, rules, count);
}
