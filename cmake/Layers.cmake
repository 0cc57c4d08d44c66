# The libraries stand in layers (scripts/check-layers holds the table); a test fails when a
# source includes a header of a layer above its own, since every library exports the
# repository root as its include folder and the compiler alone would accept it.
find_program(VELMORA_BASH bash REQUIRED)
add_test(NAME LayerCheck COMMAND ${VELMORA_BASH} ${CMAKE_SOURCE_DIR}/scripts/check-layers ${CMAKE_SOURCE_DIR})
add_test(NAME LayerCheckCatchesUpwardIncludes COMMAND ${VELMORA_BASH} ${CMAKE_SOURCE_DIR}/scripts/check-layers --self-test)
set_tests_properties(LayerCheck LayerCheckCatchesUpwardIncludes PROPERTIES TIMEOUT 120)
