# lld where the compiler can use it: it links the test programs, which carry the whole
# tree's debug information, in well under half the CPU time of the default ld.bfd, and
# linking is a large share of a build. ld.bfd remains where lld is missing.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" VELMORA_HAVE_LLD)
if(VELMORA_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
