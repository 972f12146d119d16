# The program's --frame-times option end to end, run by CTest (test "FrameTimesOption") as
# `cmake -DPOMELU=<program> -DWORK=<fresh folder> -P check_frame_times.cmake`: a short headless
# script gives one well-formed line per frame, numbered from 1, and a file that cannot be written
# stops the run with a message and the exit status of a bad option.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
# The run's first frame, 2 frames, a drag of 1 + 3 + 2 frames: 9 frames; the screenshot adds none.
file(WRITE "${WORK}/run.script" "frame 2\ndrag 0 20 60 100 60 3\nscreenshot shot.png\n")
set(args --headless --screen 120x240 --root "${WORK}/root" --script "${WORK}/run.script")

execute_process(COMMAND "${POMELU}" ${args} --frame-times "${WORK}/times.txt"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the run failed (${rc}): ${err}")
endif()
file(STRINGS "${WORK}/times.txt" lines)
set(expected 0)
foreach(line IN LISTS lines)
  math(EXPR expected "${expected} + 1")
  if(NOT line MATCHES "^([0-9]+) [0-9]+\\.[0-9][0-9][0-9]$")
    message(FATAL_ERROR "line ${expected} is not 'frame milliseconds': '${line}'")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL expected)
    message(FATAL_ERROR "line ${expected} names frame ${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT expected EQUAL 9)
  message(FATAL_ERROR "${expected} lines for 9 frames")
endif()

execute_process(COMMAND "${POMELU}" ${args} --frame-times "${WORK}/no/such/folder/times.txt"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "cannot write frame times to '[^']*no/such/folder/times.txt'")
  message(FATAL_ERROR "an unwritable frame-times file gave status ${rc} and: ${err}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "frame times: one line per frame")
