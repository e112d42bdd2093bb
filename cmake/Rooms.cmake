# One folder, one static library:
#   tvx_room(<name> [SCREENLESS] SOURCES ... [PUBLIC_HEADERS ...] [DEPS ...] [PUBLIC_DEPS ...])
# A header is included by its folder below the top folder, so others write
# #include "base/decimal.h" for platform/base/decimal.h and "vat/ui/vat_ui.h"
# for main/vat/ui/vat_ui.h.  The rooms that link a room see only the headers
# it names PUBLIC_HEADERS; the room itself sees all of its own.  Both views
# are folders of links in the build tree (include/public/<name> and
# include/own/<name>).  A room's ui/ part is of the same room: it sees the
# room's other headers too (include/room/<name>).  Tests and benchmarks see
# every header.  A SCREENLESS
# room (and a SCREENLESS test) may not link the screen, ncurses or Qt: the
# configure step checks it (Screenless.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/Screenless.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/RoomOrder.cmake)

# The folders tests and benchmarks include from, as the rooms' own did.
set(TVX_SOURCE_ROOTS ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/main ${CMAKE_SOURCE_DIR}/launcher
  ${CMAKE_SOURCE_DIR}/jpkeditor)

set(TVX_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wno-missing-field-initializers)

function(tvx_warnings target)
  target_compile_options(${target} PRIVATE ${TVX_WARNINGS})
  if(TVX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Links to the `headers` of the current folder in <dir>/<the folder below
# the top folder>/, made anew at every configure.
function(tvx_header_links dir)
  file(RELATIVE_PATH _folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(FIND "${_folder}" "/" _slash)
  if(_slash EQUAL -1)
    set(_prefix ${_folder})
  else()
    math(EXPR _slash "${_slash} + 1")
    string(SUBSTRING "${_folder}" ${_slash} -1 _prefix)
  endif()
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir}/${_prefix})
  foreach(h ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${h})
      message(FATAL_ERROR "${_folder}: no header ${h}")
    endif()
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${h} ${dir}/${_prefix}/${h} SYMBOLIC)
  endforeach()
endfunction()

function(tvx_room name)
  cmake_parse_arguments(R "SCREENLESS" "" "SOURCES;PUBLIC_HEADERS;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${R_SOURCES})
  if(R_SCREENLESS)
    tvx_screenless(${name})
  endif()
  file(GLOB _own RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  tvx_header_links(${CMAKE_BINARY_DIR}/include/public/${name} ${R_PUBLIC_HEADERS})
  tvx_header_links(${CMAKE_BINARY_DIR}/include/own/${name} ${_own})
  set(_rest ${_own})
  if(R_PUBLIC_HEADERS)
    list(REMOVE_ITEM _rest ${R_PUBLIC_HEADERS})
  endif()
  tvx_header_links(${CMAKE_BINARY_DIR}/include/room/${name} ${_rest})
  target_include_directories(${name}
    PUBLIC ${CMAKE_BINARY_DIR}/include/public/${name}
    PRIVATE ${CMAKE_BINARY_DIR}/include/own/${name})
  set_property(GLOBAL PROPERTY TVX_ROOM_OF_${CMAKE_CURRENT_SOURCE_DIR} ${name})
  # The rooms of main/ keep their order (RoomOrder.cmake), a ui/ part as its room.
  file(RELATIVE_PATH _path ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(_path MATCHES "^main/([^/]+)(/ui)?$")
    tvx_ordered_room(${name} ${CMAKE_MATCH_1})
  endif()
  get_filename_component(_leaf ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(_leaf STREQUAL "ui")
    get_filename_component(_up ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
    get_property(_room GLOBAL PROPERTY TVX_ROOM_OF_${_up})
    if(NOT _room)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: a ui/ part of no room")
    endif()
    target_include_directories(${name} PRIVATE ${CMAKE_BINARY_DIR}/include/room/${_room})
  endif()
  if(R_DEPS)
    target_link_libraries(${name} PRIVATE ${R_DEPS})
  endif()
  if(R_PUBLIC_DEPS)
    target_link_libraries(${name} PUBLIC ${R_PUBLIC_DEPS})
  endif()
  tvx_warnings(${name})
endfunction()

# tvx_test(<name> [SCREENLESS] SOURCES ... DEPS ... [LABELS unit] [WORKDIR dir])
function(tvx_test name)
  cmake_parse_arguments(T "SCREENLESS" "WORKDIR;TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_SCREENLESS)
    tvx_screenless(${name})
  endif()
  # The test's own top folder first: launcher/ and jpkeditor/ both have a
  # window/ room.
  file(RELATIVE_PATH _folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" _top "${_folder}")
  set(_roots ${TVX_SOURCE_ROOTS})
  if(${CMAKE_SOURCE_DIR}/${_top} IN_LIST _roots)
    list(REMOVE_ITEM _roots ${CMAKE_SOURCE_DIR}/${_top})
    list(PREPEND _roots ${CMAKE_SOURCE_DIR}/${_top})
  endif()
  target_include_directories(${name} PRIVATE ${_roots})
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

# tvx_lazy_libraries(<target> <library>... [FUNCTION_POINTERS <variable>...]):
# the executable or shared library loads these shared libraries (named as
# for -l, or by their target when this build makes them) on the first call
# of one of their functions instead of at its start, each function in the
# version it has at build time (cmake/lazy_libraries.py writes the stubs).  A library whose
# variables the target uses stays linked as before, except for variables
# that hold a function the target only calls (FUNCTION_POINTERS).  Elsewhere
# than on x86-64 the libraries are linked as usual.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(NOT CMAKE_READELF)
  find_program(CMAKE_READELF readelf)
endif()
function(tvx_lazy_libraries target)
  cmake_parse_arguments(L "" "" "FUNCTION_POINTERS" ${ARGN})
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" OR NOT CMAKE_READELF)
    return()
  endif()
  set(_files)
  set(_targets)
  foreach(lib ${L_UNPARSED_ARGUMENTS})
    # A library of this build (the tests') is named by its target.
    if(TARGET ${lib})
      list(APPEND _files $<TARGET_FILE:${lib}>)
      list(APPEND _targets ${lib})
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "TVX_LAZY_${lib}" _var)
    find_library(${_var} NAMES ${lib})
    if(NOT ${_var})
      message(FATAL_ERROR "tvx_lazy_libraries: no library ${lib}")
    endif()
    list(APPEND _files ${${_var}})
  endforeach()
  set(_pointers)
  foreach(p ${L_FUNCTION_POINTERS})
    list(APPEND _pointers --function-pointer ${p})
  endforeach()
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_lazy_libraries.cpp)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/lazy_libraries.py
            --readelf ${CMAKE_READELF} ${_pointers} --output ${_out} ${_files}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/lazy_libraries.py ${_files} ${_targets}
    COMMENT "Stubs of the libraries ${target} loads on first use"
    VERBATIM)
  target_sources(${target} PRIVATE ${_out})
  # Without a reference left, a library is not named by the target.
  target_link_options(${target} PRIVATE LINKER:--as-needed)
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
endfunction()

# tvx_link_static(<executable> <library>...): these libraries (named as for
# -l) are linked in whole from their static archives, so that the loader has
# neither to find nor to relocate them; whoever else asks for the shared
# ones gets the linked-in copy (with --as-needed the shared ones are then
# not named at all).
function(tvx_link_static target)
  set(_archives)
  foreach(lib ${ARGN})
    string(MAKE_C_IDENTIFIER "TVX_STATIC_${lib}" _var)
    find_library(${_var} NAMES lib${lib}.a)
    if(NOT ${_var})
      message(FATAL_ERROR "tvx_link_static: no static library ${lib}")
    endif()
    list(APPEND _archives ${${_var}})
  endforeach()
  list(JOIN _archives "," _list)
  target_link_options(${target} PRIVATE "LINKER:--push-state,--whole-archive,${_list},--pop-state"
    LINKER:--as-needed)
endfunction()
