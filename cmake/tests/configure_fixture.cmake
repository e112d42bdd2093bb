# configure_fixture(<folder> <bad> <result> <text>): configures the made-up
# rooms of cmake/tests/<folder> with BAD on or off in a folder of its own
# below WORK_DIR, which it removes again, and gives back the configure
# step's result and everything it said.
function(configure_fixture folder bad out_result out_text)
  set(dir ${WORK_DIR}/${folder}_${bad})
  file(REMOVE_RECURSE ${dir})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/cmake/tests/${folder} -B ${dir} -DBAD=${bad}
            -DTVX_CMAKE_DIR=${SOURCE_DIR}/cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  file(REMOVE_RECURSE ${dir})
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_text} "${output}${errors}" PARENT_SCOPE)
endfunction()
