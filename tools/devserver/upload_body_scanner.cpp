#include "tools/devserver/upload_body_scanner.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "zentlib/core/bounded_json.h"

namespace DevServer {

namespace {

// The fixed text before each value of a record ("{\"level\":", ",\"module\":"
// ...) and what the value holds, in wire order.
struct ScannedKey {
    std::string prefix;
    WireValue kind;
};

std::vector<ScannedKey> ScannedKeys(const std::vector<std::string>& keys) {
    std::vector<ScannedKey> scanned;
    for (const auto& key : keys)
        scanned.push_back({(scanned.empty() ? "{\"" : ",\"") + key + "\":", WireValueOf(key)});
    return scanned;
}

// Nesting below a record's member beyond this goes to the document check.
constexpr int MAX_SCANNED_DEPTH = 16;
// Objects inside a member with more members than this go to the document
// check: repeated keys are looked for pairwise.
constexpr size_t MAX_SCANNED_MEMBERS = 32;
// Integers of more digits may not fit 64 bits: the document check reads them.
constexpr size_t MAX_SCANNED_DIGITS = 18;

// The length of the well-formed UTF-8 sequence at `p` (the ranges the JSON
// library's reader accepts), 0 when it is ill-formed.
size_t Utf8SequenceAt(const unsigned char* p, const unsigned char* end) {
    const auto in = [&](size_t i, unsigned lo, unsigned hi) {
        return p + i < end && p[i] >= lo && p[i] <= hi;
    };
    const unsigned c = p[0];
    if (c >= 0xC2 && c <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
    if (c == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3)
        return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (c == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Every reading step returns false where the body leaves the writer's form;
// the scan then gives up at once.
class BodyScanner {
  public:
    explicit BodyScanner(std::string_view body)
        : _p(reinterpret_cast<const unsigned char*>(body.data())), _end(_p + body.size()) {}

    bool AtEnd() const { return _p == _end; }

    bool Literal(std::string_view text) {
        if (static_cast<size_t>(_end - _p) < text.size() ||
            std::memcmp(_p, text.data(), text.size()) != 0)
            return false;
        _p += text.size();
        return true;
    }

    bool Next(char c) {
        if (_p == _end || *_p != static_cast<unsigned char>(c)) return false;
        ++_p;
        return true;
    }

    // A value of the given kind, into `cell` as the document check makes it.
    bool Value(WireValue kind, Cell& cell) {
        if (Literal("null")) {
            if (kind == WireValue::Text || kind == WireValue::Level || kind == WireValue::Integer)
                return false;
            cell = Cell{};
            return true;
        }
        switch (kind) {
            case WireValue::Text:
            case WireValue::TextOrNull:
                cell.kind = Cell::Kind::Text;
                return String(cell.text);
            case WireValue::Level:
                cell.kind = Cell::Kind::Text;
                return String(cell.text) && (cell.text == "info" || cell.text == "debug" ||
                                             cell.text == "warn" || cell.text == "error");
            case WireValue::Integer:
                cell.kind = Cell::Kind::Integer;
                return Integer(cell.integer);
            case WireValue::ObjectOrNull:
            case WireValue::TextMapOrNull:
            case WireValue::ProfilesOrNull: {
                // The document check stores the member re-written compactly by
                // the JSON library; in the writer's form that is the text itself.
                const unsigned char* start = _p;
                if (!WrittenObject(kind, 1)) return false;
                cell.kind = Cell::Kind::Text;
                cell.text.assign(reinterpret_cast<const char*>(start),
                                 static_cast<size_t>(_p - start));
                return true;
            }
        }
        return false;
    }

    // An integer the JSON reader takes as one, within 64 bits.
    bool Integer(int64_t& value) {
        const unsigned char* start = _p;
        if (!IntegerText()) return false;
        const auto r = std::from_chars(reinterpret_cast<const char*>(start),
                                       reinterpret_cast<const char*>(_p), value);
        return r.ec == std::errc() && r.ptr == reinterpret_cast<const char*>(_p);
    }

  private:
    // -?(0|[1-9][0-9]*), at most MAX_SCANNED_DIGITS digits, not followed by a
    // fraction or an exponent.
    bool IntegerText() {
        if (_p < _end && *_p == '-') ++_p;
        const unsigned char* digits = _p;
        if (_p < _end && *_p == '0') {
            ++_p;
        } else {
            while (_p < _end && *_p >= '0' && *_p <= '9') ++_p;
        }
        const size_t count = static_cast<size_t>(_p - digits);
        if (count == 0 || count > MAX_SCANNED_DIGITS) return false;
        return _p == _end ||
               (*_p != '.' && *_p != 'e' && *_p != 'E' && !(*_p >= '0' && *_p <= '9'));
    }

    // A string literal, decoded as the JSON reader decodes it.
    bool String(std::string& out) {
        if (!Next('"')) return false;
        out.clear();
        const unsigned char* run = _p;
        const auto flush = [&] { out.append(reinterpret_cast<const char*>(run), _p - run); };
        while (_p < _end) {
            const unsigned char c = *_p;
            if (c == '"') {
                flush();
                ++_p;
                return true;
            }
            if (c == '\\') {
                flush();
                ++_p;
                if (!Escape(out)) return false;
                run = _p;
                continue;
            }
            if (c < 0x20) return false;
            if (c < 0x80) {
                ++_p;
                continue;
            }
            const size_t n = Utf8SequenceAt(_p, _end);
            if (n == 0) return false;
            _p += n;
        }
        return false;
    }

    bool Hex4(uint32_t& value) {
        if (_end - _p < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char h = *_p++;
            value <<= 4;
            if (h >= '0' && h <= '9')
                value |= h - '0';
            else if (h >= 'a' && h <= 'f')
                value |= h - 'a' + 10;
            else if (h >= 'A' && h <= 'F')
                value |= h - 'A' + 10;
            else
                return false;
        }
        return true;
    }

    // After the backslash.
    bool Escape(std::string& out) {
        if (_p == _end) return false;
        switch (*_p++) {
            case '"':
                out += '"';
                return true;
            case '\\':
                out += '\\';
                return true;
            case '/':
                out += '/';
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u': {
                uint32_t cp = 0;
                if (!Hex4(cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    uint32_t low = 0;
                    if (!Literal("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, cp);
                return true;
            }
            default:
                return false;
        }
    }

    // A string literal exactly as the JSON library writes the string it holds:
    // only the escapes it writes, in its spelling.
    bool WrittenString() {
        if (!Next('"')) return false;
        while (_p < _end) {
            const unsigned char c = *_p;
            if (c == '"') {
                ++_p;
                return true;
            }
            if (c == '\\') {
                if (_end - _p < 2) return false;
                const unsigned char e = _p[1];
                if (e == '"' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' ||
                    e == 't') {
                    _p += 2;
                    continue;
                }
                // \u00xx, lower-case, for the control characters without a short form.
                if (e != 'u' || _end - _p < 6 || _p[2] != '0' || _p[3] != '0') return false;
                const unsigned char hi = _p[4], lo = _p[5];
                const bool loHex = (lo >= '0' && lo <= '9') || (lo >= 'a' && lo <= 'f');
                if ((hi != '0' && hi != '1') || !loHex) return false;
                const int value = (hi - '0') * 16 + (lo <= '9' ? lo - '0' : lo - 'a' + 10);
                if (value == '\b' || value == '\f' || value == '\n' || value == '\r' ||
                    value == '\t')
                    return false;
                _p += 6;
                continue;
            }
            if (c < 0x20) return false;
            if (c < 0x80) {
                ++_p;
                continue;
            }
            const size_t n = Utf8SequenceAt(_p, _end);
            if (n == 0) return false;
            _p += n;
        }
        return false;
    }

    // A number exactly as the JSON library writes the number it reads from it.
    bool WrittenNumber(bool integerOnly) {
        const unsigned char* start = _p;
        if (_p < _end && *_p == '-') ++_p;
        const unsigned char* digits = _p;
        if (_p < _end && *_p == '0') {
            ++_p;
        } else {
            while (_p < _end && *_p >= '0' && *_p <= '9') ++_p;
        }
        const size_t count = static_cast<size_t>(_p - digits);
        if (count == 0) return false;
        const bool fraction = _p < _end && *_p == '.';
        const bool exponent = _p < _end && (*_p == 'e' || *_p == 'E');
        if (!fraction && !exponent) {
            // An integer: written back as it is, except -0 (written 0) and
            // digits beyond 64 bits (read as a float).
            if (count > MAX_SCANNED_DIGITS) return false;
            return !(count == 1 && *digits == '0' && start != digits);
        }
        if (integerOnly) return false;
        if (fraction) {
            ++_p;
            const unsigned char* f = _p;
            while (_p < _end && *_p >= '0' && *_p <= '9') ++_p;
            if (_p == f) return false;
        }
        if (_p < _end && (*_p == 'e' || *_p == 'E')) {
            ++_p;
            if (_p < _end && (*_p == '+' || *_p == '-')) ++_p;
            const unsigned char* e = _p;
            while (_p < _end && *_p >= '0' && *_p <= '9') ++_p;
            if (_p == e) return false;
        }
        // A float is kept only when the JSON library's shortest form of the
        // value read is this very text.
        double value = 0;
        const auto r = std::from_chars(reinterpret_cast<const char*>(start),
                                       reinterpret_cast<const char*>(_p), value);
        if (r.ec != std::errc() || r.ptr != reinterpret_cast<const char*>(_p) ||
            !std::isfinite(value))
            return false;
        char written[64];
        char* writtenEnd = nlohmann::detail::to_chars(written, written + sizeof written, value);
        const size_t length = static_cast<size_t>(_p - start);
        return static_cast<size_t>(writtenEnd - written) == length &&
               std::memcmp(written, start, length) == 0;
    }

    // Any value in the form the JSON library writes.
    bool WrittenValue(int depth) {
        if (_p == _end) return false;
        switch (*_p) {
            case '"':
                return WrittenString();
            case '{':
                return WrittenObject(WireValue::ObjectOrNull, depth + 1);
            case '[':
                return WrittenArray(false, depth + 1);
            case 't':
                return Literal("true");
            case 'f':
                return Literal("false");
            case 'n':
                return Literal("null");
            default:
                return WrittenNumber(false);
        }
    }

    // An array of any values, or of integers alone.
    bool WrittenArray(bool integersOnly, int depth) {
        if (depth > MAX_SCANNED_DEPTH || !Next('[')) return false;
        if (Next(']')) return true;
        do {
            if (!(integersOnly ? WrittenNumber(true) : WrittenValue(depth))) return false;
        } while (Next(','));
        return Next(']');
    }

    // An object without repeated keys whose members are what `kind` asks:
    // any values, texts alone, or arrays of integers.
    bool WrittenObject(WireValue kind, int depth) {
        if (depth > MAX_SCANNED_DEPTH || !Next('{')) return false;
        if (Next('}')) return true;
        std::string_view keys[MAX_SCANNED_MEMBERS];
        size_t members = 0;
        do {
            const unsigned char* keyStart = _p;
            if (!WrittenString()) return false;
            // A key the reader would see twice changes the object it builds.
            // Written keys are spelt one way only, so equal keys are equal texts.
            const std::string_view key(reinterpret_cast<const char*>(keyStart),
                                       static_cast<size_t>(_p - keyStart));
            if (members == MAX_SCANNED_MEMBERS) return false;
            for (size_t i = 0; i < members; ++i)
                if (keys[i] == key) return false;
            keys[members++] = key;
            if (!Next(':')) return false;
            switch (kind) {
                case WireValue::TextMapOrNull:
                    if (!WrittenString()) return false;
                    break;
                case WireValue::ProfilesOrNull:
                    if (!WrittenArray(true, depth + 1)) return false;
                    break;
                default:
                    if (!WrittenValue(depth)) return false;
                    break;
            }
        } while (Next(','));
        return Next('}');
    }

    const unsigned char* _p;
    const unsigned char* _end;
};

}  // namespace

std::optional<CheckedBatch> ScanUploadBody(std::string_view body) {
    static const std::vector<ScannedKey> beaconKeys = ScannedKeys(BeaconKeys());
    static const std::vector<ScannedKey> commonKeys = ScannedKeys(CommonKeys());
    static const size_t transmit = BeaconKeyIndex("transmit_num");
    static const size_t runId = CommonKeyIndex("run_id");
    if (body.size() > Zentro::Zentlib::MAX_JSON_TEXT_BYTES) return std::nullopt;

    BodyScanner scan(body);
    CheckedBatch batch;
    if (!scan.Literal("{\"beacons\":[")) return std::nullopt;
    do {
        if (batch.beacons.size() == MAX_BEACONS_PER_BATCH) return std::nullopt;
        std::vector<Cell> row(beaconKeys.size());
        for (size_t k = 0; k < beaconKeys.size(); ++k)
            if (!scan.Literal(beaconKeys[k].prefix) || !scan.Value(beaconKeys[k].kind, row[k]))
                return std::nullopt;
        if (!scan.Next('}')) return std::nullopt;
        if (!batch.beacons.empty() &&
            row[transmit].integer != batch.beacons.front()[transmit].integer)
            return std::nullopt;
        batch.beacons.push_back(std::move(row));
    } while (scan.Next(','));
    if (!scan.Literal("],\"common\":")) return std::nullopt;
    batch.common.resize(commonKeys.size());
    for (size_t k = 0; k < commonKeys.size(); ++k)
        if (!scan.Literal(commonKeys[k].prefix) || !scan.Value(commonKeys[k].kind, batch.common[k]))
            return std::nullopt;
    if (!scan.Literal("},\"client_sending_time_ms\":") ||
        !scan.Integer(batch.clientSendingTimeMs) || !scan.Next('}') || !scan.AtEnd())
        return std::nullopt;
    batch.runId = batch.common[runId].text;
    batch.deviceId = DeviceIdOfRunId(batch.runId);
    return batch;
}

}  // namespace DevServer
