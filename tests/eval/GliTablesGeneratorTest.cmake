# The generator of the compiled-in GLI tables accepts the shipped CSV files and stops the build on
# a damaged copy of them. Run as a script with SOURCE_DIR, GENERATOR and WORK_DIR.
set(_data ${SOURCE_DIR}/data/gli-global)

# Runs the generator on a copy of the data in which `file` has `from` replaced by `to`; checks
# that it fails with `message` (or succeeds when `message` is empty).
function(check name file from to message)
  set(_dir ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${_dir})
  file(COPY ${_data}/ DESTINATION ${_dir})
  if(file)
    file(READ ${_dir}/${file} _text)
    string(FIND "${_text}" "${from}" _at)
    if(_at EQUAL -1)
      message(FATAL_ERROR "${name}: '${from}' is not in ${file}")
    endif()
    string(REPLACE "${from}" "${to}" _text "${_text}")
    file(WRITE ${_dir}/${file} "${_text}")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DDATA_DIR=${_dir} -DOUTPUT=${_dir}/out.h -P ${GENERATOR}
    RESULT_VARIABLE _rc ERROR_VARIABLE _err OUTPUT_QUIET)
  if(message STREQUAL "")
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "${name}: the generator failed:\n${_err}")
    endif()
    file(READ ${_dir}/out.h _out)
    if(NOT _out MATCHES "kRowCount = 369" OR NOT _out MATCHES "{95, -0.404173910152451, 0.126750855522545, 0}")
      message(FATAL_ERROR "${name}: unexpected output")
    endif()
  elseif(_rc EQUAL 0 OR NOT _err MATCHES "${message}")
    message(FATAL_ERROR "${name}: expected a failure with '${message}', got ${_rc}:\n${_err}")
  endif()
  file(REMOVE_RECURSE ${_dir})
endfunction()

check(shipped "" "" "" "")
check(missing_row splines_FVC_female.csv "\n50.25," "\nx50.25," "age 'x50.25', expected 50.25")
check(not_a_number splines_FEV1FVC_male.csv "\n12.25,2.39391845897607e-05," "\n12.25,2.3939x," "is not a number")
check(short_row splines_FEV1FVC_male.csv "\n3,-" "\n3,0,-" "has 5 fields")
check(wrong_header coefficients.csv "measure,sex" "measure,gender" "header")
check(twice coefficients.csv "FVC,female" "FVC,male" "given twice")
check(cut splines_FVC_male.csv "\n95," "\n#95," "expected 95")
