// Starting another program of the game (the dedicated host) from beside the
// running one, in the caller's environment and working folder. Tests replace
// the starter with a recording one.
#pragma once

#include <string>
#include <vector>

namespace os {

struct ProcessStartResult {
    bool started = false;
    int processId = -1;  // the child's id when started
    int error = 0;       // errno of the failure
    std::string reason;  // a readable cause of the failure
};

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // `program` is a file name in the running program's folder; `arguments`
    // are the whole argument list, the program's own name first.
    virtual ProcessStartResult Start(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

// The real starter: the program's folder, then posix_spawn with no
// descriptor beyond the three standard ones passed on.
ProcessStarter& DefaultProcessStarter();
// Replaces the starter (null restores the default); returns the previous one.
ProcessStarter* SetProcessStarter(ProcessStarter* starter);
ProcessStarter& Processes();

// The folder of the running program ("." when it cannot be read).
std::string ProgramFolder();

// Records each start and answers with a set result.
class RecordingProcessStarter : public ProcessStarter {
public:
    struct Call {
        std::string program;
        std::vector<std::string> arguments;
    };
    ProcessStartResult Start(const std::string& program, const std::vector<std::string>& arguments) override {
        calls.push_back({program, arguments});
        return result;
    }
    std::vector<Call> calls;
    ProcessStartResult result{true, 4242, 0, ""};
};

}  // namespace os
