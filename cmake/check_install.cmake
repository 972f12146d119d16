# The installed tree, run by CTest (test "InstalledTreeRuns") as `cmake -DBUILD=<build folder>
# -DPOMELU=<the built program> -DWORK=<fresh folder> -P check_install.cmake`: `cmake --install`
# into a temporary prefix puts the program, its resources, the desktop entry, its icon and the
# AppStream metadata there; the installed program prints its version, runs a headless script,
# and reads its texts from the tree it was installed with, not from the source folder.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(prefix "${WORK}/prefix")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}): ${err}")
endif()
set(desktop "${prefix}/share/applications/org.pomelu.Pomelu.desktop")
set(metainfo "${prefix}/share/metainfo/org.pomelu.Pomelu.metainfo.xml")
foreach(f bin/pomelu share/pomelu/lang/English share/pomelu/lang/Chinese
          share/icons/hicolor/scalable/apps/org.pomelu.Pomelu.svg)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "the installed tree has no ${f}")
  endif()
endforeach()
file(READ "${desktop}" entry)
if(NOT entry MATCHES "\nExec=pomelu\n" OR NOT entry MATCHES "\nIcon=org.pomelu.Pomelu\n")
  message(FATAL_ERROR "the desktop entry does not start the program with its icon:\n${entry}")
endif()
file(READ "${metainfo}" meta)
if(NOT meta MATCHES "<id>org.pomelu.Pomelu</id>" OR
   NOT meta MATCHES "<launchable type=\"desktop-id\">org.pomelu.Pomelu.desktop</launchable>")
  message(FATAL_ERROR "the AppStream metadata does not name the desktop entry:\n${meta}")
endif()
# Where the validators are installed, they have the last word on both files.
find_program(DESKTOP_VALIDATE desktop-file-validate)
if(DESKTOP_VALIDATE)
  execute_process(COMMAND "${DESKTOP_VALIDATE}" "${desktop}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate: ${out}")
  endif()
endif()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net "${metainfo}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate: ${out}")
  endif()
endif()

execute_process(COMMAND "${prefix}/bin/pomelu" --version RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^pomelu [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "pomelu --version gave status ${rc} and '${out}'")
endif()

# The same script through the installed program and through the built one, with the installed
# tree's menu title changed: only the installed program shows the change.
file(READ "${prefix}/share/pomelu/lang/English" table)
string(REPLACE "\ntitleMenu=Menu\n" "\ntitleMenu=Installed\n" changed "${table}")
if(changed STREQUAL table)
  message(FATAL_ERROR "the installed English table has no menu title to change")
endif()
file(WRITE "${prefix}/share/pomelu/lang/English" "${changed}")
foreach(run installed built)
  if(run STREQUAL installed)
    set(program "${prefix}/bin/pomelu")
  else()
    set(program "${POMELU}")
  endif()
  file(WRITE "${WORK}/${run}.script" "frame 2\ntap Btn_Menu\nframe 2\nscreenshot ${WORK}/${run}.png\n")
  execute_process(COMMAND "${program}" --headless --lang English --screen 240x480
                          --root "${WORK}/${run}-root" --script "${WORK}/${run}.script"
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${WORK}/${run}.png")
    message(FATAL_ERROR "the ${run} program's headless run failed (${rc}): ${err}")
  endif()
endforeach()
file(SHA256 "${WORK}/installed.png" a)
file(SHA256 "${WORK}/built.png" b)
if(a STREQUAL b)
  message(FATAL_ERROR "the installed program did not read its texts from the installed tree")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "installed tree: program, resources, desktop entry, icon and metadata; it runs")
