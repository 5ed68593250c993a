// The helpers that the test suites use most, by their bare names: one
// include in place of a list of using-declarations at the top of each
// suite. A suite's own definition of a name, in its anonymous namespace,
// hides the one here. The end-to-end helpers are POSIX only, and so are
// their names.
#ifndef ZORARC_TESTS_SUPPORT_PRELUDE_H_
#define ZORARC_TESTS_SUPPORT_PRELUDE_H_

#include "tests/support/layout.h"
#include "tests/support/test_data.h"
#include "tests/support/test_support.h"
#ifndef _WIN32
#include "tests/support/end_to_end.h"
#endif

// Files, members and archives (every system).
using test_support::file_exists;
using test_support::list_dir;
using test_support::make_dir;
using test_support::Member;
using test_support::member_bytes;
using test_support::packed_layout;
using test_support::pattern;
using test_support::read_file;
using test_support::sorted;
using test_support::TempDir;
using test_support::write_file;

#ifndef _WIN32
// The sandbox and what a run leaves in it.
using test_support::dir_node;
using test_support::file_node;
using test_support::kNobody;
using test_support::kNogroup;
using test_support::link_node;
using test_support::make_link;
using test_support::make_tree;
using test_support::Ownership;
using test_support::ownership_of;
using test_support::pipe_node;
using test_support::running_as_root;
using test_support::Sandbox;
using test_support::Tree;
using test_support::tree_of;

// The runs and what they print.
using test_support::crlf;
using test_support::encoding_name;
using test_support::Expected;
using test_support::FailedCall;
using test_support::kDone;
using test_support::kExitFailed;
using test_support::Openat2Mode;
using test_support::RunnerTest;
using test_support::RunningProgram;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::System;
#endif

#endif  // ZORARC_TESTS_SUPPORT_PRELUDE_H_
