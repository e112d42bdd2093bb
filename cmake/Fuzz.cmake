# libFuzzer targets of the readers of outside bytes, built with clang where
# it is installed (the rest of the build may use another compiler), from
# the sources of the rooms they read with, so that they cannot fall behind
# them:
#   tvx_fuzz_target(<name> ENTRY <files>... ROOMS <rooms>... [SOURCES <files>...]
#                   [INCLUDES <dirs>...] [LIBS <flags>...] [RUNS <inputs ctest runs, 20000>]
#                   SEED_TEST <test target> SEED_FILTER <filter>)
# ENTRY and SOURCES are whole paths; every source of each of ROOMS is taken.
# The seed test (a GoogleTest filter of SEED_TEST) writes its seeds into the
# folder TVX_FUZZ_SEED_DIR names; ctest runs the target for a fixed number
# of inputs under a memory limit, `scripts/fuzz <name> [seconds]` for longer.
find_program(TVX_CLANGXX NAMES clang++ clang++-14)
if(TVX_CLANGXX AND NOT DEFINED TVX_FUZZ_WORKS)
  set(_probe ${CMAKE_BINARY_DIR}/fuzz_probe)
  file(WRITE ${_probe}.cpp
    "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND ${TVX_CLANGXX} -fsanitize=fuzzer,address,undefined ${_probe}.cpp -o ${_probe}
    RESULT_VARIABLE _probe_rc OUTPUT_QUIET ERROR_QUIET)
  if(_probe_rc EQUAL 0)
    set(TVX_FUZZ_WORKS ON CACHE INTERNAL "clang can build libFuzzer targets")
  else()
    set(TVX_FUZZ_WORKS OFF CACHE INTERNAL "clang can build libFuzzer targets")
  endif()
endif()

function(tvx_fuzz_target name)
  cmake_parse_arguments(F "" "SEED_TEST;SEED_FILTER;RUNS" "ENTRY;ROOMS;SOURCES;INCLUDES;LIBS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  if(NOT TVX_CLANGXX OR NOT TVX_FUZZ_WORKS)
    return()
  endif()
  set(_sources ${F_ENTRY} ${F_SOURCES})
  foreach(_room ${F_ROOMS})
    get_target_property(_dir ${_room} SOURCE_DIR)
    get_target_property(_room_sources ${_room} SOURCES)
    foreach(_s ${_room_sources})
      if(_s MATCHES "\\.cpp$")
        list(APPEND _sources ${_dir}/${_s})
      endif()
    endforeach()
  endforeach()
  set(_flags -std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined
    -include ${CMAKE_SOURCE_DIR}/platform/dbf/tests/fuzz_compat.h -I${CMAKE_SOURCE_DIR}/platform
    -I${CMAKE_SOURCE_DIR}/main -I${CMAKE_SOURCE_DIR})
  foreach(_i ${F_INCLUDES})
    list(APPEND _flags -I${_i})
  endforeach()
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${name})
  file(MAKE_DIRECTORY ${_out})
  set(_objects)
  foreach(_s ${_sources})
    get_filename_component(_file ${_s} NAME_WE)
    get_filename_component(_parent ${_s} DIRECTORY)
    get_filename_component(_parent ${_parent} NAME)
    set(_o ${_out}/${_parent}_${_file}.o)
    add_custom_command(OUTPUT ${_o}
      COMMAND ${CCACHE_PROGRAM} ${TVX_CLANGXX} ${_flags} -MD -MF ${_o}.d -c ${_s} -o ${_o}
      DEPENDS ${_s} DEPFILE ${_o}.d
      COMMENT "Building fuzz object ${_parent}/${_file}.cpp for ${name}" VERBATIM)
    list(APPEND _objects ${_o})
  endforeach()
  add_custom_command(OUTPUT ${_out}/${name}
    COMMAND ${TVX_CLANGXX} -fsanitize=fuzzer,address,undefined ${_objects} ${F_LIBS} -o ${_out}/${name}
    DEPENDS ${_objects}
    COMMENT "Linking the fuzz target ${name}" VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${_out}/${name})

  # Seeds come from the unit test; new inputs go to a folder emptied before
  # each run, so every run starts from the same place.
  add_test(NAME ${name}.corpus COMMAND sh -c "rm -rf corpus run && mkdir corpus run" WORKING_DIRECTORY ${_out})
  add_test(NAME ${name}.seed COMMAND ${CMAKE_COMMAND} -E env TVX_FUZZ_SEED_DIR=${_out}/corpus
    $<TARGET_FILE:${F_SEED_TEST}> --gtest_filter=${F_SEED_FILTER})
  add_test(NAME ${name}.run COMMAND ${_out}/${name} -runs=${F_RUNS} -seed=1 -timeout=10 -rss_limit_mb=1024
    -malloc_limit_mb=512 -artifact_prefix=${_out}/ ${_out}/run ${_out}/corpus)
  set_tests_properties(${name}.corpus PROPERTIES LABELS unit FIXTURES_SETUP ${name}_clean)
  set_tests_properties(${name}.seed PROPERTIES LABELS unit FIXTURES_SETUP ${name}_seeds FIXTURES_REQUIRED ${name}_clean)
  set_tests_properties(${name}.run PROPERTIES LABELS unit TIMEOUT 300 FIXTURES_REQUIRED "${name}_clean;${name}_seeds")
endfunction()
