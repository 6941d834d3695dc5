#pragma once

// Every test process marks itself (VESK_UNDER_TEST, set before its first
// test and inherited by the programs it starts). Code that would change the
// machine itself checks the mark, so a test that reaches such a program
// ends at once instead of changing the machine of whoever runs the tests.

#include <string_view>

namespace vesk {

// Whether this process runs under a test.
bool under_test();

// Under a test, ends the process, naming `what`, unless `program` resolves
// to a file in the system's temporary folder, where the tests keep their
// stand-ins; does nothing otherwise.
void refuse_real_program_under_test(std::string_view program, std::string_view what);

} // namespace vesk
