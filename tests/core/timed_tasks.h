#pragma once
// Tasks that finish after a stretch of real (player) time, and the text of a
// task's failure, for the task utility tests.
#include <string>

#include "platform/async/delay.h"
#include "platform/async/task.h"
#include "platform/engine/exception.h"

namespace CoreTests {

inline Tasks::Task<int> ValueAfter(double seconds, int value) {
    co_await Tasks::Delay(seconds, Tasks::TimeKind::Real);
    co_return value;
}

inline Tasks::Task<void> FailAfter(double seconds) {
    co_await Tasks::Delay(seconds, Tasks::TimeKind::Real);
    throw Vexel::FormatException("bad data");
}

template <class T>
std::string FailureOf(const Tasks::Task<T>& t) {
    return t.IsFaulted() ? Vexel::ExceptionToString(t.Exception()) : "";
}

}  // namespace CoreTests
