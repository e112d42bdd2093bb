# Configures the made-up rooms of order/ twice: in order the configure step
# passes; with a link back up and a room out of the order it fails naming
# both, and no link that runs down.
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -P order_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/configure_fixture.cmake)

configure_fixture(order OFF result text)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "rooms in order were refused:\n${text}")
endif()

configure_fixture(order ON result text)
if(result EQUAL 0)
  message(FATAL_ERROR "a link back up passed the check:\n${text}")
endif()
string(REGEX REPLACE "[ \t\r\n]+" " " flat "${text}")
foreach(said "tvx_ledger_ui (ledger) -> tvx_jpk (jpk)" "tvx_stray: the room \"stray\" has no place")
  string(FIND "${flat}" "${said}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check does not say \"${said}\":\n${text}")
  endif()
endforeach()
foreach(down "tvx_jpk (jpk) ->" "tvx_ledger (ledger) ->")
  string(FIND "${flat}" "${down}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check names a link that runs down:\n${text}")
  endif()
endforeach()
