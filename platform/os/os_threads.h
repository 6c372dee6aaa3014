// Worker threads and events for the client's background work (the loading
// screen): a thread runs one function once; an event is set, reset and
// waited for, and stays set until reset.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace os {

class Event {
public:
    void Set();
    void Reset();
    bool IsSet();
    // Waits until set; false when `milliseconds` passed first (kForever waits without limit).
    static constexpr uint32_t kForever = 0xffffffffu;
    bool Wait(uint32_t milliseconds = kForever);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

class Thread {
public:
    using Function = uint32_t (*)(void* argument);
    ~Thread();  // joins a thread still running
    // False when a thread is already running or one cannot be started.
    bool Start(Function function, void* argument);
    // Waits for the thread to end; its result (0 when none ran).
    uint32_t Join();
    bool Started() const { return m_thread.joinable(); }

private:
    std::thread m_thread;
    uint32_t m_result = 0;
};

void Sleep(uint32_t milliseconds);

// Tests: while on, Thread::Start starts nothing and fails, as when the system
// has no thread to give.
void SetThreadStartFails(bool fails);

}  // namespace os
