# lld where the compiler can use it: it links the test programs, which carry the whole
# tree's debug information, in well under half the CPU time of the default ld.bfd, and
# linking is a large share of a build. ld.bfd remains where lld is missing.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" VELMORA_HAVE_LLD)
# Not with the fuzz targets' coverage instrumentation: the resampler's CPU-dispatch
# resolvers, instrumented too, then run before the relocations they call through are done.
if(VELMORA_HAVE_LLD AND NOT VELMORA_FUZZ)
  add_link_options(-fuse-ld=lld)
endif()

# A library the programs find beside themselves under a fixed file name (the JPEG layer, the
# decoder plug-in, the media module): only what it exports is visible, and every symbol it
# needs is resolved when it is linked, not when a user's machine first opens it.
function(velmora_beside_programs Target FileName)
  get_filename_component(base "${FileName}" NAME_WLE)
  get_filename_component(suffix "${FileName}" LAST_EXT)
  set_target_properties(${Target} PROPERTIES
    OUTPUT_NAME "${base}"
    PREFIX ""
    SUFFIX "${suffix}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${VELMORA_OUTPUT_DIR})
  target_link_options(${Target} PRIVATE ${VELMORA_MODULE_NO_UNDEFINED})
endfunction()
