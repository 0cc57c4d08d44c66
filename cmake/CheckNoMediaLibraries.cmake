# Fails when one of FILES (a ;-list of programs) needs a sound or video library: programs
# that play nothing must start on a machine without the media stack.
foreach(file IN LISTS FILES)
  execute_process(COMMAND readelf -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf could not read ${file}")
  endif()
  foreach(lib avformat avcodec swresample swscale SDL2 fluidsynth asound)
    if(dynamic MATCHES "NEEDED[^\n]*lib${lib}")
      message(FATAL_ERROR "${file} needs lib${lib}")
    endif()
  endforeach()
endforeach()
message(STATUS "no media libraries in: ${FILES}")
