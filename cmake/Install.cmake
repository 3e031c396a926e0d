# cmake --install: the libraries, their headers under one include root, a CMake
# package (find_package(Zentlib 0.1) gives Zentlib::zentlib and Zentlib::vexel)
# and a pkg-config file. The libraries are static: what they link privately
# (libcurl) still goes into every program that links them, so the package
# finds it too.
include(CMakePackageConfigHelpers)

# A sanitized build (./dev test's build-test/) carries its sanitizer into every
# program that links the install; games install the Release build (./dev install).
if(ZENTLIB_SANITIZE)
  install(CODE "message(WARNING \"this build is compiled with -fsanitize=${ZENTLIB_SANITIZE}: a game that links this install gets the sanitizer too; install a plain build (./dev install PREFIX)\")")
endif()

set(targets zentlib vexel zentlib_json)
if(TARGET zentlib_json_instances)
  list(APPEND targets zentlib_json_instances)
endif()
install(TARGETS ${targets} EXPORT ZentlibTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

foreach(dir zentlib platform)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/ DESTINATION ${ZENTLIB_INSTALL_INCLUDEDIR}/${dir}
    FILES_MATCHING PATTERN "*.h")
endforeach()
if(TARGET zentlib_json_instances)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/cmake/json_hook/ DESTINATION ${ZENTLIB_INSTALL_INCLUDEDIR}/json_hook)
endif()

set(ZENTLIB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zentlib)
install(EXPORT ZentlibTargets NAMESPACE Zentlib:: DESTINATION ${ZENTLIB_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZentlibConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZentlibConfig.cmake INSTALL_DESTINATION ${ZENTLIB_CMAKE_DIR})
# Before 1.0 a minor version may change the interface: 0.1.x answers for 0.1 only.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZentlibConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZentlibConfig.cmake ${PROJECT_BINARY_DIR}/ZentlibConfigVersion.cmake
  DESTINATION ${ZENTLIB_CMAKE_DIR})

# pkg-config: the same flags as the CMake package, the sanitizer's included.
set(ZENTLIB_PC_LIBS "-lzentlib -lvexel")
set(ZENTLIB_PC_CFLAGS "-I\${includedir}")
if(TARGET zentlib_json_instances)
  string(APPEND ZENTLIB_PC_LIBS " -lzentlib_json_instances")
  string(APPEND ZENTLIB_PC_CFLAGS " -isystem \${includedir}/json_hook")
endif()
if(ZENTLIB_SANITIZE)
  string(APPEND ZENTLIB_PC_LIBS " -fsanitize=${ZENTLIB_SANITIZE}")
endif()
# Relocatable: the prefix is found from the file's own place, so that
# cmake --install --prefix DIR gives a file that is right in DIR.
file(RELATIVE_PATH ZENTLIB_PC_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" ZENTLIB_PC_PREFIX "${ZENTLIB_PC_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zentlib.pc.in ${PROJECT_BINARY_DIR}/zentlib.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zentlib.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
