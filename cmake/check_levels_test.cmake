# Tests check_levels.cmake on small source trees written into WORK: a tree with one level fault in
# each form an include can take that a plain "^#include \"" reading misses (blanks before the
# name, blanks after the hash, a path relative to the including file) must have each fault
# reported, and a clean tree using the same forms must pass. Run by CTest (test
# "IncludeLevelsCatchesEveryForm") as
# `cmake -DCHECK=<check_levels.cmake> -DWORK=<scratch folder> -P check_levels_test.cmake`.

file(REMOVE_RECURSE "${WORK}")

# A fill/ that may use model/ but never drawing/, its sibling.
function(write_common root)
  file(WRITE "${root}/model/page.h" "#pragma once\n")
  file(WRITE "${root}/drawing/pen_state.h" "#pragma once\n")
  file(WRITE "${root}/fill/kernel.h" "#pragma once\n")
endfunction()

# Runs the check on `root`; sets `rc` and `out` (its messages) in the caller.
function(run_check root)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSRC=${root} -P "${CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  set(rc "${result}" PARENT_SCOPE)
  set(out "${stdout}${stderr}" PARENT_SCOPE)
endfunction()

set(failures "")

# Each fault alone in a file of its own, so that each must be reported by name.
set(faulty "${WORK}/faulty")
write_common("${faulty}")
file(WRITE "${faulty}/fill/spaces_before_name.cpp" "#include  \"drawing/pen_state.h\"\n")
file(WRITE "${faulty}/fill/spaces_after_hash.cpp" "#  include \"drawing/pen_state.h\"\n")
file(WRITE "${faulty}/fill/relative.cpp" "#include \"../drawing/pen_state.h\"\n")
# Not found beside the including file, so the compiler takes it from below src/.
file(WRITE "${faulty}/fill/below_src.h" "#pragma once\n#include \"drawing/pen_state.h\"\n")
run_check("${faulty}")
if(rc EQUAL 0)
  string(APPEND failures "the faulty tree passed:\n${out}\n")
endif()
foreach(f IN ITEMS spaces_before_name.cpp spaces_after_hash.cpp relative.cpp below_src.h)
  if(NOT out MATCHES "fill/${f}: includes [^\n]*fill may not use drawing")
    string(APPEND failures "fill/${f} was not reported:\n${out}\n")
  endif()
endforeach()

# The same forms, each reaching a header the folder may use (or its own), pass.
set(clean "${WORK}/clean")
write_common("${clean}")
file(WRITE "${clean}/fill/tool.cpp"
     "#include  \"model/page.h\"\n"
     "  #  include \"../model/page.h\"\n"
     "#\tinclude \"kernel.h\"\n"
     "#include \"../fill/kernel.h\"\n"
     "#include <vector>\n"
     "#include \"generated_version.h\"\n")
# A relative path that leaves src/ is none of its levels.
file(WRITE "${clean}/drawing/pen_state.cpp" "#include \"../../outside.h\"\n")
file(WRITE "${WORK}/outside.h" "#pragma once\n")
run_check("${clean}")
if(NOT rc EQUAL 0)
  string(APPEND failures "the clean tree failed:\n${out}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "the level check reports every form of include")
