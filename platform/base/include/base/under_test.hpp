#pragma once

// Every test process marks itself (VESK_UNDER_TEST, set before its first
// test and inherited by the programs it starts). Code that would change the
// machine itself checks the mark, so a test that reaches such a program
// ends at once instead of changing the machine of whoever runs the tests.

#include <string_view>

namespace vesk {

// Where a test names, separated by colons, the host programs it lets the
// product run because its fixture started the real peer they talk to
// (a PipeWire daemon for wpctl, a CUPS server for lpstat).
inline constexpr const char* test_host_programs_variable = "VESK_TEST_HOST_PROGRAMS";

// The build tree, whose programs (the simulated machine's stand-ins) a test
// may run; set for every test process.
inline constexpr const char* test_build_tree_variable = "VESK_TEST_BUILD_TREE";

// Whether this process runs under a test.
bool under_test();

// Under a test, ends the process, naming `what`, unless `program` resolves
// to a file in the system's temporary folder, where the tests keep their
// stand-ins; does nothing otherwise.
void refuse_real_program_under_test(std::string_view program, std::string_view what);

// Under a test, ends the process before `executable`, the file found for
// `program`, runs, unless it resolves (links followed) inside the system's
// temporary folder or the build tree, or the test named `program` in
// VESK_TEST_HOST_PROGRAMS; does nothing otherwise.
void refuse_host_program_under_test(std::string_view program, std::string_view executable);

} // namespace vesk
