// The translation unit that builds the tests' precompiled header; the
// header itself is listed in cmake/VeskModule.cmake.
