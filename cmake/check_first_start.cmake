# The program's --first-start option end to end, run by CTest (test "FirstStartOption") as
# `cmake -DPOMELU=<program> -DWORK=<fresh folder> -P check_first_start.cmake`: a headless run
# starts with the first-start question answered, so a script finds no question box; with
# --first-start the question is up and its OK starts the tutorial at its first page.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/yes.script" "tap msg_box_ex(Clone)/Btn_Ok\ntap Tutorial/TutorialPage_0\n")
set(args --headless --screen 120x240 --root "${WORK}/root" --script "${WORK}/yes.script")

execute_process(COMMAND "${POMELU}" ${args} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "script line 1: no interface object named 'msg_box_ex\\(Clone\\)'")
  message(FATAL_ERROR "without --first-start a question was up (${rc}): ${err}")
endif()
execute_process(COMMAND "${POMELU}" ${args} --first-start RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "with --first-start the question and the tutorial did not show (${rc}): ${err}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "first start: answered unless --first-start")
