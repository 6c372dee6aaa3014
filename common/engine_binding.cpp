#include "common/engine_binding.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/os/os_services.h"

ModuleEngine* g_pEngine = nullptr;
EngineMath* g_pEngineMath = nullptr;
EngineCommon* g_pEngineCommon = nullptr;
EnginePhysics* g_pEnginePhysics = nullptr;
EngineModel* g_pEngineModel = nullptr;

#if defined(KN_CLIENT_BUILD)
EngineTexture* g_pEngineTexture = nullptr;
EngineDraw* g_pEngineDraw = nullptr;
EngineCursor* g_pEngineCursor = nullptr;
bool g_bErrorShown = false;
#endif

void BindEngineInterfaces(ModuleEngine* engine) {
    g_pEngine = engine;
    g_pEngineMath = engine ? engine->Math() : nullptr;
    g_pEngineCommon = engine ? engine->Common() : nullptr;
    g_pEnginePhysics = engine ? engine->Physics() : nullptr;
    g_pEngineModel = engine ? engine->Model() : nullptr;
#if defined(KN_CLIENT_BUILD)
    g_pEngineTexture = engine ? engine->Texture() : nullptr;
    g_pEngineDraw = engine ? engine->Draw() : nullptr;
    g_pEngineCursor = engine ? engine->Cursor() : nullptr;
#endif
}

#if defined(KN_CLIENT_BUILD)

namespace {

// Ends the message shown when a fatal error quits the game.
constexpr const char* kClosingLines[10] = {
    "Sigh.",
    "=)",
    "Wendrix strikes again.",
    "You go ahead and scream now.",
    "Next time, try the pink slippers.",
    "Wheeeeeeeeeeee! Bleep!",
    "Something went wrong.",
    "Click OK quick!",
    "It's an art problem.",
    "Time for a paradigm shift.",
};

constexpr int kSeverityWarning = 2;
constexpr size_t kAssertTextLength = 1024;  // characters shown at most
constexpr long kErrorLogLimit = 1L << 20;    // bytes of reports kept in one run

std::string g_errorLogFolder;
bool g_errorLogFull = false;  // the limit was reached: nothing more is written this run
bool g_fatalLogged = false;   // the run's first fatal report has been through the log

std::string ErrorLogPath() {
    if (g_errorLogFolder.empty()) return "error.log";
    return g_errorLogFolder + "/error.log";
}

// Each write opens and closes the file so that a crash right after keeps the line.
// A run that keeps reporting (a warning every frame) stops at the limit with
// one closing line instead of filling the disk; the console copies go on.
// The first fatal report is always written: it ends the run and is what the
// log is for. Later ones, until the quit lands, keep to the limit.
void AppendToErrorLog(const char* text, bool fatal) {
    if (g_errorLogFull && !fatal) return;
    std::FILE* file = std::fopen(ErrorLogPath().c_str(), "ab");
    if (file == nullptr) return;
    const long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    const size_t length = std::strlen(text);
    if (!fatal && size >= 0 &&
        static_cast<unsigned long>(size) + length > static_cast<unsigned long>(kErrorLogLimit)) {
        g_errorLogFull = true;
        std::fputs("\nerror.log is full: later reports are shown on the console only\n", file);
    } else {
        std::fputs(text, file);
    }
    std::fclose(file);
}

const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

void SetErrorLogFolder(const char* folder) { g_errorLogFolder = OrEmpty(folder); }

void InstallErrorHandlers() {
    g_errorLogFull = false;
    g_fatalLogged = false;
    if (std::FILE* file = std::fopen(ErrorLogPath().c_str(), "wb")) std::fclose(file);
    g_pEngine->SetErrorHandler(&LogEngineError);
    g_pEngine->SetAssertHandler(&AssertionHandler);
}

void LogEngineError(const char* first, const char* second, int severity) {
    first = OrEmpty(first);
    second = OrEmpty(second);

    // The texts are the engine's and may hold '%': never use them as a format.
    const bool fatal = severity != kSeverityWarning;
    const bool pastLimit = fatal && !g_fatalLogged;
    AppendToErrorLog(first, pastLimit);
    AppendToErrorLog(second, pastLimit);
    g_fatalLogged = g_fatalLogged || fatal;
    os::OutputDebugStringA(first);
    os::OutputDebugStringA(second);
    g_pEngine->ConsolePrint("%s", first);
    g_pEngine->ConsolePrint("%s", second);

    if (!fatal) return;

    ErrorReport report;
    g_pEngine->GetErrorReport(&report);
    const int closing = static_cast<int>((std::time(nullptr) % 10 + 10) % 10);  // time may fail as -1
    g_pEngine->QuitWithMessage("The following error has been logged:\n%s\nOwner:\n%s\n\n%s\n\n",
                               OrEmpty(report.m_pText), OrEmpty(report.m_pOwner), kClosingLines[closing]);
    g_bErrorShown = true;
}

void AssertionHandler(const char* location, const char* message) {
    // Full screen: a box would hide behind the game, so quit instead (once).
    if (ConsoleVarHandle windowed = g_pEngine->GetConsoleVar("windowed")) {
        if (std::trunc(g_pEngine->GetVarFloat(windowed)) == 0.0f) {
            if (!g_bErrorShown) g_pEngine->Shutdown();
            return;
        }
    }

    char text[kAssertTextLength + 1];
    std::snprintf(text, sizeof(text), "Kestrane assertion/error at\n%s\n\n%s\n\nPress \"Retry\" to debug.",
                  OrEmpty(location), OrEmpty(message));
    const int answer = os::MessageBoxA(nullptr, text, "Kestrane Assertion",
                                       os::MB_ABORTRETRYIGNORE | os::MB_ICONERROR | os::MB_DEFBUTTON3);
    if (answer == os::IDABORT) {
        g_pEngine->Shutdown();
    } else if (answer == os::IDRETRY) {
        os::DebugBreak();
    }
}

#endif
