// The host lock: one non-recursive mutex around every engine call, the
// console-line queue and the player records. Debug builds check its owner, so
// a callback that tried to take it inside an engine call stops at once.
#pragma once

#include <atomic>
#include <cassert>
#include <mutex>
#include <thread>

class HostLock {
public:
    void lock() {
        assert(!HeldHere() && "the host lock is not recursive");
        m_mutex.lock();
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void unlock() {
        assert(HeldHere());
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
    }
    bool HeldHere() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
};
