#pragma once
// A request facility for tests, in the player's time: every request gets a
// scripted answer after a scripted delay, measured on the main loop's game-time
// or real-time clock, so virtual time drives it. Every request is recorded.
//
// Answers: the first rule (in the order added) whose URL pattern matches the
// whole URL answers every such request; a request no rule matches takes the
// next queued answer; with none left it fails as a network error. A request with
// a time-out that expires (real time) before its answer is due fails as a
// network error "Timeout was reached", as the network facility would, and an
// answer body longer than the request's maxResponseBytes fails as too large.
//
// Main thread only, like every facility. Completions still pending when the
// facility is destroyed are delivered all the same.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/main_loop.h"
#include "platform/engine/http/http_facility.h"

namespace Vexel::Http {

struct ScriptedAnswer {
    int64_t status = 200;
    std::string body;
    bool networkError = false;  // no answer at all: status and body are not delivered
    std::string error;          // the error text of a network failure
    double delaySeconds = 0;
    Tasks::TimeKind clock = Tasks::TimeKind::Real;

    static ScriptedAnswer Ok(std::string body = "");
    static ScriptedAnswer Status(int64_t status, std::string body = "");
    static ScriptedAnswer NetworkFailure(std::string error = "Couldn't connect to server");
    // The same answer, due `seconds` after the request on the given clock.
    ScriptedAnswer After(double seconds, Tasks::TimeKind kind = Tasks::TimeKind::Real) const;
};

class ScriptedFacility final : public Facility {
  public:
    ScriptedFacility();

    // `urlPattern` matches a whole URL; "*" stands for any run of characters.
    void Answer(std::string urlPattern, ScriptedAnswer answer);
    void Enqueue(ScriptedAnswer answer);

    // Every request sent, in order, as it was sent.
    const std::vector<Request>& Requests() const;

    std::shared_ptr<Operation> Send(Request request, Completion onDone = {}) override;
    size_t InFlight() const override;

    static bool Matches(std::string_view pattern, std::string_view url);

  private:
    struct State;
    std::shared_ptr<State> _state;
};

}  // namespace Vexel::Http
