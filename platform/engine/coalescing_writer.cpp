/*
 * Passes one waiting slot, a running flag and growing tickets between the owner's thread and a
 * background loop, under one mutex and one condition variable. Submit fills the slot and Run
 * empties it, while RunNow claims the same running flag so that its write and the loop's cannot
 * overlap. A write that succeeds ends in Landed, which moves the written ticket forward and wakes
 * the waiters. A failed one clears the flag but leaves the ticket: RunNow rethrows, Run keeps the
 * exception for TakeFailure.
 */
#include "platform/engine/coalescing_writer.h"

namespace Vexel {

CoalescingWriter::~CoalescingWriter() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    if (_thread.joinable()) _thread.join();
}

uint64_t CoalescingWriter::Submit(Write write) {
    std::optional<std::pair<uint64_t, Write>> replaced;
    uint64_t ticket;
    {
        std::lock_guard lock(_mutex);
        ticket = ++_lastTicket;
        // Only the slot is exchanged, so a running write goes on: with ticket 1 running and 2
        // waiting, ticket 3 takes the place of 2.
        replaced = std::exchange(_waiting, std::pair{ticket, std::move(write)});
        if (_busyObserver) _busyObserver(true);
        if (!_thread.joinable()) _thread = std::thread([this] { Run(); });
    }
    _changed.notify_all();
    return ticket;  // the replaced write (its snapshot) is freed here, outside the lock
}

uint64_t CoalescingWriter::RunNow(const Write& write) {
    std::optional<std::pair<uint64_t, Write>> dropped;
    uint64_t ticket;
    {
        std::unique_lock lock(_mutex);
        ticket = ++_lastTicket;
        // Emptied before the wait, or the loop could start this older write as soon as the running
        // one ends.
        dropped = std::exchange(_waiting, std::nullopt);
        _changed.wait(lock, [this] { return !_running; });
        _running = true;
    }
    try {
        write();
    } catch (...) {
        {
            std::lock_guard lock(_mutex);
            _running = false;
            TellIfIdle();
        }
        _changed.notify_all();
        throw;
    }
    Landed(ticket);
    return ticket;
}

void CoalescingWriter::SetBusyObserver(std::function<void(bool busy)> observer) {
    std::lock_guard lock(_mutex);
    _busyObserver = std::move(observer);
    if (_busyObserver) _busyObserver(_running || _waiting);
}

void CoalescingWriter::TellIfIdle() {
    if (_busyObserver && !_running && !_waiting) _busyObserver(false);
}

void CoalescingWriter::Landed(uint64_t ticket) {
    {
        std::lock_guard lock(_mutex);
        _running = false;
        if (ticket > _written.load(std::memory_order_relaxed))
            _written.store(ticket, std::memory_order_release);
        TellIfIdle();
    }
    _changed.notify_all();
}

void CoalescingWriter::WaitIdle() {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return !_running && !_waiting; });
}

std::exception_ptr CoalescingWriter::TakeFailure() {
    std::lock_guard lock(_mutex);
    return std::exchange(_failure, nullptr);
}

void CoalescingWriter::Run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        // A stopping loop leaves only with an empty slot, so a write still waiting at destruction
        // is performed first.
        _changed.wait(lock, [this] { return (_waiting && !_running) || (_stopping && !_waiting); });
        if (!_waiting) return;
        auto [ticket, write] = std::move(*_waiting);
        _waiting.reset();
        _running = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            write();
        } catch (...) {
            failure = std::current_exception();
        }
        // Frees what the write captured before it counts as finished, so WaitIdle does not return
        // while that is still held.
        write = nullptr;
        if (!failure) {
            Landed(ticket);
        } else {
            std::lock_guard relock(_mutex);
            _running = false;
            TellIfIdle();
            // Moved, not copied: this thread keeps no share of the exception, so its
            // last owner (the main thread, which reads its text) is the one that frees it.
            _failure = std::move(failure);
        }
        _changed.notify_all();
        lock.lock();
    }
}

}  // namespace Vexel
