// The inputs of one packing.
#include "archive/pack_inputs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "archive/pack_names.h"
#include "archive/results.h"
#include "platform/input_files.h"
#include "platform/member_path.h"

struct TextBlocks::Block {
  Block* previous;
  std::size_t capacity;  // bytes after the header
};

namespace {

// A block holds many short texts: the paths a list's stored names open are
// a few times the names' 12 bytes.
constexpr std::size_t kTextBlockBytes = std::size_t{64} << 10;

char* block_bytes(TextBlocks::Block* block) { return reinterpret_cast<char*>(block + 1); }

// `length` bytes that stay where they are until the blocks are freed, or
// null when memory is short.
char* take_text(TextBlocks* texts, std::size_t length) {
  if (texts->last == nullptr || texts->last->capacity - texts->used < length) {
    const std::size_t capacity = std::max(kTextBlockBytes, length);
    void* memory = std::malloc(sizeof(TextBlocks::Block) + capacity);
    if (memory == nullptr) {
      return nullptr;
    }
    texts->last = new (memory) TextBlocks::Block{texts->last, capacity};
    texts->used = 0;
  }
  char* text = block_bytes(texts->last) + texts->used;
  texts->used += length;
  return text;
}

void free_texts(TextBlocks* texts) {
  while (texts->last != nullptr) {
    TextBlocks::Block* previous = texts->last->previous;
    std::free(texts->last);
    texts->last = previous;
  }
  texts->used = 0;
}

// Room for one more input, growing by half again.
int make_room(PackInputs* inputs) {
  if (inputs->count < inputs->capacity) {
    return kInputsDone;
  }
  if (inputs->count >= kMaxEntries) {
    return kInputsTooMany;
  }
  const int grown = std::min(kMaxEntries, std::max(16, inputs->capacity + inputs->capacity / 2));
  return reserve_pack_inputs(inputs, grown);
}

int add_input(PackInputs* inputs, const char* path, const char* name, bool stored_bytes) {
  const int room = make_room(inputs);
  if (room != kInputsDone) {
    return room;
  }
  inputs->members[inputs->count] = {path, name};
  inputs->stored_bytes[inputs->count] = stored_bytes;
  ++inputs->count;
  inputs->names_stored = false;
  return kInputsDone;
}

// Stores the name of `member`, as typed or listed, under its code page 932
// form (make_stored_name()), which is the name itself where it needs no
// change, and gives the member path it was judged by in `path`. Returns
// kInputsDone, kInputsRefused with `*why`, or kArchiveNoMemory.
int store_typed_name(PackInputs* inputs, PackMember* member, MemberPath* path, PackProblem* why) {
  // The path it is read from may differ from the name.
  char stored[kEntryNameBytes + 1];
  if (!judge_stored_name(member->name, stored, path, why)) {
    return kInputsRefused;
  }
  if (std::strcmp(stored, member->name) != 0) {
    const std::size_t length = std::strlen(stored) + 1;
    char* copy = take_text(&inputs->texts, length);
    if (copy == nullptr) {
      return kArchiveNoMemory;
    }
    std::memcpy(copy, stored, length);
    member->name = copy;
  }
  return kInputsDone;
}

}  // namespace

PackInputs::~PackInputs() {
  std::free(members);
  std::free(stored_bytes);
  free_texts(&texts);
}

int reserve_pack_inputs(PackInputs* inputs, int count) {
  if (count > kMaxEntries) {
    return kInputsTooMany;
  }
  if (count <= inputs->capacity) {
    return kInputsDone;
  }
  const auto slots = static_cast<std::size_t>(count);
  auto* members =
      static_cast<PackMember*>(std::realloc(inputs->members, slots * sizeof(PackMember)));
  if (members == nullptr) {
    return kArchiveNoMemory;
  }
  inputs->members = members;
  auto* flags = static_cast<bool*>(std::realloc(inputs->stored_bytes, slots * sizeof(bool)));
  if (flags == nullptr) {
    return kArchiveNoMemory;
  }
  inputs->stored_bytes = flags;
  inputs->capacity = count;
  return kInputsDone;
}

int add_input_by_path(PackInputs* inputs, const char* path) {
  return add_input(inputs, path, path, false);
}

int add_input_by_local_name(PackInputs* inputs, const char* name) {
  char landing[kMaxLocalNameBytes];
  if (!local_name_lands_elsewhere(name, landing)) {
    return add_input(inputs, name, name, false);
  }
  const std::size_t length = std::strlen(landing) + 1;
  char* path = take_text(&inputs->texts, length);
  if (path == nullptr) {
    return kArchiveNoMemory;
  }
  std::memcpy(path, landing, length);
  return add_input(inputs, path, name, false);
}

int add_input_by_name(PackInputs* inputs, const char* name, const char* path) {
  if (path == nullptr) {
    char* listed = take_text(&inputs->texts, listed_path_capacity(std::strlen(name)));
    if (listed == nullptr) {
      return kArchiveNoMemory;
    }
    listed_input_path(name, listed);
    path = listed;
  }
  return add_input(inputs, path, name, true);
}

int add_found_input(PackInputs* inputs, const char* name, const char* path,
                    const FileIdentity* found) {
  const int added = add_input(inputs, path, name, true);
  if (added == kInputsDone) {
    inputs->members[inputs->count - 1].found = found;
  }
  return added;
}

int store_pack_names(PackInputs* inputs, PackProblem* why, int* failed) {
  // The keys are held only for this pass: the packing that follows keeps
  // the one finding.
  NameKeys keys;
  const bool check_names = inputs->count >= 2;
  bool keys_held = !check_names || reserve_name_keys(&keys, inputs->count);
  for (int i = 0; i < inputs->count; ++i) {
    PackMember& member = inputs->members[i];
    *failed = i;
    MemberPath path;
    if (inputs->stored_bytes[i]) {
      if (!judge_packable_name(member.name, &path, why)) {
        return kInputsRefused;
      }
    } else {
      const int stored = store_typed_name(inputs, &member, &path, why);
      if (stored != kInputsDone) {
        return stored;
      }
    }
    keys_held = keys_held && (!check_names || add_name_key(&keys, path));
  }
  if (!keys_held) {
    inputs->same_names = {kArchiveNoMemory, 0, 0};
  } else {
    inputs->same_names = check_names ? find_same_keys(keys) : SameNames{};
  }
  inputs->names_stored = true;
  return kInputsDone;
}
