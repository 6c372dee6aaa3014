// The client stand-in: the report callbacks and the controls tests use to observe them.
#include "platform/standin/standin_internal.h"

namespace standin {

struct ClientEngine::Impl {
    ErrorHandlerFn errorHandler = nullptr;
    AssertHandlerFn assertHandler = nullptr;
    std::string reportOwner;
    std::string reportText;
    std::vector<std::string> quitMessages;
    int shutdownCount = 0;
    HOBJECT camera = nullptr;
    int rect[4] = {0, 0, 0, 0};
};

ClientEngine::ClientEngine() : m_impl(std::make_unique<Impl>()) {}
ClientEngine::~ClientEngine() { m_core.impl().DestroyAll(); }

EngineClient::ErrorHandlerFn ClientEngine::InstalledErrorHandler() const { return m_impl->errorHandler; }
EngineClient::AssertHandlerFn ClientEngine::InstalledAssertHandler() const { return m_impl->assertHandler; }

void ClientEngine::SetErrorReport(const std::string& owner, const std::string& text) {
    m_impl->reportOwner = owner;
    m_impl->reportText = text;
}

const std::vector<std::string>& ClientEngine::QuitMessages() const { return m_impl->quitMessages; }
int ClientEngine::ShutdownCount() const { return m_impl->shutdownCount; }

void ClientEngine::SetCameraRect(HOBJECT camera, int left, int top, int right, int bottom) {
    m_impl->camera = camera;
    m_impl->rect[0] = left;
    m_impl->rect[1] = top;
    m_impl->rect[2] = right;
    m_impl->rect[3] = bottom;
}

void ClientEngine::SetErrorHandler(ErrorHandlerFn fn) { m_impl->errorHandler = fn; }
void ClientEngine::SetAssertHandler(AssertHandlerFn fn) { m_impl->assertHandler = fn; }

LTRESULT ClientEngine::GetErrorReport(ErrorReport* report) {
    if (!report) return LT_INVALIDPARAMS;
    report->m_pOwner = m_impl->reportOwner.c_str();
    report->m_pText = m_impl->reportText.c_str();
    return LT_OK;
}

void ClientEngine::QuitWithMessageText(const char* text) { m_impl->quitMessages.push_back(text ? text : ""); }
void ClientEngine::Shutdown() { ++m_impl->shutdownCount; }

void* ClientEngine::GetObjectRecord(HOBJECT object) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    return slot ? slot->clientRecord : nullptr;
}

void ClientEngine::SetObjectRecord(HOBJECT object, void* record) {
    if (ObjectSlot* slot = m_core.impl().Resolve(object)) slot->clientRecord = record;
}

// Only the camera given to SetCameraRect has a rectangle.
LTRESULT ClientEngine::GetCameraRect(HOBJECT camera, int* left, int* top, int* right, int* bottom) {
    if (!camera || camera != m_impl->camera) return LT_ERROR;
    if (left) *left = m_impl->rect[0];
    if (top) *top = m_impl->rect[1];
    if (right) *right = m_impl->rect[2];
    if (bottom) *bottom = m_impl->rect[3];
    return LT_OK;
}

}  // namespace standin
