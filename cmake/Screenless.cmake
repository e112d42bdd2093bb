# The rooms without a screen (the domain rooms and their tests) link
# neither the screen nor a window: tvx_screenless(<target>) marks one, and
# tvx_check_screenless(), called once every target is known, walks each
# marked target's link closure and stops the configure step when it reaches
# the screen framework, the screen, ncurses or Qt, naming the way it got
# there.

function(tvx_screenless target)
  set_property(GLOBAL APPEND PROPERTY TVX_SCREENLESS_TARGETS ${target})
endfunction()

# What `target` links itself, private and interface, as target names,
# library files or flags.  A static room's private dependencies reach its
# users as $<LINK_ONLY:...>, unwrapped here; "::@" entries, which only mark
# the folder a link was made from, are left out.
function(tvx_direct_links target out)
  set(deps)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(linked ${target} LINK_LIBRARIES)
    if(linked)
      list(APPEND deps ${linked})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND deps ${interface})
  endif()
  set(result)
  foreach(dep IN LISTS deps)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
    if(NOT dep MATCHES "^::@")
      list(APPEND result ${dep})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# A dependency that brings the screen: the rooms drawing it, or the
# libraries below them (a target name, a library file or a -l flag).
function(_tvx_draws_screen item out)
  string(TOLOWER "${item}" name)
  if(name MATCHES "^(tvx_screen|tvx_screenqt|tvx_shell)$" OR name MATCHES "curses"
     OR name MATCHES "^qt[0-9]*::" OR name MATCHES "(^|/)libqt[0-9]" OR name MATCHES "^-lqt[0-9]")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The way from `target` to the first dependency that brings the screen
# ("a -> b -> tvx_screen"), or "" when there is none.
function(_tvx_screen_way target out)
  set(queue ${target})
  set(seen ${target})
  set(way_${target} ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(NOT TARGET ${current})
      continue()
    endif()
    tvx_direct_links(${current} deps)
    foreach(dep IN LISTS deps)
      if(dep IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${dep})
      set(way_${dep} "${way_${current}} -> ${dep}")
      _tvx_draws_screen("${dep}" draws)
      if(draws)
        set(${out} "${way_${dep}}" PARENT_SCOPE)
        return()
      endif()
      list(APPEND queue ${dep})
    endforeach()
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(tvx_check_screenless)
  get_property(targets GLOBAL PROPERTY TVX_SCREENLESS_TARGETS)
  set(found)
  foreach(target IN LISTS targets)
    _tvx_screen_way(${target} way)
    if(way)
      string(APPEND found "\n  ${way}")
    endif()
  endforeach()
  if(found)
    message(FATAL_ERROR "Rooms without a screen must not link the screen, ncurses or Qt:${found}\n"
      "Move the screen code into the room's ui/ part, or reach it through an interface the shell fills in.")
  endif()
endfunction()
