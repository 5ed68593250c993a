// The entry of every program on Linux: the command line as the system gives
// it. Linked into each program, not into the platform library, which has no
// program to call.
#include "platform/console.h"

int main(int argc, char** argv) { return program_main(argc, argv); }
