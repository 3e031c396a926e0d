#pragma once
// The records of the beacon wire format: one BeaconCommons per run, sent with
// every batch as "common", and one BeaconIndividuals per beacon. Field order is
// the wire order.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zentlib/core/ordered_map.h"
#include "zentlib/core/value_text.h"

namespace Zentro::Zentlib {

struct BeaconCommons {
    std::string system;
    std::string component;
    std::string hostname;
    std::string env;
    std::string ver;
    std::string os_name;
    std::string os_major;
    std::string ua_name;
    std::optional<std::string> country;
    std::string owner_company = "zentro";
    int timezone_offset_min = 0;
    std::string run_id;
    int run_num = 0;
};

struct BeaconIndividuals {
    std::string level;
    std::string module;
    std::string event;
    std::optional<std::string> data;
    // section name -> [total ms, count]
    std::optional<std::map<std::string, std::vector<int>>> profiles;
    // experiment name -> chosen value, in the order the experiments were chosen
    std::optional<OrderedMap<std::string>> experiments;
    std::shared_ptr<const ordered_json> fps_data;  // null: no measurement yet
    std::optional<std::string> config_ver;
    std::string local_time;
    std::string local_date;
    int record_num = 0;
    int64_t time_ms = 0;
    int64_t record_age_ms = 0;
    int session_num = 0;
    int64_t session_ms = 0;
    int64_t run_ms = 0;
    std::optional<int64_t> transmit_num;
};

}  // namespace Zentro::Zentlib
