// A recording double of the operating-system services, installed for the
// lifetime of the object.
#pragma once

#include <string>
#include <vector>

#include "platform/os/os_services.h"

namespace kntest {

// Stands in for the services from construction to destruction, keeping each call's arguments for
// the test to inspect instead of acting on them. Doubles that overlap must go in reverse order,
// since each puts back the one it replaced.
class RecordingOs : public os::Services {
public:
    struct Box {
        std::string text;
        std::string caption;
        unsigned type = 0;
        void* owner = nullptr;
    };

    RecordingOs() { m_previous = os::SetServices(this); }
    ~RecordingOs() override { os::SetServices(m_previous); }
    RecordingOs(const RecordingOs&) = delete;
    RecordingOs& operator=(const RecordingOs&) = delete;

    void OutputDebugString(const char* text) override { debugOutput.push_back(text); }
    int MessageBox(void* owner, const char* text, const char* caption, unsigned type) override {
        // A std::string can't be built from a null pointer, so null text or caption is recorded as
        // empty.
        boxes.push_back({text ? text : "", caption ? caption : "", type, owner});
        return answer;
    }
    void DebugBreak() override { ++breaks; }

    int answer = os::IDIGNORE;  // what every box answers
    std::vector<std::string> debugOutput;
    std::vector<Box> boxes;
    int breaks = 0;

private:
    os::Services* m_previous = nullptr;
};

}  // namespace kntest
