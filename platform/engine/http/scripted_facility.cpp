/*
 * Serves requests from prepared rules and a queue, with main loop timers standing in for the
 * network. Send() records the request, picks an answer, converts it to a Response at once and
 * schedules its delivery, plus a competing time-out if the request has one. The timer callbacks
 * share ownership of the state and the pending record, so neither depends on the facility object
 * still existing.
 */
#include "platform/engine/http/scripted_facility.h"

#include <deque>
#include <optional>

namespace Vexel::Http {

ScriptedAnswer ScriptedAnswer::Ok(std::string body) {
    return Status(200, std::move(body));
}

ScriptedAnswer ScriptedAnswer::Status(int64_t status, std::string body) {
    ScriptedAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

ScriptedAnswer ScriptedAnswer::NetworkFailure(std::string error) {
    ScriptedAnswer a;
    a.status = 0;
    a.networkError = true;
    a.error = std::move(error);
    return a;
}

// Changes a copy, so one answer can serve as the base for several delays.
ScriptedAnswer ScriptedAnswer::After(double seconds, Tasks::TimeKind kind) const {
    ScriptedAnswer a = *this;
    a.delaySeconds = seconds;
    a.clock = kind;
    return a;
}

struct ScriptedFacility::State {
    std::vector<std::pair<std::string, ScriptedAnswer>> rules;
    std::deque<ScriptedAnswer> queue;
    std::vector<Request> requests;
    size_t inFlight = 0;
};

namespace {

struct Pending {
    std::shared_ptr<Operation> op;
    Completion onDone;
    bool delivered = false;
};

Response ToResponse(const ScriptedAnswer& a, size_t maxResponseBytes) {
    Response r;
    // Tested first, so a scripted network failure keeps responseCode 0 and ignores any body or
    // size limit.
    if (a.networkError) {
        r.isNetworkError = true;
        r.error = a.error;
        return r;
    }
    if (a.body.size() > maxResponseBytes) return Response::TooLarge(a.status, maxResponseBytes);
    r.responseCode = a.status;
    r.body = a.body;
    if (a.status >= 400) {
        r.isHttpError = true;
        r.error = "HTTP status " + std::to_string(a.status);
    }
    return r;
}

}  // namespace

ScriptedFacility::ScriptedFacility() : _state(std::make_shared<State>()) {}

void ScriptedFacility::Answer(std::string urlPattern, ScriptedAnswer answer) {
    _state->rules.emplace_back(std::move(urlPattern), std::move(answer));
}

void ScriptedFacility::Enqueue(ScriptedAnswer answer) {
    _state->queue.push_back(std::move(answer));
}

const std::vector<Request>& ScriptedFacility::Requests() const {
    return _state->requests;
}

size_t ScriptedFacility::InFlight() const {
    return _state->inFlight;
}

bool ScriptedFacility::Matches(std::string_view pattern, std::string_view url) {
    // Greedy glob with backtracking to the last "*": linear enough for URLs.
    size_t p = 0, u = 0, star = std::string_view::npos, mark = 0;
    // On a mismatch the last star takes in one more character and matching resumes after it. With
    // "*ab" against "aab", the star first matches nothing, "b" fails on the second "a", the star
    // then takes the first "a", and "ab" matches the rest.
    while (u < url.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = u;
        } else if (p < pattern.size() && pattern[p] == url[u]) {
            ++p;
            ++u;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            u = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::shared_ptr<Operation> ScriptedFacility::Send(Request request, Completion onDone) {
    ValidateRequest(request);
    auto& loop = Tasks::MainLoop::Current();
    auto state = _state;
    // Recorded before an answer is chosen, so requests that end up with no scripted answer are
    // listed too.
    state->requests.push_back(request);

    std::optional<ScriptedAnswer> answer;
    // The first matching rule in order of addition wins and stays for later requests. A queued
    // answer is used up, and only when no rule matches.
    for (auto& [pattern, a] : state->rules) {
        if (Matches(pattern, request.url)) {
            answer = a;
            break;
        }
    }
    if (!answer && !state->queue.empty()) {
        answer = std::move(state->queue.front());
        state->queue.pop_front();
    }
    if (!answer) answer = ScriptedAnswer::NetworkFailure("No scripted answer for " + request.url);

    // Read here because the request is moved into the operation below.
    const int timeoutSeconds = request.timeoutSeconds;
    Response scripted = ToResponse(*answer, request.maxResponseBytes);
    auto pending = std::make_shared<Pending>();
    pending->op = std::make_shared<Operation>(std::move(request));
    pending->onDone = std::move(onDone);
    ++state->inFlight;

    auto deliver = [state, pending](const Response& response) {
        // The answer and the time-out may both fire; whichever comes first delivers, and the other
        // stops here, so the count drops once per request.
        if (pending->delivered) return;
        pending->delivered = true;
        --state->inFlight;
        pending->op->Finish(response);
        // Runs last, so the completion sees a finished operation and an in-flight count that no
        // longer includes it.
        if (pending->onDone) pending->onDone(pending->op->response());
    };
    auto now = [&loop](Tasks::TimeKind kind) {
        return kind == Tasks::TimeKind::Game ? loop.clock().GameTime() : loop.clock().RealTime();
    };
    loop.AddTimer(answer->clock, now(answer->clock) + answer->delaySeconds,
                  [deliver, response = std::move(scripted)] { deliver(response); });
    if (timeoutSeconds > 0) {
        Response timedOut;
        timedOut.isNetworkError = true;
        timedOut.error = "Timeout was reached";
        // The time-out runs on real time even when the answer waits on game time. If both use real
        // time, an answer due in 5 seconds loses to a time-out of 2.
        loop.AddTimer(Tasks::TimeKind::Real, now(Tasks::TimeKind::Real) + timeoutSeconds,
                      [deliver, timedOut] { deliver(timedOut); });
    }
    return pending->op;
}

}  // namespace Vexel::Http
