# Every folder's sources are globbed so that adding a file never means editing a
# shared list; CONFIGURE_DEPENDS re-globs on each build.
function(zentlib_sources out)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# One test program per folder under tests/, each test in its own process.
#
# With ZENTLIB_THREADED_TESTS_ONLY the program keeps only the files that mention
# "Threaded" (where the threaded suites live) and the folder's support files
# (every .cpp not named *_test.cpp); a folder with no threaded suite builds no
# program. The contents are read at configure time, and ./dev configures before
# every build.
function(zentlib_test_folder name dir)
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(ZENTLIB_THREADED_TESTS_ONLY)
    set(kept)
    set(threaded FALSE)
    foreach(src ${found})
      if(NOT src MATCHES "_test\\.cpp$")
        list(APPEND kept ${src})
        continue()
      endif()
      file(STRINGS ${src} hits REGEX "Threaded" LIMIT_COUNT 1)
      if(hits)
        list(APPEND kept ${src})
        set(threaded TRUE)
      endif()
    endforeach()
    if(NOT threaded)
      return()
    endif()
    set(found ${kept})
  endif()
  if(NOT found)
    return()
  endif()
  add_executable(${name} ${found})
  # First on the path, so that the library's headers are read from the source
  # tree, as the library itself reads them (see cmake/Library.cmake).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${ZENTLIB_BATCH_TESTS}
    UNITY_BUILD_BATCH_SIZE ${ZENTLIB_TEST_BATCH})
  if(ZENTLIB_BATCH_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A file included into a batch counts as a header to g++, which then warns
    # of every fixture in an anonymous namespace that a test class derives from.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  target_link_libraries(${name} PRIVATE ${ARGN} zentlib_testsupport GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS ${name})
endfunction()
