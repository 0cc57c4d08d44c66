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
