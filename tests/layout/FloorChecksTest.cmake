# The two checks of the folders against small trees of their own: the floor check of the build
# (cmake/CheckLayers.cmake) must refuse an include that goes up a floor or sideways and a folder
# the table does not name, and folder_cycles.py must find a circle through three folders.
# Run with -DSOURCE_DIR=<the project> -DWORK_DIR=<a scratch folder> -DPYTHON=<python3>.
file(REMOVE_RECURSE ${WORK_DIR})
set(_table ${WORK_DIR}/guide.md)
file(WRITE ${_table} "# Guide\n\n| floor | folders | what |\n|---|---|---|\n| 0 | low | the ground |\n| 1 | left, right | two on one floor |\n| 2 | top | the top |\n")

function(write_tree name)
  # ARGN: pairs of "folder/File.h" "included path or -"
  file(REMOVE_RECURSE ${WORK_DIR}/${name})
  set(_args ${ARGN})
  list(LENGTH _args _n)
  math(EXPR _last "${_n} - 1")
  foreach(_i RANGE 0 ${_last} 2)
    math(EXPR _j "${_i} + 1")
    list(GET _args ${_i} _file)
    list(GET _args ${_j} _inc)
    set(_text "#pragma once\n")
    if(NOT _inc STREQUAL "-")
      string(APPEND _text "#include \"${_inc}\"\n")
    endif()
    file(APPEND ${WORK_DIR}/${name}/${_file} "${_text}")
  endforeach()
endfunction()

function(expect_layers name should_pass)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${WORK_DIR}/${name} -DTABLE=${_table}
                          -P ${SOURCE_DIR}/cmake/CheckLayers.cmake
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(should_pass AND NOT _rc EQUAL 0)
    message(FATAL_ERROR "${name}: the floor check refused a sound tree:\n${_err}")
  endif()
  if(NOT should_pass)
    if(_rc EQUAL 0)
      message(FATAL_ERROR "${name}: the floor check let the tree pass")
    endif()
    foreach(_needle IN LISTS ARGN)
      string(FIND "${_err}" "${_needle}" _at)
      if(_at EQUAL -1)
        message(FATAL_ERROR "${name}: the floor check did not say \"${_needle}\":\n${_err}")
      endif()
    endforeach()
  endif()
endfunction()

write_tree(sound low/A.h - left/B.h low/A.h right/C.h low/A.h top/D.h left/B.h top/E.h right/C.h)
expect_layers(sound TRUE)
write_tree(up low/A.h top/D.h top/D.h -)
expect_layers(up FALSE "low/A.h: #include \"top/D.h\"" "(up from floor 0 to 2)")
write_tree(sideways left/B.h right/C.h right/C.h -)
expect_layers(sideways FALSE "left/B.h: #include \"right/C.h\"" "(sideways, floor 1)")
write_tree(unknown low/A.h - extra/F.h low/A.h)
expect_layers(unknown FALSE "src/extra/ stands on no floor")

# A circle of three folders, each step through a different file, and a sound tree.
write_tree(circle low/A.h left/B.h left/B.h top/D.h top/D.h low/X.h low/X.h -)
execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/tests/layout/folder_cycles.py ${WORK_DIR}/circle
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out)
string(FIND "${_out}" "folder circle: left, low, top" _at)
if(_rc EQUAL 0 OR _at EQUAL -1)
  message(FATAL_ERROR "folder_cycles missed the circle low -> left -> top -> low:\n${_out}")
endif()
execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/tests/layout/folder_cycles.py ${WORK_DIR}/sound
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "folder_cycles found a circle in a sound tree:\n${_out}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
