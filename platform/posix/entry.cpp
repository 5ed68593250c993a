// The entry of every program on POSIX: the command line as the system gives
// it. Linked into each program, not into the platform library, which has no
// program to call.
#include "platform/platform.h"

int main(int argc, char** argv) { return program_main(argc, argv); }
