# Build step of the game's media: runs the generator when it changed since its last complete run or
# when a file that run made has gone missing, and does nothing otherwise, so a rebuild stays quick.
# cmake -DMEDIAGEN=generator -DRUN_TREE=dir -DSHEET=contact_sheet.png -DLIST=made.txt -P ensure_media.cmake
# LIST holds every file of the last complete run, one full path a line; the generator writes it last.
foreach(var MEDIAGEN RUN_TREE SHEET LIST)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ensure_media.cmake needs -D${var}=...")
  endif()
endforeach()

set(reason "")
if(NOT EXISTS "${LIST}")
  set(reason "no complete run yet")
elseif("${MEDIAGEN}" IS_NEWER_THAN "${LIST}")
  set(reason "the generator changed")
else()
  file(STRINGS "${LIST}" made)
  foreach(f IN LISTS made)
    if(NOT EXISTS "${f}" OR IS_DIRECTORY "${f}")
      set(reason "${f} is missing")
      break()
    endif()
  endforeach()
endif()
if(reason STREQUAL "")
  return()
endif()

message(STATUS "Generating the game's pictures and sounds: ${reason}")
# A run that fails leaves no list, so the next build tries again.
file(REMOVE "${LIST}")
execute_process(COMMAND "${MEDIAGEN}" --list "${LIST}" "${RUN_TREE}" "${SHEET}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The media generator failed (${rc}); see its messages above")
endif()
