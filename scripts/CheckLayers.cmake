# Fails when a file of src/ includes a header of its own layer's peers or of
# a layer above it. Run with: cmake -DSOURCE_DIR=<checkout> -P scripts/CheckLayers.cmake
#
# The layers, bottom-up; folders on one line are peers and know nothing of
# each other:
#   base
#   platform, models
#   store, parsers
#   sync
#   state
#   views
#   app
set(rank_base 0)
set(rank_platform 1)
set(rank_models 1)
set(rank_store 2)
set(rank_parsers 2)
set(rank_sync 3)
set(rank_state 4)
set(rank_views 5)
set(rank_app 6)

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
set(faults 0)
foreach(file IN LISTS files)
  string(REGEX MATCH "^[a-z]+" folder "${file}")
  if(NOT DEFINED rank_${folder})
    message(SEND_ERROR "src/${file}: the folder '${folder}' has no layer; give it one in scripts/CheckLayers.cmake")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/src/${file}" includes REGEX "^#include \"[a-z]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" target "${line}")
    if(target STREQUAL folder)
      continue()
    endif()
    if(NOT DEFINED rank_${target} OR NOT rank_${target} LESS rank_${folder})
      message(SEND_ERROR "src/${file} (${folder}) must not include ${target}/: ${line}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) cross the layers upwards or sideways")
endif()
message(STATUS "Layers hold: ${SOURCE_DIR}/src")
