# velmora_version_block(<target> PRODUCT_NAME <text> FILE_DESCRIPTION <text> [COMMENTS <text>])
# gives the program a version block (platform/VersionQuery.h reads it): the project's version
# as file and product version, the build flags (debug for Debug builds) and the strings
# CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, OriginalFilename,
# ProductName, ProductVersion and, when given, Comments.
# One version for everything: the project's.
set(VELMORA_VERSION "${PROJECT_VERSION}")
set(VELMORA_COMPANY "Velmora" CACHE STRING "Maker named in the programs' version blocks")
set(_velmora_version_template ${CMAKE_CURRENT_LIST_DIR}/VersionBlock.cpp.in)

function(velmora_version_block target)
  cmake_parse_arguments(PARSE_ARGV 1 VB "" "PRODUCT_NAME;FILE_DESCRIPTION;COMMENTS" "")
  string(REPLACE "." ";" parts "${VELMORA_VERSION}")
  list(LENGTH parts count)
  if(NOT count EQUAL 4)
    message(FATAL_ERROR "VELMORA_VERSION must have four numbers, not \"${VELMORA_VERSION}\"")
  endif()
  list(GET parts 0 p0)
  list(GET parts 1 p1)
  list(GET parts 2 p2)
  list(GET parts 3 p3)
  math(EXPR VB_MS "(${p0} << 16) | ${p1}")
  math(EXPR VB_LS "(${p2} << 16) | ${p3}")
  set(VB_FLAGS 0)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(VB_FLAGS 1)
  endif()
  get_target_property(output ${target} OUTPUT_NAME)
  if(NOT output)
    set(output ${target})
  endif()
  string(TIMESTAMP year "%Y")
  set(pairs
    CompanyName "${VELMORA_COMPANY}"
    FileDescription "${VB_FILE_DESCRIPTION}"
    FileVersion "${VELMORA_VERSION}"
    InternalName "${target}"
    LegalCopyright "Copyright ${year} ${VELMORA_COMPANY}"
    OriginalFilename "${output}"
    ProductName "${VB_PRODUCT_NAME}"
    ProductVersion "${VELMORA_VERSION}")
  if(VB_COMMENTS)
    list(APPEND pairs Comments "${VB_COMMENTS}")
  endif()
  # Each text a literal of its own followed by "\0": a digit after an embedded zero would
  # otherwise read as part of an octal escape.
  set(VB_STRINGS "")
  foreach(text IN LISTS pairs)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(APPEND VB_STRINGS "\"${text}\" \"\\0\" ")
  endforeach()
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.cpp)
  configure_file(${_velmora_version_template} ${generated} @ONLY)
  target_sources(${target} PRIVATE ${generated})
endfunction()
