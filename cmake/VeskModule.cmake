# vesk_module(NAME SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# Builds the static library vesk_<NAME> from a platform or application folder
# laid out as include/, src/, tests/.
function(vesk_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(vesk_${name} STATIC ${ARG_SOURCES})
  target_include_directories(vesk_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(vesk_${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# vesk_module_tests(NAME [RUN_SERIAL] SOURCES ... [DEPS ...])
# One GoogleTest executable per module, registered with CTest. Tests are
# listed when CTest runs, not at build time, so a build never runs them.
# A parameterised suite gives its cases names (INSTANTIATE_TEST_SUITE_P's
# name generator); without one they are numbered.
function(vesk_module_tests name)
  if(NOT VESK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "RUN_SERIAL" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_tests ${ARG_SOURCES})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  vesk_test_precompiled_headers(${name}_tests)
  vesk_test_source_dir(${name}_tests)
  vesk_test_private_home(${name}_tests)
  vesk_test_exit_after_run(${name}_tests)
  vesk_test_input_misses(${name}_tests)
  vesk_test_launch_guard(${name}_tests)
  # Parameterised cases are named by their suite's name generator, never by
  # the printed parameter, so CTest names stay the same from run to run.
  set(serial FALSE)
  if(ARG_RUN_SERIAL)
    set(serial TRUE)
  endif()
  # Each case carries its executable's name as a label, so
  # `ctest -L settings_pane_bluetooth_tests` runs one executable's cases.
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "VESK_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}" RUN_SERIAL ${serial}
               LABELS ${name}_tests)
endfunction()

# vesk_test_source_dir(TARGET)
# Gives a test executable vesk_test_source_dir() (vesk_test_source_dir.hpp):
# the folder of the CMake list that declared it. The absolute path sits in
# one generated file, not in a definition on every object, so the compiler
# cache shares test objects between checkouts (a fresh clone, CI).
function(vesk_test_source_dir target)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_source_dir.cpp)
  file(CONFIGURE OUTPUT ${generated}
    CONTENT "const char* vesk_test_source_dir() { return \"${CMAKE_CURRENT_SOURCE_DIR}\"; }\n")
  target_sources(${target} PRIVATE ${generated})
  # Alone: it carries this checkout's path, and the batch around it could
  # then not be shared by the compiler cache between checkouts.
  set_source_files_properties(${generated} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/test_include)
endfunction()

# vesk_test_helper(NAME [GTEST] SOURCES ...)
# The test helpers below are compiled once, each into an object library
# vesk_test_<NAME>, and their objects linked into every test program that
# takes them. Not a static archive: the linker would leave out an object
# that only holds a static initialiser or a hook the product finds by a
# weak reference, and the helper would silently be missing. GTEST: the
# helper reports through GoogleTest.
function(vesk_test_helper name)
  if(TARGET vesk_test_${name})
    return()
  endif()
  cmake_parse_arguments(ARG "GTEST" "" "SOURCES" ${ARGN})
  add_library(vesk_test_${name} OBJECT ${ARG_SOURCES})
  # Each alone: two helpers' anonymous namespaces must not meet in a batch.
  set_source_files_properties(${ARG_SOURCES} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_compile_options(vesk_test_${name} PRIVATE -pthread)
  if(ARG_GTEST)
    target_link_libraries(vesk_test_${name} PRIVATE GTest::gtest)
  endif()
endfunction()

# vesk_test_private_home(TARGET)
# Points HOME and the XDG base directories of every process of a test
# executable at a fresh folder of its own (cmake/test_private_home.cpp), so
# no test reads or writes the home of whoever runs it.
# Every peer the test starts ends with the test process, however it ends
# (cmake/test_peer_lifetime.cpp, base/testing/peer_lifetime.hpp).
function(vesk_test_private_home target)
  vesk_test_helper(private_home
    SOURCES ${PROJECT_SOURCE_DIR}/cmake/test_private_home.cpp ${PROJECT_SOURCE_DIR}/cmake/test_peer_lifetime.cpp)
  target_link_libraries(${target} PRIVATE vesk_test_private_home)
  # The system back end, a module the program loads, finds the hooks here.
  target_link_options(${target} PRIVATE
    -Wl,--export-dynamic-symbol=vesk_test_peer_started -Wl,--export-dynamic-symbol=vesk_test_peer_ended)
endfunction()

# vesk_test_launch_guard(TARGET)
# Keeps the product a GoogleTest executable tests off the host's programs
# (cmake/test_launch_guard.cpp): a program that is no stand-in is refused and
# fails the running test, naming it. Only test executables carry the hook;
# the product reads no variable for it.
function(vesk_test_launch_guard target)
  if(NOT TARGET vesk_test_launch_guard)
    vesk_test_helper(launch_guard GTEST SOURCES ${PROJECT_SOURCE_DIR}/cmake/test_launch_guard.cpp)
    target_compile_definitions(vesk_test_launch_guard PRIVATE "VESK_TEST_BUILD_TREE=\"${PROJECT_BINARY_DIR}\"")
    target_include_directories(vesk_test_launch_guard PRIVATE ${PROJECT_SOURCE_DIR}/platform/base/include)
  endif()
  target_link_libraries(${target} PRIVATE vesk_test_launch_guard)
  target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=vesk_test_launch_refused)
endfunction()

# vesk_test_exit_after_run(TARGET)
# Ends a GoogleTest executable right after its report
# (cmake/test_exit_after_run.cpp), before static objects are torn down under
# workers that are still detached on a call. Needs vesk_test_private_home.
function(vesk_test_exit_after_run target)
  vesk_test_helper(exit_after_run GTEST SOURCES ${PROJECT_SOURCE_DIR}/cmake/test_exit_after_run.cpp)
  target_link_libraries(${target} PRIVATE vesk_test_exit_after_run)
endfunction()

# vesk_test_input_misses(TARGET)
# Makes a click, a key or a wheel turn of the toolkit's test harness that
# reaches no widget a failure of the running GoogleTest case
# (cmake/test_input_misses.cpp) rather than a panic of the whole program.
function(vesk_test_input_misses target)
  vesk_test_helper(input_misses GTEST SOURCES ${PROJECT_SOURCE_DIR}/cmake/test_input_misses.cpp)
  target_link_libraries(${target} PRIVATE vesk_test_input_misses)
endfunction()

# vesk_test_precompiled_headers(TARGET)
# Gives a test executable the one precompiled header of all tests (the
# standard library, GoogleTest, GoogleMock). It is compiled once, by the
# small library vesk_test_pch, and reused: parsing these headers is most of
# what a short test file costs. Off with -DVESK_TEST_PCH=OFF.
function(vesk_test_precompiled_headers target)
  if(NOT VESK_TEST_PCH)
    return()
  endif()
  if(NOT TARGET vesk_test_pch)
    add_library(vesk_test_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
    target_link_libraries(vesk_test_pch PRIVATE GTest::gtest GTest::gmock)
    # Some tests take -pthread from pkg-config (it defines _REENTRANT, which
    # a header compiled without it would not match); every test takes it.
    target_compile_options(vesk_test_pch PRIVATE -pthread)
    target_precompile_headers(vesk_test_pch PRIVATE
      <algorithm> <chrono> <cstdint> <expected> <filesystem> <fstream> <functional> <map>
      <memory> <optional> <set> <sstream> <string> <string_view> <thread> <utility>
      <variant> <vector>
      <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_compile_options(${target} PRIVATE -pthread)
  target_precompile_headers(${target} REUSE_FROM vesk_test_pch)
endfunction()

# vesk_fuzz_target(NAME SOURCES ... DEPS ... [SEEDS file-or-folder ...])
# A libFuzzer executable with -DVESK_FUZZ=ON and clang. Without it, the same
# target links a replay driver instead and becomes a test: the hostile inputs
# (deep nesting, empty and cut files), the seeds and a seeded run of
# mutations for a couple of seconds, so every build checks what the fuzzer
# once found.
function(vesk_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;SEEDS" ${ARGN})
  if(VESK_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    return()
  endif()
  if(NOT VESK_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  vesk_test_private_home(${name})
  set(seeds)
  foreach(seed IN LISTS ARG_SEEDS)
    cmake_path(ABSOLUTE_PATH seed BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE seed_path)
    list(APPEND seeds ${seed_path})
  endforeach()
  add_test(NAME fuzz_replay.${name} COMMAND ${name} ${seeds})
endfunction()
