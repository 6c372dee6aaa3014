// Fakes for the dedicated host's tests: a console that keeps variables and
// records its lines, a recording server manager and library, a scripted view.
#pragma once

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/server_options.h"
#include "platform/engine/server_manager.h"
#include "serverhost/host_engine.h"
#include "serverhost/host_view.h"

namespace hosttest {

// Console variables as the engine keeps them: "name value" and "+name "text"".
class VarStore {
public:
    // Treats each line as an assignment, split at the first space. For example, +Name "A B" stores
    // A B under the key name, and a line with no space stores an empty value under its whole text.
    void Run(const std::string& line) {
        lines.push_back(line);
        std::string text = line[0] == '+' ? line.substr(1) : line;
        const size_t space = text.find(' ');
        std::string name = Lower(text.substr(0, space));
        std::string value = space == std::string::npos ? "" : text.substr(space + 1);
        // The length test keeps a lone quote as it is, since that one character is both front and
        // back.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        vars[name] = value;
    }
    // The handle is the address of the string inside the map. Map nodes do not move and nothing
    // here erases them, so a handle stays good through later inserts and shows the value of the
    // latest Run. An unknown name gives null.
    ConsoleVarHandle Find(const std::string& name) {
        auto it = vars.find(Lower(name));
        return it == vars.end() ? nullptr : reinterpret_cast<ConsoleVarHandle>(&it->second);
    }
    // Undoes the cast made in Find. The handle must come from Find on a living store and must not
    // be null, as nothing is checked here.
    static std::string& Text(ConsoleVarHandle var) { return *reinterpret_cast<std::string*>(var); }
    static std::string Lower(std::string text) {
        // The step through unsigned char is needed because tolower is undefined for negative
        // values, which a plain char can hold.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    // The lines exactly as they came in, before the plus sign, quotes and case are dealt with.
    std::vector<std::string> lines;
    std::map<std::string, std::string> vars;
};

class RecordingPort final : public ConsoleVarPort {
public:
    void RunConsoleString(const char* line) override { store.Run(line); }
    ConsoleVarHandle GetConsoleVar(const char* name) override { return store.Find(name); }
    // Text that does not begin with a number reads as 0.
    float GetVarFloat(ConsoleVarHandle var) override { return std::strtof(VarStore::Text(var).c_str(), nullptr); }
    // Points into the stored string, so the result is good only until the next Run that sets the
    // same variable.
    const char* GetVarString(ConsoleVarHandle var) override { return VarStore::Text(var).c_str(); }
    void SetConsoleVarFlags(const char*, uint32_t) override {}
    bool RunConfigFile(const char*) override { return false; }
    bool WriteConfigFile(const char*, uint32_t) override { return true; }
    void ConsolePrint(const char* text) override { printed.emplace_back(text ? text : ""); }

    VarStore store;
    std::vector<std::string> printed;  // the store's own console lines
};

// Records every call in order; each step's result can be set.
class FakeManager final : public ServerManager {
public:
    // Keeps a copy, so the caller's table may go away afterwards. Null empties the copy, which
    // also silences Say, and is logged under its own text so a test can tell the two calls apart.
    // The table is stored even when callbacksResult is set to report a failure.
    int32_t SetHostCallbacks(const HostCallbacks* table) override {
        Log(table ? "SetHostCallbacks" : "SetHostCallbacks(null)");
        callbacks = table ? *table : HostCallbacks{};
        return callbacksResult;
    }
    int32_t SetResourceList(const char* const* roots, int32_t count) override {
        Log("SetResourceList");
        // Speaks before returning, so the host's console callback is entered while the host is
        // still inside this call.
        Say();
        resources.assign(roots, roots + count);
        return resourceResult;
    }
    void InitNetworking(void*, uint32_t) override { Log("InitNetworking"); }
    int32_t GetNetServices(NetService** list) override {
        Log("GetNetServices");
        Say();
        // With a zero result the caller's list pointer is left untouched. Any other setting
        // returns 1.
        if (!servicesResult) return 0;
        // The nodes are members of the fake, so FreeNetServices has nothing to release and only
        // logs the call.
        services[0].m_Id = 7;
        std::snprintf(services[0].m_Name, sizeof(services[0].m_Name), "LAN");
        services[0].m_pNext = &services[1];
        services[1].m_Id = 9;
        std::snprintf(services[1].m_Name, sizeof(services[1].m_Name), "Internet TCP/IP");
        *list = services;
        return 1;
    }
    void SelectNetService(uint32_t id) override { Log("SelectNetService " + std::to_string(id)); }
    int32_t FreeNetServices(NetService*) override {
        Log("FreeNetServices");
        Say();
        return freeResult;
    }
    int32_t HostGame(const HostInfo* info) override {
        Log("HostGame");
        Say();
        hostInfo = *info;
        return hostResult;
    }
    int32_t StartWorld(const StartGameRequest* request) override {
        Log("StartWorld");
        Say();
        start = *request;
        // The copied request still points at the caller's buffer, so the bytes are copied too and
        // can be read after the call has ended.
        gameData.assign(static_cast<const uint8_t*>(request->m_pGameData),
                        static_cast<const uint8_t*>(request->m_pGameData) + request->m_GameDataSize);
        return startResult;
    }
    // Frames are counted instead of logged, which keeps them out of the list of calls. With no
    // frame function set the result is 1.
    int32_t RunFrame(int32_t) override {
        frames.fetch_add(1);
        std::function<int32_t()> frame;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            // Copied under the lock but run after it is released: a frame function may log, run a
            // console line or replace itself, and each of those takes the same mutex.
            frame = m_onFrame;
        }
        return frame ? frame() : 1;
    }
    // What each frame does (set from the test's thread while frames run).
    void SetOnFrame(std::function<int32_t()> frame) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_onFrame = std::move(frame);
    }
    void SendToGameServer(const char* text) override { Log(std::string("SendToGameServer ") + text); }
    int32_t RunConsoleString(const char* line) override {
        // Log takes the mutex itself, so it has to come before the block that locks it for the
        // store.
        Log(std::string("Run ") + line);
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            store.Run(line);
        }
        // Runs after the line is stored and with no lock held, so the hook can look up the new
        // value or call the manager again.
        if (onConsole) onConsole(line);
        return 0;
    }
    int32_t KickClient(uint32_t id) override {
        // Logged before the result is returned, so a refused kick shows in the calls as well.
        Log("KickClient " + std::to_string(id));
        return kickResult;
    }
    void GetVersion(int32_t* major, int32_t* minor, int32_t* build) override {
        *major = 3;
        *minor = 4;
        *build = 5;
    }
    void GetClientPing(uint32_t, float* seconds) override { *seconds = 0.05f; }
    void GetTrafficFigures(float* send, float* receive) override { *send = *receive = 0.0f; }
    // Returns 0 when the variable is found and 1 when it is not, with the handle set to null in
    // the second case.
    int32_t GetConsoleVar(const char* name, ConsoleVarHandle* out, int32_t) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        *out = store.Find(name);
        return *out ? 0 : 1;
    }
    void GetVarString(ConsoleVarHandle var, char* buffer, uint32_t size) override {
        // A value longer than the buffer is cut to size - 1 characters and still terminated.
        std::snprintf(buffer, size, "%s", VarStore::Text(var).c_str());
    }
    float GetVarFloat(ConsoleVarHandle var) override { return std::strtof(VarStore::Text(var).c_str(), nullptr); }
    void SetConsoleVarFlags(const char*, uint32_t) override {}
    int32_t RunConfigFile(const char*) override {
        Log("RunConfigFile");
        return 1;
    }
    int32_t WriteConfigFile(const char* name, uint32_t) override {
        Log(std::string("WriteConfigFile ") + name);
        std::lock_guard<std::mutex> hold(m_mutex);
        // A failed write is logged but leaves the earlier snapshot in place, so written holds the
        // variables of the last write that succeeded.
        if (writeResult != 0) return writeResult;
        written = store.vars;
        return 0;
    }
    FileEntry* GetFileList(const char*) override { return nullptr; }
    void FreeFileList(FileEntry*) override {}

    // Locks the mutex, which is not recursive, so callers must not hold it already.
    void Log(const std::string& call) {
        std::lock_guard<std::mutex> hold(m_mutex);
        calls.push_back(call);
    }
    void ClearCalls() {
        std::lock_guard<std::mutex> hold(m_mutex);
        calls.clear();
    }
    // Returns a copy, so a test can go through it while other threads add calls.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return calls;
    }
    // The calls that are start-up steps (not the settings store's console lines).
    std::vector<std::string> Steps() {
        std::vector<std::string> steps;
        // The prefix ends in a space, so lines logged by RunConsoleString are dropped while
        // RunConfigFile stays in the list.
        for (const std::string& call : Calls())
            if (call.rfind("Run ", 0) != 0) steps.push_back(call);
        return steps;
    }

    // Printed on the engine's console by the start-up steps from the resource list on.
    void Say() {
        // Silent by default: it needs both a stepLine and a console callback, so calls made before
        // SetHostCallbacks print nothing.
        if (!stepLine.empty() && callbacks.consoleText) callbacks.consoleText(stepLine.c_str());
    }

    // Plain integers, to be set before the calls that read them. The two results that follow are
    // atomic and can be changed while another thread is calling.
    int32_t callbacksResult = 0, resourceResult = 1, servicesResult = 1, freeResult = 1, hostResult = 1, startResult = 0;
    std::atomic<int32_t> writeResult{0};  // non-zero: the settings file cannot be written
    std::atomic<int32_t> kickResult{0};   // non-zero: the engine has no client of the id
    HostCallbacks callbacks;
    std::vector<std::string> resources;
    NetService services[2];
    HostInfo hostInfo;
    StartGameRequest start;
    std::vector<uint8_t> gameData;
    std::atomic<int> frames{0};
    std::function<void(const char*)> onConsole;
    std::string stepLine;
    VarStore store;
    std::map<std::string, std::string> written;  // the variables at the last WriteConfigFile

private:
    // Guards the call list and the frame function, and the store while lines are run, variables
    // are looked up or settings are written.
    std::mutex m_mutex;
    std::vector<std::string> calls;
    std::function<int32_t()> m_onFrame;
};

class FakeLibrary final : public EngineLibrary {
public:
    // The manager is borrowed and must outlive this object. Null makes Obtain fail with an error
    // text.
    explicit FakeLibrary(FakeManager* manager) : m_manager(manager) {}
    ServerManager* Obtain(std::string* error) override {
        if (!m_manager) *error = "no library";
        return m_manager;
    }
    void Release(ServerManager* manager) override {
        // Goes into the manager's own call list, so its place among the other steps can be
        // checked. Nothing is deleted. The cast holds because Obtain hands out only a FakeManager.
        if (manager) static_cast<FakeManager*>(manager)->Log("Release");
    }

private:
    FakeManager* m_manager;
};

class RecordingView final : public HostView {
public:
    void SetTitle(const std::string& text) override { title = text; }
    void ConsoleLine(const std::string& line) override { console.push_back(line); }
    void PlayerRows(const std::vector<PlayerRow>& list, const std::vector<std::string>& changed) override {
        rows = list;
        // Rows are replaced by each update, while the change texts pile up over all updates.
        changes.insert(changes.end(), changed.begin(), changed.end());
    }
    void Rate(int value) override { rate = value; }
    bool AskYesNo(const std::string& question) override {
        questions.push_back(question);
        return yes;
    }
    // The prompt is recorded even if no line follows. With waitBeforeEachLine set, a false from
    // WaitWork ends the read and leaves the queued input unused.
    bool ReadLine(const std::string& prompt, std::string* line) override {
        prompts.push_back(prompt);
        // A prompt that waits a while before its line comes.
        if (waitBeforeEachLine && !WaitWork()) return false;
        // Running out of scripted lines counts as the end of input.
        if (input.empty()) return false;
        *line = input.front();
        input.pop_front();
        return true;
    }
    bool ReadMaskedLine(const std::string& prompt, std::string* line) override {
        maskedPrompts.push_back(prompt);
        // Masked reads share the same input queue, so their prompts appear in both prompt lists.
        return ReadLine(prompt, line);
    }
    void Note(const std::string& line) override { notes.push_back(line); }
    bool Interactive() const override { return interactive; }

    std::string title;
    std::vector<std::string> console, notes, changes, questions, prompts, maskedPrompts;
    std::vector<PlayerRow> rows;
    std::deque<std::string> input;
    // Stays at -1 until a rate has been reported.
    int rate = -1;
    bool yes = false;
    bool interactive = true;
    bool waitBeforeEachLine = false;
};

}  // namespace hosttest
