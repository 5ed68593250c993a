// The inputs of one packing, as the front end names them, and the members
// they make: each one's path to read and the name to store, its name
// checked and stored once.
//
// Who owns what: PackInputs owns its members, the paths it makes for the
// names a list gives as stored bytes, and the stored names it converts. The
// texts it is given (typed paths, a list's names) stay the caller's, and
// must outlive it. It frees what it owns when it goes.
#ifndef ZORARC_ARCHIVE_PACK_INPUTS_H_
#define ZORARC_ARCHIVE_PACK_INPUTS_H_

#include <cstddef>
#include <cstdint>

#include "archive/pack.h"
#include "archive/pack_names.h"

// Blocks of bytes that stay where they are once given out, freed together.
struct TextBlocks {
  struct Block;
  Block* last = nullptr;  // the block given from; each links the one before it
  std::size_t used = 0;   // bytes of `last` given out
};

struct PackInputs {
  PackInputs() = default;
  PackInputs(const PackInputs&) = delete;
  PackInputs& operator=(const PackInputs&) = delete;
  ~PackInputs();

  PackMember* members = nullptr;  // `count` of them, in entry order
  // For each member: its name is the bytes to store as they are, rather
  // than a path whose code page 932 form is stored.
  bool* stored_bytes = nullptr;
  int count = 0;
  int capacity = 0;  // members and flags allocated
  // Every name is storable and stored (store_pack_names()).
  bool names_stored = false;
  // With `names_stored`: what find_same_names() finds of the stored names,
  // found as they were stored, or kArchiveNoMemory there when their keys
  // could not be held.
  SameNames same_names;
  TextBlocks texts;  // the paths and stored names made here
};

// Results of the functions below.
constexpr int kInputsDone = 0;
constexpr int kInputsTooMany = -1;  // more than kMaxEntries inputs
constexpr int kInputsRefused = -2;  // a name cannot be stored
// And kArchiveNoMemory (archive/results.h), with `inputs` as it was.

// Makes room for `count` inputs in all, so that adding them allocates none.
// Returns kInputsDone, kInputsTooMany or kArchiveNoMemory.
int reserve_pack_inputs(PackInputs* inputs, int count);

// Adds an input read from `path` (as typed, or a list's name as text) and
// stored under its code page 932 form (make_stored_name()), which
// store_pack_names() makes. Returns kInputsDone, kInputsTooMany or
// kArchiveNoMemory.
int add_input_by_path(PackInputs* inputs, const char* path);

// Adds an input that a list of local names gives as `name`, stored under
// its code page 932 form as a typed one is, and read from the file that
// extraction makes of that name (local_name_lands_elsewhere()): a
// backslash in it separates as '/' does. Returns kInputsDone,
// kInputsTooMany or kArchiveNoMemory.
int add_input_by_local_name(PackInputs* inputs, const char* name);

// Adds an input stored under the bytes `name` as they are, read from
// `path`; a null `path` reads it from the file that extraction makes of
// that name (listed_input_path()), as a list that holds stored names asks.
// Returns kInputsDone, kInputsTooMany or kArchiveNoMemory.
int add_input_by_name(PackInputs* inputs, const char* name, const char* path);

// Adds an input that a folder's walk found: stored under the bytes `name`
// as they are (its stored form, made already), read from `path`, which
// must then name the file `found` (PackMember::found). Returns
// kInputsDone, kInputsTooMany or kArchiveNoMemory.
int add_found_input(PackInputs* inputs, const char* name, const char* path,
                    const FileIdentity* found);

// Checks every input's name, in order, and stores it: the bytes given to
// store must be packable (is_packable_name()); a path is stored under the
// form make_stored_name() gives, which is the path itself where it needs no
// change (no copy then), so that 65,535 names take no memory twice. The
// same-name check is made in the same pass, each key from the member path
// its name was judged by, and kept as `same_names`. Returns kInputsDone,
// with `names_stored` set; kInputsRefused with `*failed` the first input
// whose name breaks a rule and `*why` the rule; or kArchiveNoMemory.
int store_pack_names(PackInputs* inputs, PackProblem* why, int* failed);

#endif  // ZORARC_ARCHIVE_PACK_INPUTS_H_
