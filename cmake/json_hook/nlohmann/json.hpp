// Stands in front of the system's <nlohmann/json.hpp> on the include path of
// every target that links zentlib_json (cmake/Json.cmake): it includes the real
// header, then declares that the heavy parts of nlohmann::ordered_json, the
// library's JSON type (the parser, lexer and serializer for text), are compiled
// once, in cmake/json_instances.cpp, instead of in every file that parses or
// dumps JSON. Under the sanitizers those parts were more than half the compile
// time of a typical test file. Nothing changes in behaviour: the same code,
// compiled with the same flags, only once.
#pragma once
#include_next <nlohmann/json.hpp>
#include <string>

#define ZENTLIB_JSON_INSTANCES(KEYWORD, JSON)                                         \
    KEYWORD template class nlohmann::detail::serializer<JSON>;                        \
    KEYWORD template class nlohmann::detail::parser<                                  \
        JSON, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>; \
    KEYWORD template class nlohmann::detail::lexer<                                   \
        JSON, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>; \
    KEYWORD template class nlohmann::detail::parser<                                  \
        JSON, nlohmann::detail::iterator_input_adapter<const char*>>;                 \
    KEYWORD template class nlohmann::detail::lexer<                                   \
        JSON, nlohmann::detail::iterator_input_adapter<const char*>>;                 \
    KEYWORD template class nlohmann::detail::json_sax_dom_parser<JSON>;               \
    KEYWORD template class nlohmann::detail::json_sax_dom_callback_parser<JSON>;

ZENTLIB_JSON_INSTANCES(extern, nlohmann::ordered_json)
