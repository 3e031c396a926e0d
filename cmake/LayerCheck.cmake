# Holds the folder graph of docs/ARCHITECTURE.md ("Layers"): every include of
# the library's own headers must point to a lower floor, or be one of the few
# back edges the design forces. A new upward include fails with the file and
# the header named.
#
#   cmake -DROOT=<source tree> -P cmake/LayerCheck.cmake
#   cmake -DSELF_TEST=<scratch folder> -P cmake/LayerCheck.cmake
#
# The self-test builds a small tree with one allowed and one forbidden edge of
# each kind and checks that exactly the forbidden ones are reported.
cmake_minimum_required(VERSION 3.20)

# The library's folders, lowest first: a folder may include those before it.
set(ZENTLIB_FLOORS core services ui net analytics config game diagnostics ads bootstrap)

# Back edges the design forces, as "from-folder>header": a beacon carries the
# session clock and the latest frame-rate summary.
set(ZENTLIB_BACK_EDGES
  "analytics>zentlib/game/session_service.h"
  "analytics>zentlib/diagnostics/fps_service.h")

# What each top folder of the tree may include, besides the standard library
# and outside packages (platform/ never includes the library).
set(TREE_MAY_INCLUDE_platform platform)
set(TREE_MAY_INCLUDE_zentlib platform zentlib)
set(TREE_MAY_INCLUDE_game_integration platform zentlib game_integration)

# Appends one message per forbidden include under `root` to the list `out`.
function(layer_violations root out)
  set(found)
  list(LENGTH ZENTLIB_FLOORS floorCount)
  foreach(top platform zentlib game_integration)
    file(GLOB_RECURSE sources RELATIVE ${root} ${root}/${top}/*.h ${root}/${top}/*.cpp)
    foreach(rel ${sources})
      string(REGEX MATCH "^zentlib/([a-z_]+)/" ignored "${rel}")
      set(fromFolder "${CMAKE_MATCH_1}")
      # Only the include lines: other lines may hold brackets or semicolons,
      # which a CMake list does not keep apart.
      file(STRINGS ${root}/${rel} lines REGEX "^[ \t]*#[ \t]*include")
      foreach(line IN LISTS lines)
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
          continue()
        endif()
        set(header "${CMAKE_MATCH_1}")
        if(NOT header MATCHES "^(platform|zentlib|game_integration|tests|tools|bench)/")
          continue()
        endif()
        set(headerTop "${CMAKE_MATCH_1}")
        if(NOT headerTop IN_LIST TREE_MAY_INCLUDE_${top})
          list(APPEND found "${rel}: ${top}/ must not include ${header}")
          continue()
        endif()
        if(NOT top STREQUAL "zentlib" OR NOT headerTop STREQUAL "zentlib")
          continue()
        endif()
        if(NOT header MATCHES "^zentlib/([a-z_]+)/")
          continue()
        endif()
        set(toFolder "${CMAKE_MATCH_1}")
        if(toFolder STREQUAL fromFolder)
          continue()
        endif()
        list(FIND ZENTLIB_FLOORS "${fromFolder}" fromFloor)
        list(FIND ZENTLIB_FLOORS "${toFolder}" toFloor)
        if(fromFloor EQUAL -1 OR toFloor EQUAL -1)
          list(APPEND found "${rel}: zentlib/${fromFolder} or zentlib/${toFolder} has no floor in cmake/LayerCheck.cmake")
        elseif(toFloor GREATER fromFloor AND NOT "${fromFolder}>${header}" IN_LIST ZENTLIB_BACK_EDGES)
          list(APPEND found "${rel}: ${fromFolder} sits below ${toFolder} and must not include ${header}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

if(DEFINED SELF_TEST)
  set(tree "${SELF_TEST}/layer_check_tree")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/zentlib/analytics/beacon.cpp"
    "#include \"zentlib/game/session_service.h\"\n#include \"zentlib/core/time_utils.h\"\n")
  file(WRITE "${tree}/zentlib/analytics/upward.cpp"
    "#include <string>\n  #  include \"zentlib/game/game_central.h\"\n")
  file(WRITE "${tree}/zentlib/core/upward.h" "#include \"zentlib/bootstrap/zentlib_infra.h\"\n")
  file(WRITE "${tree}/zentlib/newfolder/thing.h" "#include \"zentlib/core/time_utils.h\"\n")
  file(WRITE "${tree}/platform/engine/upward.h" "#include \"zentlib/core/time_utils.h\"\n")
  file(WRITE "${tree}/game_integration/down.cpp" "#include \"zentlib/ads/ads_system.h\"\n")
  layer_violations("${tree}" got)
  set(expected
    "platform/engine/upward.h: platform/ must not include zentlib/core/time_utils.h"
    "zentlib/analytics/upward.cpp: analytics sits below game and must not include zentlib/game/game_central.h"
    "zentlib/core/upward.h: core sits below bootstrap and must not include zentlib/bootstrap/zentlib_infra.h"
    "zentlib/newfolder/thing.h: zentlib/newfolder or zentlib/core has no floor in cmake/LayerCheck.cmake")
  list(SORT got)
  file(REMOVE_RECURSE "${tree}")
  if(NOT got STREQUAL expected)
    string(REPLACE ";" "\n  " gotText "${got}")
    string(REPLACE ";" "\n  " expectedText "${expected}")
    message(FATAL_ERROR "layer check self-test: expected\n  ${expectedText}\ngot\n  ${gotText}")
  endif()
  message(STATUS "layer check self-test: the four forbidden includes were reported, the allowed ones not")
  return()
endif()

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "give -DROOT=<source tree> or -DSELF_TEST=<scratch folder>")
endif()
layer_violations("${ROOT}" violations)
if(violations)
  list(LENGTH violations count)
  string(REPLACE ";" "\n" text "${violations}")
  message(FATAL_ERROR "${count} include(s) against the folder graph of docs/ARCHITECTURE.md:\n${text}")
endif()
message(STATUS "the folder graph holds")
