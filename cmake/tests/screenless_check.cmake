# Configures the made-up rooms of screenless/ twice: clear of the screen the
# configure step passes; with three rooms that reach it, it fails naming
# each way.  cmake -DSOURCE_DIR=... -DWORK_DIR=... -P screenless_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/configure_fixture.cmake)

configure_fixture(screenless OFF result text)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "rooms clear of the screen were refused:\n${text}")
endif()

configure_fixture(screenless ON result text)
if(result EQUAL 0)
  message(FATAL_ERROR "rooms that link the screen passed the check:\n${text}")
endif()
string(REGEX REPLACE "[ \t\r\n]+" " " flat "${text}")
foreach(way "tvx_ledger -> tvx_print -> tvx_shell" "tvx_edecl -> terminal_lib -> /usr/lib/x86_64-linux-gnu/libncursesw.so" "tvx_jpk -> Qt6::Widgets")
  string(FIND "${flat}" "${way}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check does not name \"${way}\":\n${text}")
  endif()
endforeach()
string(FIND "${flat}" "tvx_vat ->" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the check names a room clear of the screen:\n${text}")
endif()
