# Batched compilation: each target's C++ sources are compiled a few at a
# time through small generated files that include them. Every file of a
# target parses the same headers and instantiates the same templates again;
# a batch does it once, and a clean build takes about half the CPU time.
#
# CMake's own unity build writes absolute paths into its batch files, so no
# two checkouts share a cached object; these batch files name their sources
# relative to themselves, and the compiler cache serves a fresh clone (CI, a
# new worktree) from another checkout's build.
#
# A source marked SKIP_UNITY_BUILD_INCLUSION, or with compile flags of its
# own, compiles alone.

set(VESK_BATCH_SIZE 16 CACHE STRING "Sources per batch when VESK_UNITY_BUILD is on")

function(vesk_batch_target target)
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(imported OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(batchable "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_source_file_property(alone ${path} DIRECTORY ${source_dir} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(generated ${path} DIRECTORY ${source_dir} GENERATED)
    if(alone OR generated)
      continue()
    endif()
    # Flags of its own would reach the whole batch (or be lost in it).
    set(own_flags FALSE)
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${path} DIRECTORY ${source_dir} ${property})
      if(value)
        set(own_flags TRUE)
      endif()
    endforeach()
    if(own_flags)
      continue()
    endif()
    list(APPEND batchable ${path})
  endforeach()
  list(LENGTH batchable count)
  if(count LESS 2)
    return()
  endif()

  set(batch_dir ${binary_dir}/batches)
  set(batch_files "")
  set(index 0)
  set(content "")
  set(in_batch 0)
  foreach(path IN LISTS batchable)
    file(RELATIVE_PATH relative ${batch_dir} ${path})
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL VESK_BATCH_SIZE)
      set(batch ${batch_dir}/${target}_${index}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "${content}")
      list(APPEND batch_files ${batch})
      math(EXPR index "${index} + 1")
      set(content "")
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    set(batch ${batch_dir}/${target}_${index}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${content}")
    list(APPEND batch_files ${batch})
  endif()
  # The sources stay listed (editors and the dependency scan see them) but
  # compile only inside their batch.
  set_source_files_properties(${batchable} DIRECTORY ${source_dir} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batch_files})
  # GCC takes an included source for a header, and warns of every test
  # fixture in an anonymous namespace as if a header defined it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Batches every target defined in `dir` and the folders under it.
function(vesk_batch_targets_in dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    vesk_batch_target(${target})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    vesk_batch_targets_in(${subdir})
  endforeach()
endfunction()
