/*
 * Turns tracked beacons into the JSON text of a batch, written straight into one growing string
 * without building a JSON tree first. Write produces the whole body: the records, then the fields
 * common to the batch, then the sending time. WriteRecords produces just the comma-separated
 * records. Both run through AppendRecords, which carries one summary cache over its records, and
 * text values end up in AppendString for quoting and escaping. ToJson and Document build the same
 * members in the same order as a JSON value, so a member added, renamed or moved in one form has
 * to change in the other too.
 */
#include "zentlib/analytics/beacon_batch_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "zentlib/core/utf8_text.h"

namespace Zentro::Zentlib {

namespace {

// Twenty characters is exactly the longest int64_t, "-9223372036854775808", so the conversion
// cannot run out of room. With 5 characters already in out and v = -42, the string grows to 25,
// the digits end at offset 8, and it is cut back to 8.
void AppendInt(std::string& out, int64_t v) {
    // Written in place: the room of the longest number, then cut to the digits.
    const size_t at = out.size();
    out.resize(at + 20);
    char* begin = out.data() + at;
    out.resize(static_cast<size_t>(std::to_chars(begin, begin + 20, v).ptr - out.data()));
}

// A fixed piece of the wire text (keys with their quotes, colon and the comma
// before them), its length known at compile time.
template <size_t N>
void AppendLiteral(std::string& out, const char (&text)[N]) {
    // N counts the literal's terminating zero, which must not reach the output: "null" has N = 5
    // and appends 4 characters.
    out.append(text, N - 1);
}

// An absent value becomes null, while a present but empty one becomes "", so a reader can tell the
// two apart.
void AppendOptionalString(std::string& out, const std::optional<std::string>& s) {
    if (s)
        BeaconBatchWriter::AppendString(out, *s);
    else
        AppendLiteral(out, "null");
}

// Numbers and their keys gathered on the stack and appended at once: every
// beacon ends in seven of them, and an append of its own costs each piece a
// call. Holds keys of literals only, which with seven numbers of at most 20
// characters stay well within the buffer.
class NumberRun {
  public:
    template <size_t N>
    void Put(const char (&text)[N]) {
        // Nothing checks the room left here; the fixed set of keys in AppendBeacon is what keeps
        // the copy inside the buffer. Recount the total below before adding a key.
        std::memcpy(_end, text, N - 1);
        _end += N - 1;
    }
    // Conversion continues at the current end and is bounded by the end of the buffer. An int64_t
    // argument picks this overload, a literal such as "null" the one above.
    void Put(int64_t value) { _end = std::to_chars(_end, _text + sizeof _text, value).ptr; }
    void AppendTo(std::string& out) const { out.append(_text, static_cast<size_t>(_end - _text)); }

  private:
    // The keys and the closing brace in AppendBeacon take 98 characters and seven numbers at most
    // 140, so 238 of the 320 are used at worst.
    char _text[320];
    // Points into this very object, so a copied NumberRun would go on writing into the buffer of
    // the one it was copied from. Use it in place and do not copy it.
    char* _end = _text;
};

// The text of the frame-rate summary last written into the body. Beacons
// tracked in the same measurement window share one summary object, which
// never changes once made, so its text is written once per batch and copied
// for the others; the cache lives for one body only.
struct SummaryText {
    // Compared by address, not by content: two equal summaries held in separate objects are each
    // written out.
    const ordered_json* summary = nullptr;
    // Kept as an offset and a length rather than a pointer, because the body may reallocate as it
    // grows. They hold as long as the text before them is only appended to.
    size_t at = 0, length = 0;
};

// Just the latest summary is remembered. For beacons with summaries A, A, B, A the text of A is
// generated for the first, copied for the second and generated again for the fourth, which costs
// time but gives the same output.
void AppendSummary(std::string& out, const ordered_json& summary, SummaryText& last) {
    if (last.summary == &summary) {
        // Appending a string's own substring is well defined for std::string, even when the append
        // has to reallocate.
        out.append(out, last.at, last.length);
        return;
    }
    last.summary = &summary;
    last.at = out.size();
    BeaconBatchWriter::AppendJson(out, summary);
    // Known only once the summary is written in full, hence the start offset taken before it.
    last.length = out.size() - last.at;
}

// Each key literal brings its own leading comma, so the order of the calls is the order of the
// members and the first key alone goes without one.
void AppendBeacon(std::string& out, const BeaconIndividuals& b, SummaryText& summary) {
    AppendLiteral(out, "{\"level\":");
    BeaconBatchWriter::AppendString(out, b.level);
    AppendLiteral(out, ",\"module\":");
    BeaconBatchWriter::AppendString(out, b.module);
    AppendLiteral(out, ",\"event\":");
    BeaconBatchWriter::AppendString(out, b.event);
    AppendLiteral(out, ",\"data\":");
    // The payload goes out as a JSON string, not as nested JSON: data holding {"a":1} is written
    // as "{\"a\":1}", and the receiver has to parse it a second time.
    AppendOptionalString(out, b.data);
    AppendLiteral(out, ",\"profiles\":");
    // Absent profiles are written as null and an empty set as {}; experiments below follow the
    // same rule.
    if (b.profiles) {
        out += '{';
        bool first = true;
        for (auto& [name, values] : *b.profiles) {
            if (!first) out += ',';
            first = false;
            BeaconBatchWriter::AppendString(out, name);
            AppendLiteral(out, ":[");
            for (size_t i = 0; i < values.size(); ++i) {
                if (i) out += ',';
                AppendInt(out, values[i]);
            }
            out += ']';
        }
        out += '}';
    } else {
        AppendLiteral(out, "null");
    }
    AppendLiteral(out, ",\"experiments\":");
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
        AppendLiteral(out, "null");
    }
    AppendLiteral(out, ",\"fps_data\":");
    if (b.fps_data)
        AppendSummary(out, *b.fps_data, summary);
    else
        AppendLiteral(out, "null");
    AppendLiteral(out, ",\"config_ver\":");
    AppendOptionalString(out, b.config_ver);
    AppendLiteral(out, ",\"local_time\":");
    BeaconBatchWriter::AppendString(out, b.local_time);
    AppendLiteral(out, ",\"local_date\":");
    BeaconBatchWriter::AppendString(out, b.local_date);
    // From here on the pieces collect on the stack and reach out only with AppendTo, so nothing
    // may be appended to out directly in between or it would land ahead of these numbers.
    NumberRun tail;
    tail.Put(",\"record_num\":");
    tail.Put(b.record_num);
    tail.Put(",\"time_ms\":");
    tail.Put(b.time_ms);
    tail.Put(",\"record_age_ms\":");
    tail.Put(b.record_age_ms);
    tail.Put(",\"session_num\":");
    tail.Put(b.session_num);
    tail.Put(",\"session_ms\":");
    tail.Put(b.session_ms);
    tail.Put(",\"run_ms\":");
    tail.Put(b.run_ms);
    tail.Put(",\"transmit_num\":");
    if (b.transmit_num)
        tail.Put(*b.transmit_num);
    else
        tail.Put("null");
    tail.Put("}");
    tail.AppendTo(out);
}

// Writes a complete object with both braces, so the caller adds only the key in front of it. Of
// these fields only the country may be null.
void AppendCommons(std::string& out, const BeaconCommons& c) {
    AppendLiteral(out, "{\"system\":");
    BeaconBatchWriter::AppendString(out, c.system);
    AppendLiteral(out, ",\"component\":");
    BeaconBatchWriter::AppendString(out, c.component);
    AppendLiteral(out, ",\"hostname\":");
    BeaconBatchWriter::AppendString(out, c.hostname);
    AppendLiteral(out, ",\"env\":");
    BeaconBatchWriter::AppendString(out, c.env);
    AppendLiteral(out, ",\"ver\":");
    BeaconBatchWriter::AppendString(out, c.ver);
    AppendLiteral(out, ",\"os_name\":");
    BeaconBatchWriter::AppendString(out, c.os_name);
    AppendLiteral(out, ",\"os_major\":");
    BeaconBatchWriter::AppendString(out, c.os_major);
    AppendLiteral(out, ",\"ua_name\":");
    BeaconBatchWriter::AppendString(out, c.ua_name);
    AppendLiteral(out, ",\"country\":");
    AppendOptionalString(out, c.country);
    AppendLiteral(out, ",\"owner_company\":");
    BeaconBatchWriter::AppendString(out, c.owner_company);
    AppendLiteral(out, ",\"timezone_offset_min\":");
    AppendInt(out, c.timezone_offset_min);
    AppendLiteral(out, ",\"run_id\":");
    BeaconBatchWriter::AppendString(out, c.run_id);
    AppendLiteral(out, ",\"run_num\":");
    AppendInt(out, c.run_num);
    out += '}';
}

// Bytes a JSON string literal cannot hold as they are: the quote, the
// backslash, control characters, and everything above ASCII, which is checked
// as UTF-8 (and replaced where ill-formed).
constexpr auto SPECIAL_BYTES = [] {
    // Filled at compile time. Look it up through an unsigned char, since a plain char may be
    // negative for bytes from 0x80 up. The byte 0x7f counts as plain and is copied as it is.
    std::array<bool, 256> special{};
    for (int c = 0; c < 256; ++c) special[c] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
    return special;
}();

}  // namespace

// Appends text as a quoted JSON literal; empty text gives "". The first scan looks for a byte
// needing care, and only when it finds one does the slower loop below run. The text must not be
// out itself, because growing out could move the bytes being read.
void BeaconBatchWriter::AppendString(std::string& out, const std::string& text) {
    static const char* hex = "0123456789abcdef";
    const char* data = text.data();
    const size_t size = text.size();
    size_t i = 0;
    while (i < size && !SPECIAL_BYTES[static_cast<unsigned char>(data[i])]) ++i;
    if (i == size) {
        // Plain text, the usual case (keys, names, numbers as text): the
        // quotes and the text in one go.
        const size_t at = out.size();
        out.resize(at + size + 2);
        char* to = out.data() + at;
        to[0] = '"';
        std::memcpy(to + 1, data, size);
        to[size + 1] = '"';
        return;
    }
    out += '"';
    // The first scan has already proved these i bytes plain, so the loop starts at the first
    // special one.
    out.append(data, i);
    while (i < size) {
        // Copy the run of plain characters at once.
        size_t j = i;
        while (j < size && !SPECIAL_BYTES[static_cast<unsigned char>(data[j])]) ++j;
        if (j > i) {
            out.append(data + i, j - i);
            i = j;
            if (i == size) break;
        }
        const unsigned char c = static_cast<unsigned char>(data[i]);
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

namespace {

// An object's key with its colon, after a comma unless it comes first; a plain
// key (the usual case) in one go.
void AppendKey(std::string& out, const std::string& key, bool comma) {
    const char* data = key.data();
    const size_t size = key.size();
    size_t plain = 0;
    while (plain < size && !SPECIAL_BYTES[static_cast<unsigned char>(data[plain])]) ++plain;
    // A key with a special byte takes the general path, which yields the same layout of comma,
    // quoted key and colon.
    if (plain < size) {
        if (comma) out += ',';
        BeaconBatchWriter::AppendString(out, key);
        out += ':';
        return;
    }
    const size_t at = out.size();
    // The 3 stands for two quotes and the colon. The key fps after a comma takes 3 + 3 + 1 = 7
    // characters: ,"fps":
    out.resize(at + size + 3 + (comma ? 1 : 0));
    char* to = out.data() + at;
    if (comma) *to++ = ',';
    *to++ = '"';
    std::memcpy(to, data, size);
    to[size] = '"';
    to[size + 1] = ':';
}

}  // namespace

// Writes compact text without spaces, calling itself for nested arrays and objects, so the stack
// depth follows the nesting of the value. Object members come out in the order they were inserted,
// which ordered_json preserves.
void BeaconBatchWriter::AppendJson(std::string& out, const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::null:
            AppendLiteral(out, "null");
            return;
        case ordered_json::value_t::boolean:
            if (*value.get_ptr<const ordered_json::boolean_t*>())
                AppendLiteral(out, "true");
            else
                AppendLiteral(out, "false");
            return;
        case ordered_json::value_t::number_integer:
            AppendInt(out, *value.get_ptr<const ordered_json::number_integer_t*>());
            return;
        // Kept apart from AppendInt because values above the int64_t maximum would turn negative
        // there. The largest, 18446744073709551615, has 20 digits and fits the buffer.
        case ordered_json::value_t::number_unsigned: {
            char buffer[24];
            auto r = std::to_chars(buffer, buffer + sizeof buffer,
                                   *value.get_ptr<const ordered_json::number_unsigned_t*>());
            out.append(buffer, r.ptr);
            return;
        }
        case ordered_json::value_t::number_float: {
            const double x = *value.get_ptr<const ordered_json::number_float_t*>();
            // JSON has no notation for NaN or infinity, so they become null and the body stays
            // parseable.
            if (!std::isfinite(x)) {
                AppendLiteral(out, "null");
                return;
            }
            // The library's own shortest-digits conversion, which its writer calls.
            char buffer[64];
            out.append(buffer, nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, x));
            return;
        }
        case ordered_json::value_t::string:
            AppendString(out, *value.get_ptr<const ordered_json::string_t*>());
            return;
        case ordered_json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value.get_ref<const ordered_json::array_t&>()) {
                if (!first) out += ',';
                first = false;
                AppendJson(out, element);
            }
            out += ']';
            return;
        }
        case ordered_json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.get_ref<const ordered_json::object_t&>()) {
                AppendKey(out, key, !first);
                first = false;
                AppendJson(out, member);
            }
            out += '}';
            return;
        }
        default:
            // Binary values and the parser's discarded marker never come from
            // payloads; the library writes them as it likes.
            out += value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
            return;
    }
}

namespace {

// Only a size to reserve, never a limit: too low a guess costs a reallocation. The extra quarter
// leaves room for escaping in the payload, so 1000 bytes of data count as 420 + 1250 = 1670.
size_t RecordsEstimate(const std::vector<BeaconIndividuals>& beacons) {
    size_t estimate = 0;
    for (auto& b : beacons) estimate += 420 + (b.data ? b.data->size() * 5 / 4 : 0);
    return estimate;
}

void AppendRecords(std::string& out, const std::vector<BeaconIndividuals>& beacons) {
    // One cache per call, because its offsets are valid only in this out. They count from the
    // start of the string, so text already in front of the records, as in Write, does no harm.
    SummaryText summary;
    for (size_t i = 0; i < beacons.size(); ++i) {
        if (i) out += ',';
        AppendBeacon(out, beacons[i], summary);
    }
}

}  // namespace

// Returns the records without surrounding brackets. No beacons give an empty string, so whoever
// joins several results must put a comma only between non-empty ones.
std::string BeaconBatchWriter::WriteRecords(const std::vector<BeaconIndividuals>& beacons) {
    std::string out;
    out.reserve(RecordsEstimate(beacons));
    AppendRecords(out, beacons);
    return out;
}

// With no beacons the array is still written, as "beacons":[].
std::string BeaconBatchWriter::Write(const std::vector<BeaconIndividuals>& beacons,
                                     const BeaconCommons& common, int64_t clientSendingTimeMs) {
    std::string out;
    out.reserve(400 + RecordsEstimate(beacons));
    out += "{\"beacons\":[";
    AppendRecords(out, beacons);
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
    // Both branches are wrapped in ordered_json because the conditional operator needs one common
    // type. The payload stays a string here too and is not parsed.
    j["data"] = b.data ? ordered_json(*b.data) : ordered_json(nullptr);
    if (b.profiles) {
        // Set before the loop so that an empty set of profiles yields {} and not a missing member.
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
    // Copies the whole summary into each record; the sharing between beacons that the text writer
    // makes use of is lost here.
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

// Costs a tree of all the records on top of the beacons themselves, where Write needs just the
// output string.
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
