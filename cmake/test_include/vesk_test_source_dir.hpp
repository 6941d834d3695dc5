#pragma once

// The source folder of the CMake list that declared this test executable,
// where a test's fixture files live. It comes from one small generated file
// per executable instead of a compile definition on every test object, so
// test objects compile alike in every checkout and the compiler cache can
// share them.
const char* vesk_test_source_dir();
