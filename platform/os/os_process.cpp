/*
 * Starts a program that lies beside the running executable and reports the outcome as a result
 * value. Processes() picks the installed starter or the built-in one, whose Start builds the path
 * from ProgramFolder(), checks it, then spawns the child without waiting for it.
 */
#include "platform/os/os_process.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace os {

namespace {

class SpawnStarter : public ProcessStarter {
public:
    ProcessStartResult Start(const std::string& program, const std::vector<std::string>& arguments) override {
        ProcessStartResult result;
        const std::string path = ProgramFolder() + "/" + program;
        if (access(path.c_str(), X_OK) != 0) {
            result.error = errno;
            result.reason = "\"" + path + "\": " + std::strerror(result.error);
            return result;
        }
        std::vector<char*> argv;
        // posix_spawn takes non-const pointers but leaves the strings unchanged; they point into
        // `arguments`, which outlives the call.
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only the standard descriptors: the client's sockets and files stay its own.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        pid_t child = -1;
        const int error = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns its error number rather than setting errno, unlike access above.
        if (error != 0) {
            result.error = error;
            result.reason = "\"" + path + "\": " + std::strerror(error);
            return result;
        }
        result.started = true;
        result.processId = child;
        return result;
    }
};

ProcessStarter* g_Starter = nullptr;

}  // namespace

ProcessStarter& DefaultProcessStarter() {
    static SpawnStarter starter;
    return starter;
}

ProcessStarter* SetProcessStarter(ProcessStarter* starter) {
    // Never null: with nothing installed it is the default starter, and handing that back later
    // has the same effect as null.
    ProcessStarter* previous = g_Starter ? g_Starter : &DefaultProcessStarter();
    g_Starter = starter;
    return previous;
}

ProcessStarter& Processes() { return g_Starter ? *g_Starter : DefaultProcessStarter(); }

std::string ProgramFolder() {
    std::error_code error;
    // The link names the executable itself, so the result does not depend on the working folder.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

}  // namespace os
