# One folder, one static library: tvx_room(<name> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# The room's own folder is its public include root, so others write
# #include "base/decimal.h" for platform/base/decimal.h.
set(TVX_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wno-missing-field-initializers)

function(tvx_warnings target)
  target_compile_options(${target} PRIVATE ${TVX_WARNINGS})
  if(TVX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(tvx_room name)
  cmake_parse_arguments(R "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${R_SOURCES})
  get_filename_component(_parent ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  target_include_directories(${name} PUBLIC ${_parent})
  if(R_DEPS)
    target_link_libraries(${name} PRIVATE ${R_DEPS})
  endif()
  if(R_PUBLIC_DEPS)
    target_link_libraries(${name} PUBLIC ${R_PUBLIC_DEPS})
  endif()
  tvx_warnings(${name})
endfunction()

# tvx_test(<name> SOURCES ... DEPS ... [LABELS unit] [WORKDIR dir])
function(tvx_test name)
  cmake_parse_arguments(T "" "WORKDIR;TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TVX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TVX_BINARY_DIR="${CMAKE_BINARY_DIR}"
    TVX_XSD_DIR="${CMAKE_SOURCE_DIR}/onlinelib/xsd")
  tvx_warnings(${name})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()
