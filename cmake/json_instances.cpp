// The one compiled copy of what cmake/json_hook/nlohmann/json.hpp declares.
#include <nlohmann/json.hpp>

ZENTLIB_JSON_INSTANCES(, nlohmann::ordered_json)
