# zentlib_json: nlohmann json as every target here uses it. With
# ZENTLIB_JSON_INSTANCES (the default) the parser, lexer and serializer of
# nlohmann::ordered_json are compiled once, in json_instances.cpp, and declared
# extern everywhere else through a header that stands in front of
# <nlohmann/json.hpp> (json_hook/). Most files parse or dump JSON, and compiling
# those templates again in each one was the largest single cost of the
# sanitizer builds. A JSON_* configuration macro, should one be needed, goes to
# every target (add_compile_definitions), so that the instances get it too.
option(ZENTLIB_JSON_INSTANCES "Compile nlohmann json's parser and serializer once" ON)

add_library(zentlib_json INTERFACE)
target_link_libraries(zentlib_json INTERFACE nlohmann_json::nlohmann_json)
if(ZENTLIB_JSON_INSTANCES)
  add_library(zentlib_json_instances STATIC ${CMAKE_CURRENT_LIST_DIR}/json_instances.cpp)
  # SYSTEM: the stand-in uses #include_next, which -Wpedantic would flag. An
  # install puts it under the headers' root (cmake/Install.cmake); it must come
  # before the JSON library's own folder, which as the dependency it does.
  target_include_directories(zentlib_json_instances SYSTEM PUBLIC
    "$<BUILD_INTERFACE:${CMAKE_CURRENT_LIST_DIR}/json_hook>"
    # Absolute (through the install prefix) because a relative install path is
    # resolved for the include directories but not for their SYSTEM list.
    "$<INSTALL_INTERFACE:$<INSTALL_PREFIX>/${ZENTLIB_INSTALL_INCLUDEDIR}/json_hook>")
  target_link_libraries(zentlib_json_instances PUBLIC nlohmann_json::nlohmann_json)
  target_compile_options(zentlib_json_instances PRIVATE -ffunction-sections -fdata-sections)
  zentlib_sanitizer_runtime(zentlib_json_instances)
  target_link_libraries(zentlib_json INTERFACE zentlib_json_instances)
endif()
