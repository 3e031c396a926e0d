# What the installed libraries (zentlib, vexel and the JSON pieces they use)
# give the targets that link them, the same from this tree and from an install.
include(GNUInstallDirs)

# The include root of an install: zentlib/ and platform/ go under one folder of
# their own, so that a prefix such as /usr/local gets no folder named
# "platform" at its top.
set(ZENTLIB_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/zentlib" CACHE STRING
  "Include root of the installed headers, under the install prefix")

# The include root a target linking the library gets from this tree. The
# headers are included as "zentlib/…" and "platform/…" from the top of the
# source tree, which also holds tests/, tools/ and bench/: a game that adds this
# tree as a subdirectory must not find those on its include path. So the build
# tree gets a folder with links to the two header folders only, and that is the
# root the targets pass on. The library's own code, the tests and the tools
# compile from the source root itself, so that their diagnostics name the
# source files.
set(ZENTLIB_BUILD_INCLUDEDIR "${PROJECT_BINARY_DIR}/include")
file(MAKE_DIRECTORY "${ZENTLIB_BUILD_INCLUDEDIR}")
foreach(dir zentlib platform)
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${dir}" "${ZENTLIB_BUILD_INCLUDEDIR}/${dir}"
    RESULT link_result SYMBOLIC)
  if(NOT link_result EQUAL 0)
    message(WARNING "Zentlib: cannot link ${dir}/ into ${ZENTLIB_BUILD_INCLUDEDIR} "
      "(${link_result}); targets linking the library get the whole source tree as include root")
    set(ZENTLIB_BUILD_INCLUDEDIR "${PROJECT_SOURCE_DIR}")
    break()
  endif()
endforeach()

# zentlib_library(TARGET): a library of this tree that others link, in this
# tree, through add_subdirectory (as Zentlib::TARGET) and once installed.
function(zentlib_library target)
  add_library(Zentlib::${target} ALIAS ${target})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_include_directories(${target} INTERFACE
    "$<BUILD_INTERFACE:${ZENTLIB_BUILD_INCLUDEDIR}>"
    "$<INSTALL_INTERFACE:${ZENTLIB_INSTALL_INCLUDEDIR}>")
  target_compile_features(${target} PUBLIC cxx_std_20)
  # Each function and object in a section of its own, so that a game linking
  # with --gc-sections keeps only what it reaches (bench/binary_size.sh).
  target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  zentlib_sanitizer_runtime(${target})
endfunction()

# A sanitized static library needs the sanitizer's runtime in every program
# that links it, whether or not the program's own code is sanitized.
function(zentlib_sanitizer_runtime target)
  if(ZENTLIB_SANITIZE)
    target_link_options(${target} INTERFACE -fsanitize=${ZENTLIB_SANITIZE})
  endif()
endfunction()
