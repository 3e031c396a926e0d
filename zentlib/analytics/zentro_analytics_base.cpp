/*
 * Passes events at three levels to BeaconSender under the default module. Info and Warn forward
 * the payload as given, while Error first lays a fresh run-properties snapshot over it. The merge
 * lives in the Error overload that takes a mutable reference; the const and rvalue overloads make
 * a dictionary of their own and call it, and Exception arrives there by way of a record.
 */
#include "zentlib/analytics/zentro_analytics_base.h"

#include "platform/engine/debug_log.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/analytics/payload_records.h"

namespace Zentro::Zentlib {

namespace {
// Recognises a failed snapshot by shape alone, a single entry named "err", so it must change
// together with the failure form of GetRunProps.
bool IsFailedSnapshot(const ordered_json& props) {
    return props.size() == 1 && props.contains("err");
}
}  // namespace

void ZentroAnalyticsBase::Info(const std::string& eventName, ordered_json data) {
    BeaconSender::Info(eventName, std::move(data), BeaconSender::DEFAULT_MODULE, false);
}

void ZentroAnalyticsBase::Warn(const std::string& eventName, ordered_json data) {
    BeaconSender::Warn(eventName, std::move(data), BeaconSender::DEFAULT_MODULE, false);
}

void ZentroAnalyticsBase::Error(const std::string& eventName) {
    BeaconSender::Error(eventName, GetRunProps(), BeaconSender::DEFAULT_MODULE, false);
}

void ZentroAnalyticsBase::Error(const std::string& eventName, ordered_json& data) {
    ordered_json props = GetRunProps();
    if (data.is_null()) {
        BeaconSender::Error(eventName, std::move(props), BeaconSender::DEFAULT_MODULE, false);
        return;
    }
    if (!data.is_object()) {
        // Not a dictionary: there is nothing to merge into. The event still goes
        // out with the run properties, and the payload is kept in the log.
        Vexel::Debug::LogWarning("Error event '" + eventName +
                                 "' was given a payload that is not a dictionary: " +
                                 data.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
        BeaconSender::Error(eventName, std::move(props), BeaconSender::DEFAULT_MODULE, false);
        return;
    }
    const bool snapshotFailed = IsFailedSnapshot(props);
    for (auto& [key, value] : props.items()) {
        // If the payload is {"err":"disk"} and the snapshot failed, "disk" stays. A payload
        // without "err" receives the snapshot's.
        if (snapshotFailed && data.contains(key)) continue;
        data[key] = value;
    }
    // Not moved, because the caller's dictionary must still hold the merged entries afterwards.
    BeaconSender::Error(eventName, data, BeaconSender::DEFAULT_MODULE, false);
}

void ZentroAnalyticsBase::Error(const std::string& eventName, const ordered_json& data) {
    // The mutable copy selects the merging overload; passing data itself would call this same
    // overload again without end.
    ordered_json copy = data;
    Error(eventName, copy);
}

void ZentroAnalyticsBase::Error(const std::string& eventName, ordered_json&& data) {
    // A named variable is an lvalue, so the next call picks the merging overload rather than this
    // one.
    ordered_json owned = std::move(data);
    Error(eventName, owned);
}

void ZentroAnalyticsBase::Exception(const std::string& eventNameSuffix, std::exception_ptr ex) {
    Error("ex." + eventNameSuffix, ExceptionRecord{ex});
}

}  // namespace Zentro::Zentlib
