// zorarc-pack's command line read into the inputs of a packing, and what
// it prints of a packing's refusals.
#ifndef ZORARC_CLI_PACK_COMMAND_H_
#define ZORARC_CLI_PACK_COMMAND_H_

#include "archive/pack.h"
#include "archive/pack_inputs.h"

struct PackList;    // cli/list_file.h
struct PackFolder;  // cli/pack_folders.h

// The lists and folders the arguments name, one slot of each per argument
// (empty for a file), whose names the inputs point into; released when it
// goes.
struct PackLists {
  PackLists() = default;
  PackLists(const PackLists&) = delete;
  PackLists& operator=(const PackLists&) = delete;
  ~PackLists();

  PackList* lists = nullptr;
  PackFolder* folders = nullptr;
  int count = 0;
};

// Reads the arguments after the archive's name into `inputs`, in order: an
// argument that begins with '@' is a list ("@-": standard input), whose
// names are added in the order of their numbers, as the bytes to store
// where the list holds those (add_input_by_name()) and else as text
// (add_input_by_path()); a folder gives the files below it
// (find_folder_files(), which leaves out the archive at `archive_path`);
// any other argument is a path as typed. The lists and folders are kept in
// `lists`. Every list is read, every folder walked, and every file argument
// checked not to be a list whose '@' was forgotten, before any input is
// added. Returns false after printing why the arguments cannot be packed.
bool read_pack_arguments(const char* archive_path, char* const* arguments, int argument_count,
                         PackLists* lists, PackInputs* inputs);

// Prints the message for a packing refused with `problem`: `subject` is an
// input's path, or the archive's (as PackReport's `refused` gives it).
void print_pack_refusal(PackProblem problem, const char* subject);

#endif  // ZORARC_CLI_PACK_COMMAND_H_
