#include "zentlib/analytics/beacon_batch_writer.h"

#include <charconv>

#include "zentlib/core/utf8_text.h"

namespace Zentro::Zentlib {

namespace {

void AppendInt(std::string& out, int64_t v) {
    char buffer[24];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr);
}

void AppendKey(std::string& out, const char* key) {
    out += '"';
    out += key;
    out += "\":";
}

void AppendOptionalString(std::string& out, const std::optional<std::string>& s) {
    if (s)
        BeaconBatchWriter::AppendString(out, *s);
    else
        out += "null";
}

void AppendBeacon(std::string& out, const BeaconIndividuals& b) {
    out += '{';
    AppendKey(out, "level");
    BeaconBatchWriter::AppendString(out, b.level);
    out += ',';
    AppendKey(out, "module");
    BeaconBatchWriter::AppendString(out, b.module);
    out += ',';
    AppendKey(out, "event");
    BeaconBatchWriter::AppendString(out, b.event);
    out += ',';
    AppendKey(out, "data");
    AppendOptionalString(out, b.data);
    out += ',';
    AppendKey(out, "profiles");
    if (b.profiles) {
        out += '{';
        bool first = true;
        for (auto& [name, values] : *b.profiles) {
            if (!first) out += ',';
            first = false;
            BeaconBatchWriter::AppendString(out, name);
            out += ":[";
            for (size_t i = 0; i < values.size(); ++i) {
                if (i) out += ',';
                AppendInt(out, values[i]);
            }
            out += ']';
        }
        out += '}';
    } else {
        out += "null";
    }
    out += ',';
    AppendKey(out, "experiments");
    if (b.experiments) {
        out += '{';
        bool first = true;
        for (auto& [name, value] : *b.experiments) {
            if (!first) out += ',';
            first = false;
            BeaconBatchWriter::AppendString(out, name);
            out += ':';
            BeaconBatchWriter::AppendString(out, value);
        }
        out += '}';
    } else {
        out += "null";
    }
    out += ',';
    AppendKey(out, "fps_data");
    if (b.fps_data)
        out += b.fps_data->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    else
        out += "null";
    out += ',';
    AppendKey(out, "config_ver");
    AppendOptionalString(out, b.config_ver);
    out += ',';
    AppendKey(out, "local_time");
    BeaconBatchWriter::AppendString(out, b.local_time);
    out += ',';
    AppendKey(out, "local_date");
    BeaconBatchWriter::AppendString(out, b.local_date);
    out += ',';
    AppendKey(out, "record_num");
    AppendInt(out, b.record_num);
    out += ',';
    AppendKey(out, "time_ms");
    AppendInt(out, b.time_ms);
    out += ',';
    AppendKey(out, "record_age_ms");
    AppendInt(out, b.record_age_ms);
    out += ',';
    AppendKey(out, "session_num");
    AppendInt(out, b.session_num);
    out += ',';
    AppendKey(out, "session_ms");
    AppendInt(out, b.session_ms);
    out += ',';
    AppendKey(out, "run_ms");
    AppendInt(out, b.run_ms);
    out += ',';
    AppendKey(out, "transmit_num");
    if (b.transmit_num)
        AppendInt(out, *b.transmit_num);
    else
        out += "null";
    out += '}';
}

void AppendCommons(std::string& out, const BeaconCommons& c) {
    out += '{';
    const std::pair<const char*, const std::string*> texts[] = {
        {"system", &c.system},     {"component", &c.component},
        {"hostname", &c.hostname}, {"env", &c.env},
        {"ver", &c.ver},           {"os_name", &c.os_name},
        {"os_major", &c.os_major}, {"ua_name", &c.ua_name}};
    for (auto& [key, value] : texts) {
        AppendKey(out, key);
        BeaconBatchWriter::AppendString(out, *value);
        out += ',';
    }
    AppendKey(out, "country");
    AppendOptionalString(out, c.country);
    out += ',';
    AppendKey(out, "owner_company");
    BeaconBatchWriter::AppendString(out, c.owner_company);
    out += ',';
    AppendKey(out, "timezone_offset_min");
    AppendInt(out, c.timezone_offset_min);
    out += ',';
    AppendKey(out, "run_id");
    BeaconBatchWriter::AppendString(out, c.run_id);
    out += ',';
    AppendKey(out, "run_num");
    AppendInt(out, c.run_num);
    out += '}';
}

}  // namespace

void BeaconBatchWriter::AppendString(std::string& out, const std::string& text) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            // Copy the run of plain characters at once.
            size_t j = i + 1;
            while (j < text.size()) {
                const unsigned char d = static_cast<unsigned char>(text[j]);
                if (d < 0x20 || d == '"' || d == '\\' || d >= 0x80) break;
                ++j;
            }
            out.append(text, i, j - i);
            i = j;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                ++i;
                continue;
            case '\\':
                out += "\\\\";
                ++i;
                continue;
            case '\b':
                out += "\\b";
                ++i;
                continue;
            case '\f':
                out += "\\f";
                ++i;
                continue;
            case '\n':
                out += "\\n";
                ++i;
                continue;
            case '\r':
                out += "\\r";
                ++i;
                continue;
            case '\t':
                out += "\\t";
                ++i;
                continue;
            default:
                break;
        }
        if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
            continue;
        }
        // One U+FFFD per ill-formed unit, as the JSON library's replacing writer does.
        i += AppendUtf8Unit(out, text, i);
    }
    out += '"';
}

std::string BeaconBatchWriter::Write(const std::vector<BeaconIndividuals>& beacons,
                                     const BeaconCommons& common, int64_t clientSendingTimeMs) {
    std::string out;
    size_t estimate = 400;
    for (auto& b : beacons) estimate += 420 + (b.data ? b.data->size() * 5 / 4 : 0);
    out.reserve(estimate);
    out += "{\"beacons\":[";
    for (size_t i = 0; i < beacons.size(); ++i) {
        if (i) out += ',';
        AppendBeacon(out, beacons[i]);
    }
    out += "],\"common\":";
    AppendCommons(out, common);
    out += ",\"client_sending_time_ms\":";
    AppendInt(out, clientSendingTimeMs);
    out += '}';
    return out;
}

ordered_json BeaconBatchWriter::ToJson(const BeaconIndividuals& b) {
    ordered_json j = ordered_json::object();
    j["level"] = b.level;
    j["module"] = b.module;
    j["event"] = b.event;
    j["data"] = b.data ? ordered_json(*b.data) : ordered_json(nullptr);
    if (b.profiles) {
        j["profiles"] = ordered_json::object();
        for (auto& [name, values] : *b.profiles) j["profiles"][name] = values;
    } else {
        j["profiles"] = nullptr;
    }
    if (b.experiments) {
        j["experiments"] = ordered_json::object();
        for (auto& [name, value] : *b.experiments) j["experiments"][name] = value;
    } else {
        j["experiments"] = nullptr;
    }
    j["fps_data"] = b.fps_data ? *b.fps_data : ordered_json(nullptr);
    j["config_ver"] = b.config_ver ? ordered_json(*b.config_ver) : ordered_json(nullptr);
    j["local_time"] = b.local_time;
    j["local_date"] = b.local_date;
    j["record_num"] = b.record_num;
    j["time_ms"] = b.time_ms;
    j["record_age_ms"] = b.record_age_ms;
    j["session_num"] = b.session_num;
    j["session_ms"] = b.session_ms;
    j["run_ms"] = b.run_ms;
    j["transmit_num"] = b.transmit_num ? ordered_json(*b.transmit_num) : ordered_json(nullptr);
    return j;
}

ordered_json BeaconBatchWriter::ToJson(const BeaconCommons& c) {
    ordered_json j = ordered_json::object();
    j["system"] = c.system;
    j["component"] = c.component;
    j["hostname"] = c.hostname;
    j["env"] = c.env;
    j["ver"] = c.ver;
    j["os_name"] = c.os_name;
    j["os_major"] = c.os_major;
    j["ua_name"] = c.ua_name;
    j["country"] = c.country ? ordered_json(*c.country) : ordered_json(nullptr);
    j["owner_company"] = c.owner_company;
    j["timezone_offset_min"] = c.timezone_offset_min;
    j["run_id"] = c.run_id;
    j["run_num"] = c.run_num;
    return j;
}

ordered_json BeaconBatchWriter::Document(const std::vector<BeaconIndividuals>& beacons,
                                         const BeaconCommons& common, int64_t clientSendingTimeMs) {
    ordered_json doc = ordered_json::object();
    doc["beacons"] = ordered_json::array();
    for (auto& b : beacons) doc["beacons"].push_back(ToJson(b));
    doc["common"] = ToJson(common);
    doc["client_sending_time_ms"] = clientSendingTimeMs;
    return doc;
}

}  // namespace Zentro::Zentlib
