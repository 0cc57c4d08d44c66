# Included after Warnings.cmake, so its options come after the warning flags.
# VELMORA_SANITIZE=address,undefined or thread builds the whole tree instrumented
# (scripts/sanitize makes those builds in their own folders). UBSan findings end the
# program, so a test cannot pass over one.
set(VELMORA_SANITIZE "" CACHE STRING "Sanitizers for the whole build: address,undefined or thread")
if(VELMORA_SANITIZE)
  set(_velmora_san_flags -fsanitize=${VELMORA_SANITIZE} -fno-omit-frame-pointer)
  if(VELMORA_SANITIZE MATCHES "undefined")
    list(APPEND _velmora_san_flags -fno-sanitize-recover=undefined)
  endif()
  # GCC's flow warnings see the paths the instrumentation adds (an empty QByteArray's one
  # byte read at an offset, a std::optional never engaged) and warn where the plain build,
  # which holds the line of no warnings, does not.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND _velmora_san_flags -Wno-array-bounds -Wno-maybe-uninitialized)
  endif()
  add_compile_options(${_velmora_san_flags})
  # gcc and clang say they build for ThreadSanitizer in different ways; code that must know
  # asks this one name.
  if(VELMORA_SANITIZE MATCHES "thread")
    add_compile_definitions(VELMORA_THREAD_SANITIZER)
  endif()
  add_link_options(-fsanitize=${VELMORA_SANITIZE})
  # Shared libraries here are linked with --no-undefined (the JPEG layer), which clang's
  # static ASan runtime cannot satisfy: clang builds use the shared runtime, found through
  # an rpath. GCC uses its shared runtime anyway.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND VELMORA_SANITIZE MATCHES "address")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} --print-file-name=libclang_rt.asan-x86_64.so
                    OUTPUT_VARIABLE _velmora_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(_velmora_asan_dir "${_velmora_asan_runtime}" DIRECTORY)
    add_link_options(-shared-libasan "LINKER:-rpath,${_velmora_asan_dir}")
  endif()
endif()

# The loadable modules (the JPEG layer, the decoder plug-in) are linked with --no-undefined
# so that a missing symbol shows at build time, not when a program opens them. A
# sanitizer's runtime is the exception: gcc's is a shared library the module can name, but
# clang's ThreadSanitizer runtime is linked statically into each program, and the module
# finds it there only when it is loaded.
set(VELMORA_MODULE_NO_UNDEFINED "LINKER:--no-undefined")
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND VELMORA_SANITIZE MATCHES "thread")
  set(VELMORA_MODULE_NO_UNDEFINED "")
endif()

# Instrumented builds choose no code variant at load time (no ifunc resolvers): the
# resolvers run before the sanitizer runtimes are ready and, with lld, before the
# relocations the coverage instrumentation in them calls through.
if(VELMORA_SANITIZE OR VELMORA_FUZZ)
  add_compile_definitions(VELMORA_NO_LOAD_TIME_DISPATCH)
endif()

# With the fuzz targets in the same tree, the libraries they link carry libFuzzer's
# coverage instrumentation (the targets themselves add -fsanitize=fuzzer).
if(VELMORA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The test programs whose units start threads: the ThreadSanitizer build runs these.
# A test program not in this list is not built there; add it when its unit starts threads.
set(VELMORA_THREAD_TESTS Thread_tests CdFolder_tests ViewerLink_tests Messages_tests Dialogs_tests ThumbFile_tests Jpeg_IO_tests
  PictureFormats_tests picturelist_tests pictureloading_tests loaderthreads_tests thumbimage_tests albumfile_tests
  HelperThreads_tests
  lighttable_tests MainForm_tests MusicPlayerOutput_tests FramePipeline_tests TransObject_tests
  Thumblist_tests AlbumBrowse_tests CustomThumbThread_tests Folderlist_tests albumthumbstore_tests
  RenderCache_tests PagePreparation_tests MainFormScene_tests MusicPlayer_tests AviWriter_2_tests ElSounds_tests MyPlayers_tests
  FilepickerF_tests OpenAlbum_tests ReducedDecode_tests PageTransitionOverlay_tests MainFormRenders_tests MainFormPage_tests
  MainFormDocument_tests Transitions_tests Resample_tests MainFormStyle_tests
  MainFormEditing_tests MainFormShow_tests WebU_tests MainFormWebWizard_tests AviThread_tests
  MainFormAvi_tests WebImages_tests MainFormWeb_tests HtmlTable_tests DemoAlbum_tests thumbcleanup_tests MainFormThumbCache_tests)
list(APPEND VELMORA_THREAD_TESTS QelCrash_tests)
# Test programs that run lame and ffmpeg start them with posix_spawn (testsupport's
# RunProgram), never with QProcess: Qt's vfork-like child ran through the sanitizer's hooks
# in the parent's memory and left the main thread's locks unseen from then on.

# velmora_share_library_pch(<libraries...>): in the instrumented builds, which CI makes from
# scratch twice, the Qt libraries share one precompiled header of Qt, as the test programs
# share theirs: reading Qt's headers was about a quarter of the libraries' compile time there.
# The header is built with the libraries' own options, so a library built with other ones
# (the sound layer's threads) stays out. The plain build keeps none, so that
# it still shows a file that leaves out an include it needs.
function(velmora_share_library_pch)
  if(NOT VELMORA_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/library_pch.cpp "")
  add_library(velmora_library_pch OBJECT ${CMAKE_BINARY_DIR}/library_pch.cpp)
  target_link_libraries(velmora_library_pch PRIVATE Qt6::Widgets)
  set_target_properties(velmora_library_pch PROPERTIES AUTOMOC OFF)
  target_precompile_headers(velmora_library_pch PRIVATE <QtWidgets/QtWidgets>)
  # Without its time stamp the header can come from ccache.
  target_compile_options(velmora_library_pch PRIVATE -Xclang -fno-pch-timestamp)
  foreach(library IN LISTS ARGN)
    target_precompile_headers(${library} REUSE_FROM velmora_library_pch)
  endforeach()
endfunction()
