// Input folders on Windows: not walked yet, so that a folder stays refused
// as no regular file, and the inputs named from the current folder.
#include "platform/input_folders.h"

int set_input_root(const char* /*path*/) { return kRootMissing; }

bool is_input_folder(const char* /*path*/) { return false; }

int walk_input_folder(const char* /*path*/, std::size_t /*most_bytes*/, FolderVisit /*visit*/,
                      void* /*context*/) {
  return kWalkCannotOpen;
}
