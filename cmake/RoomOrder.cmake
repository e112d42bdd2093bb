# The rooms of main/ from the bottom up.  A room, its ui/ part with it,
# links only rooms before it here (and those outside main/): where a lower
# room's screen needs a higher room, it calls the routine by name through
# the routine table of main/shell, which the higher room fills, or reaches
# it through a header of a room below both.  tvx_check_room_order(), called
# once every target is known, stops the configure step at each link that
# runs back up, naming it; the test rooms.order_check shows it refusing
# made-up rooms that do.
set(TVX_ROOM_ORDER
  data tables online shell print edecl vat company ledger incometax docservice jpk invoices assets books payroll
  zus declprint xmlprint prog)

# tvx_ordered_room(<target> <room>): the target is a part of that room.
function(tvx_ordered_room target room)
  set_property(GLOBAL APPEND PROPERTY TVX_ORDERED_TARGETS ${target})
  set_property(GLOBAL PROPERTY TVX_ORDERED_ROOM_${target} ${room})
endfunction()

function(tvx_check_room_order)
  get_property(targets GLOBAL PROPERTY TVX_ORDERED_TARGETS)
  set(found)
  foreach(target IN LISTS targets)
    get_property(room GLOBAL PROPERTY TVX_ORDERED_ROOM_${target})
    list(FIND TVX_ROOM_ORDER ${room} rank)
    if(rank EQUAL -1)
      string(APPEND found "\n  ${target}: the room \"${room}\" has no place in the order")
      continue()
    endif()
    tvx_direct_links(${target} deps)
    foreach(dep IN LISTS deps)
      get_property(dep_room GLOBAL PROPERTY TVX_ORDERED_ROOM_${dep})
      if(NOT dep_room OR dep_room STREQUAL room)
        continue()
      endif()
      list(FIND TVX_ROOM_ORDER ${dep_room} dep_rank)
      if(dep_rank GREATER rank)
        string(APPEND found "\n  ${target} (${room}) -> ${dep} (${dep_room})")
      endif()
    endforeach()
  endforeach()
  if(found)
    message(FATAL_ERROR "A room may link only the rooms below it (TVX_ROOM_ORDER in cmake/RoomOrder.cmake):${found}\n"
      "Call the higher room's routine by name through the routine table, or move what both need below them.")
  endif()
endfunction()
