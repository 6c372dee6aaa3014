// A fixed clock and an open server log in a temporary folder, installed for
// the life of the object, for tests of code that writes game-event lines.
#pragma once

#include <filesystem>
#include <memory>

#include "common/log.h"
#include "object/object_lists.h"
#include "platform/os/os_clock.h"
#include "tests/support/engine_fixture.h"

namespace kntest {

class ServerLogForTests {
public:
    ServerLogForTests() {
        m_PreviousClock = os::SetClock(&m_Clock);
        std::filesystem::create_directories(m_Dir.path() / "logs");
        m_Log = std::make_unique<Log>((m_Dir.path() / "logs").string().c_str());
        m_Log->Open();
        g_pServerLog = m_Log.get();
    }
    ~ServerLogForTests() {
        g_pServerLog = nullptr;
        m_Log.reset();
        os::SetClock(m_PreviousClock);
    }
    ServerLogForTests(const ServerLogForTests&) = delete;
    ServerLogForTests& operator=(const ServerLogForTests&) = delete;

private:
    TempDir m_Dir;
    os::FixedClock m_Clock;
    os::Clock* m_PreviousClock = nullptr;
    std::unique_ptr<Log> m_Log;
};

}  // namespace kntest
