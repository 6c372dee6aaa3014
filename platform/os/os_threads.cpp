/*
 * Builds events and single-run worker threads on the standard library. An Event guards its flag
 * with a mutex and wakes its waiters on Set; a Thread keeps its function's result for Join, which
 * the destructor calls too.
 */
#include "os_threads.h"

#include <atomic>
#include <chrono>
#include <system_error>

namespace os {

namespace {
std::atomic<bool> g_startFails{false};
}  // namespace

void SetThreadStartFails(bool fails) { g_startFails = fails; }

void Event::Set() {
    {
        // Changing the flag under the mutex keeps a waiter from missing it between its test and
        // its sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    m_changed.notify_all();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool Event::IsSet() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

bool Event::Wait(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (milliseconds == kForever) {
        m_changed.wait(lock, [this] { return m_set; });
        return true;
    }
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_set; });
}

Thread::~Thread() { Join(); }

bool Thread::Start(Function function, void* argument) {
    // A finished thread stays joinable, so Start keeps failing until Join has been called.
    if (m_thread.joinable() || !function || g_startFails) return false;
    try {
        // The result is written through `this` without a lock; joining before the read makes that
        // sound.
        m_thread = std::thread([this, function, argument] { m_result = function(argument); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

uint32_t Thread::Join() {
    if (m_thread.joinable()) m_thread.join();
    return m_result;
}

void Sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace os
