# Floating-point results must not depend on the optimiser: no fused multiply-add,
# no fast-math, so stored album values and layouts come out the same everywhere.
add_compile_options(-ffp-contract=off -fno-fast-math)
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# Test programs and benchmarks carry line tables only: enough for a failure's stack trace,
# and full debug information costs them a third of their compile time and most of their
# link time. The libraries and programs keep the full information.
function(velmora_line_tables_only target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
endfunction()

# Test programs are also compiled without optimisation: the code they test lives in the
# libraries, which keep theirs, and optimising the test code itself (gtest's macros expand to
# a great deal of it) took half of a test file's compile time for nothing a test needs.
function(velmora_test_program_options target)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo,Debug>:-g1;-O0>")
endfunction()

# velmora_add_tests(<name> <library> <sources...>): one test program per library.
function(velmora_add_tests name lib)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ${lib} velmora_testsupport)
  velmora_test_program_options(${name})
  if(TARGET velmora_test_pch)
    target_precompile_headers(${name} REUSE_FROM velmora_test_pch)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy"
    TIMEOUT 600)
  if(name IN_LIST VELMORA_THREAD_TESTS)
    set_tests_properties(${name} PROPERTIES LABELS threads)
  endif()
endfunction()
