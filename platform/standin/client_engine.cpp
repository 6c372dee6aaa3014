// The client stand-in: the report callbacks and the controls tests use to observe them.
#include <algorithm>
#include <set>

#include "platform/standin/standin_internal.h"

namespace standin {

namespace {
std::string TextureKey(const std::string& fileName) {
    std::string key = LowerAscii(fileName);
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

// Textures exist by name only; handles are numbers never reused.
class TextureImpl final : public EngineTexture {
public:
    EngineResult CreateTextureFromFile(TextureHandle* out, const char* fileName) override {
        if (!out) return RESULT_BAD_PARAMS;
        *out = nullptr;
        if (!fileName || !*fileName || failing.count(TextureKey(fileName))) return RESULT_ERROR;
        live[++lastHandle] = fileName;
        *out = reinterpret_cast<TextureHandle>(static_cast<uintptr_t>(lastHandle));
        return RESULT_OK;
    }
    EngineResult ReleaseTexture(TextureHandle texture) override {
        return live.erase(reinterpret_cast<uintptr_t>(texture)) ? RESULT_OK : RESULT_ERROR;
    }

    std::set<std::string> failing;
    std::map<uintptr_t, std::string> live;
    uintptr_t lastHandle = 0;
};
}  // namespace

struct ClientEngine::Impl {
    TextureImpl textures;
    ErrorHandlerFn errorHandler = nullptr;
    AssertHandlerFn assertHandler = nullptr;
    std::string reportOwner;
    std::string reportText;
    std::vector<std::string> quitMessages;
    int shutdownCount = 0;
    ObjectHandle camera = nullptr;
    int rect[4] = {0, 0, 0, 0};
    ObjectHandle clientObject = nullptr;
};

ClientEngine::ClientEngine() : m_impl(std::make_unique<Impl>()) { m_pTexture = &m_impl->textures; }
ClientEngine::~ClientEngine() { m_core.impl().DestroyAll(); }

EngineClient::ErrorHandlerFn ClientEngine::InstalledErrorHandler() const { return m_impl->errorHandler; }
EngineClient::AssertHandlerFn ClientEngine::InstalledAssertHandler() const { return m_impl->assertHandler; }

void ClientEngine::SetErrorReport(const std::string& owner, const std::string& text) {
    m_impl->reportOwner = owner;
    m_impl->reportText = text;
}

const std::vector<std::string>& ClientEngine::QuitMessages() const { return m_impl->quitMessages; }
int ClientEngine::ShutdownCount() const { return m_impl->shutdownCount; }

void ClientEngine::SetCameraRect(ObjectHandle camera, int left, int top, int right, int bottom) {
    m_impl->camera = camera;
    m_impl->rect[0] = left;
    m_impl->rect[1] = top;
    m_impl->rect[2] = right;
    m_impl->rect[3] = bottom;
}

void ClientEngine::SetTextureFails(const std::string& fileName, bool fails) {
    if (fails) m_impl->textures.failing.insert(TextureKey(fileName));
    else m_impl->textures.failing.erase(TextureKey(fileName));
}

size_t ClientEngine::LiveTextureCount() const { return m_impl->textures.live.size(); }

std::string ClientEngine::TextureName(TextureHandle texture) const {
    auto it = m_impl->textures.live.find(reinterpret_cast<uintptr_t>(texture));
    return it == m_impl->textures.live.end() ? std::string() : it->second;
}

ObjectHandle ClientEngine::CreateObject(ObjectCreateRecord* record) {
    return record ? m_core.impl().Create(*record) : nullptr;
}

uint32_t ClientEngine::GetObjectClientFlagWord(ObjectHandle object) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    return slot ? slot->clientFlags : 0;
}

EngineResult ClientEngine::SetObjectClientFlagWord(ObjectHandle object, uint32_t flags) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    slot->clientFlags = flags;
    return RESULT_OK;
}

void ClientEngine::SetErrorHandler(ErrorHandlerFn fn) { m_impl->errorHandler = fn; }
void ClientEngine::SetAssertHandler(AssertHandlerFn fn) { m_impl->assertHandler = fn; }

EngineResult ClientEngine::GetErrorReport(ErrorReport* report) {
    if (!report) return RESULT_BAD_PARAMS;
    report->m_pOwner = m_impl->reportOwner.c_str();
    report->m_pText = m_impl->reportText.c_str();
    return RESULT_OK;
}

void ClientEngine::QuitWithMessageText(const char* text) { m_impl->quitMessages.push_back(text ? text : ""); }
void ClientEngine::Shutdown() { ++m_impl->shutdownCount; }

void* ClientEngine::GetObjectRecord(ObjectHandle object) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    return slot ? slot->clientRecord : nullptr;
}

void ClientEngine::SetObjectRecord(ObjectHandle object, void* record) {
    if (ObjectSlot* slot = m_core.impl().Resolve(object)) slot->clientRecord = record;
}

void ClientEngine::SetClientObject(ObjectHandle object) { m_impl->clientObject = object; }

ObjectHandle ClientEngine::GetClientObject() {
    return m_core.impl().Resolve(m_impl->clientObject) ? m_impl->clientObject : nullptr;
}

// Only the camera given to SetCameraRect has a rectangle.
EngineResult ClientEngine::GetCameraRect(ObjectHandle camera, int* left, int* top, int* right, int* bottom) {
    if (!camera || camera != m_impl->camera) return RESULT_ERROR;
    if (left) *left = m_impl->rect[0];
    if (top) *top = m_impl->rect[1];
    if (right) *right = m_impl->rect[2];
    if (bottom) *bottom = m_impl->rect[3];
    return RESULT_OK;
}

}  // namespace standin
