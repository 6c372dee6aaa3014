// The client stand-in: textures and the draw log, render modes, networking
// and starts, messages to the server, cameras, lights, listings and the
// report callbacks, with the controls tests use to set up and observe them.
#include <algorithm>
#include <cctype>
#include <array>
#include <cmath>
#include <map>
#include <atomic>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>

#include <png.h>

#include "platform/os/os_windows.h"
#include "platform/standin/standin_internal.h"

namespace standin {

namespace {

// Two spellings of one file share a key: "Tex\\Wall.DTX" and "tex/wall.dtx" both give
// "tex/wall.dtx". The maps of failing names, set infos and remembered pictures are looked up by
// this form, so a new lookup has to go through here too.
std::string FileKey(const std::string& fileName) {
    std::string key = LowerAscii(fileName);
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

// Cuts text that does not fit and ends it with a zero: with capacity 4, "abcdef" becomes "abc".
// Capacity must be at least 1, because capacity - 1 would wrap round for 0 and the copy would no
// longer be bounded.
void CopyText(char* out, size_t capacity, const std::string& text) {
    const size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

// A format other than 8888 counts as two bytes a pixel, so a new format of another size has to be
// added here before sizes and pitches come out right.
uint32_t BytesPerPixel(uint32_t format) { return format == TEXTURE_FORMAT_8888 ? 4 : 2; }

// The draw log: one lock, taken by every drawing call from any thread.
class DrawRecorder {
public:
    // Relaxed order is enough because the flag guards no data: the calls themselves are protected
    // by the mutex. A thread drawing while the flag changes may still log, or miss, an entry.
    bool Logging() const { return m_logging.load(std::memory_order_relaxed); }
    void SetLogging(bool on) { m_logging.store(on, std::memory_order_relaxed); }
    // Adds without looking at the logging flag, so the caller must have checked it. The methods
    // below and LogDrawCall do so before they get here.
    void Add(DrawCall call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    // Hands out a copy so the caller can walk the entries without the lock while other threads go
    // on drawing.
    std::vector<DrawCall> Copy() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }
    // The flag is tested before the entry is built, so with logging off a drawing call costs one
    // atomic read and no allocation.
    void Call(const char* op, std::initializer_list<int64_t> values = {}, TextureHandle texture = nullptr,
              ObjectHandle object = nullptr) {
        if (!Logging()) return;
        DrawCall call;
        call.op = op;
        call.values = values;
        call.texture = texture;
        call.object = object;
        Add(std::move(call));
    }
    // Takes a ready vector for entries whose length is known only at run time, such as the hidden
    // models of DrawCameraView or the projected points of RenderObjects.
    void Values(const char* op, std::vector<int64_t> values, ObjectHandle object) {
        if (!Logging()) return;
        DrawCall call;
        call.op = op;
        call.values = std::move(values);
        call.object = object;
        Add(std::move(call));
    }
    // The vertices are copied into the entry, so the caller may reuse its buffer at once. The
    // single value is the count as the caller gave it, not the number of vertices; null vertices
    // leave the entry with an empty list.
    void Prims(const char* op, const DrawVertex* vertices, size_t vertexCount, uint32_t count) {
        if (!Logging()) return;
        DrawCall call;
        call.op = op;
        call.values = {count};
        if (vertices) call.vertices.assign(vertices, vertices + vertexCount);
        Add(std::move(call));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<DrawCall> m_calls;
    std::atomic<bool> m_logging{true};
};

// The defaults are what a texture gets when no info was set for it and no picture could be read:
// 64 by 64, 8888, without pixels.
struct TextureInfoDesc {
    uint32_t width = 64, height = 64, format = TEXTURE_FORMAT_8888;
    std::vector<uint8_t> pixels;
};

struct TextureRecord {
    std::string name;
    uint32_t width = 0, height = 0, format = 0;
    std::vector<uint8_t> pixels;  // zeroes are filled in when first asked for
    // The byte length the pixels must have, fixed at creation from width, height and format. The
    // pixel vector may differ from it until Pixels() is called.
    size_t size = 0;
    bool locked = false;

    // Brings the buffer to exactly the expected size: missing bytes become zero and surplus ones
    // are cut. A default texture holds nothing until this call and 64 * 64 * 4 = 16384 zero bytes
    // after it, so textures whose pixels are not read stay cheap.
    std::vector<uint8_t>& Pixels() {
        if (pixels.size() != size) pixels.resize(size, 0);
        return pixels;
    }
};

// The picture of a texture file: the PNG at the same path with ".png" for
// ".dtx" under the resource folder, as 8888 pixels (0xAARRGGBB words).
constexpr uint32_t kMaxPictureSide = 4096;

// Returns false with the output untouched when the path does not resolve, the file cannot be read
// or its size is refused, so the caller's default description stays in force. The ending is
// matched without regard to case, "a.DTX" becoming "a.png"; a name with another ending is looked
// up as it stands.
bool ReadPicture(const std::string& resourceRoot, const std::string& fileName, TextureInfoDesc* out) {
    std::string name = fileName;
    if (name.size() >= 4 && LowerAscii(name.substr(name.size() - 4)) == ".dtx") name.replace(name.size() - 4, 4, ".png");
    std::string path;
    if (!ResolveUnder(resourceRoot, name.c_str(), &path)) return false;
    png_image image;
    // libpng's simplified interface needs a zeroed structure with its version set before the first
    // call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The size is checked from the header, before the pixel buffer is allocated, which bounds that
    // buffer to 4096 * 4096 * 4 bytes, or 64 MiB.
    if (image.width == 0 || image.height == 0 || image.width > kMaxPictureSide || image.height > kMaxPictureSide) {
        png_image_free(&image);
        return false;
    }
    // The format must be set before the next line, since PNG_IMAGE_SIZE works out the bytes per
    // pixel from it.
    image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows, which is what the pitch given by
    // LockTexture, width times bytes per pixel, assumes.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out->width = image.width;
    out->height = image.height;
    out->format = TEXTURE_FORMAT_8888;
    out->pixels = std::move(pixels);
    return true;
}

// Textures exist by name only; handles are numbers never reused.
class TextureImpl final : public EngineTexture {
public:
    // Picks the texture's description in a fixed order: a name marked as failing is refused, an
    // info set by the test wins, then the picture on disk is tried, and last the defaults remain.
    // A missing picture is therefore no error; the texture is still made. The output handle is
    // null after a failure.
    EngineResult CreateTextureFromFile(TextureHandle* out, const char* fileName) override {
        if (!out) return RESULT_BAD_PARAMS;
        *out = nullptr;
        std::lock_guard<std::mutex> lock(mutex);
        if (!fileName || !*fileName) return RESULT_ERROR;
        const std::string key = FileKey(fileName);
        if (failing.count(key)) return RESULT_ERROR;
        TextureRecord record;
        record.name = fileName;
        auto info = infos.find(key);
        TextureInfoDesc desc = info == infos.end() ? TextureInfoDesc() : info->second;
        // The root function runs with the texture mutex held, so it must not call anything that
        // takes this mutex again: std::mutex is not recursive.
        if (info == infos.end() && resourceRoot) {
            const std::string root = resourceRoot();
            if (!memo) {
                ReadPicture(root, fileName, &desc);
            } else {
                // The root is part of the key so that a change of data root or resource folder
                // cannot bring back a picture read from the old place. The file part is already
                // lower-cased, so spellings of one name share an entry.
                const std::string place = key + '\n' + root;  // names differ early, roots seldom
                auto kept = pictures.find(place);
                if (kept != pictures.end()) {
                    desc = kept->second;
                } else {
                    // The result is not checked, because a failed read leaves the defaults in
                    // desc. With the memo on those defaults are remembered as well, so a missing
                    // picture is looked for on disk once and not again until SetPictureMemo clears
                    // the map.
                    ReadPicture(root, fileName, &desc);
                    // Once the map is full nothing is evicted: the names already in it go on being
                    // served from memory.
                    if (pictures.size() < kMaxPictureMemo) pictures.emplace(place, desc);
                }
            }
        }
        record.width = desc.width;
        record.height = desc.height;
        record.format = desc.format;
        record.pixels = desc.pixels;
        // Widening the first factor makes the product use size_t. In 32 bits, 65536 * 65536 would
        // wrap to 0.
        record.size = size_t{desc.width} * desc.height * BytesPerPixel(desc.format);
        // Counting up before use makes the first handle 1, so a valid handle is never null, and a
        // released one finds nothing in the map instead of a newer texture.
        live[++lastHandle] = std::move(record);
        *out = reinterpret_cast<TextureHandle>(lastHandle);
        return RESULT_OK;
    }
    // Drops the record with its pixels even while it is locked, which ends the life of a pointer
    // got from LockTexture. Releasing the same handle twice gives RESULT_ERROR the second time.
    EngineResult ReleaseTexture(TextureHandle texture) override {
        std::lock_guard<std::mutex> lock(mutex);
        return live.erase(reinterpret_cast<uintptr_t>(texture)) ? RESULT_OK : RESULT_ERROR;
    }
    EngineResult GetTextureDims(TextureHandle texture, uint32_t* width, uint32_t* height) override {
        std::lock_guard<std::mutex> lock(mutex);
        const TextureRecord* record = Find(texture);
        if (!record) return RESULT_ERROR;
        if (width) *width = record->width;
        if (height) *height = record->height;
        return RESULT_OK;
    }
    EngineResult GetTextureFormat(TextureHandle texture, uint32_t* format) override {
        std::lock_guard<std::mutex> lock(mutex);
        const TextureRecord* record = Find(texture);
        if (!record || !format) return RESULT_ERROR;
        *format = record->format;
        return RESULT_OK;
    }
    // Only reading is supported, and only one lock at a time for a texture. The pointer outlives
    // the mutex held here: map entries do not move, and once Pixels() has set the size later calls
    // leave the buffer alone. It stays good until the texture is released. A default texture has a
    // pitch of 64 * 4 = 256 bytes.
    EngineResult LockTexture(TextureHandle texture, uint32_t mode, void** pixels, uint32_t* pitch) override {
        std::lock_guard<std::mutex> lock(mutex);
        TextureRecord* record = Find(texture);
        if (!record || record->locked || mode != TEXTURE_LOCK_READ || !pixels) return RESULT_ERROR;
        record->locked = true;
        *pixels = record->Pixels().data();
        if (pitch) *pitch = record->width * BytesPerPixel(record->format);
        return RESULT_OK;
    }
    EngineResult UnlockTexture(TextureHandle texture, uint32_t) override {
        std::lock_guard<std::mutex> lock(mutex);
        TextureRecord* record = Find(texture);
        if (!record || !record->locked) return RESULT_ERROR;
        record->locked = false;
        return RESULT_OK;
    }

    // The caller must hold the mutex, and may use the returned record only while it does, since
    // another thread could release the texture afterwards.
    TextureRecord* Find(TextureHandle texture) {
        auto it = live.find(reinterpret_cast<uintptr_t>(texture));
        return it == live.end() ? nullptr : &it->second;
    }

    // Guards the settings as well as the live textures. ClientEngine's test controls lock it
    // directly before they touch the members below.
    mutable std::mutex mutex;
    std::set<std::string> failing;
    std::map<std::string, TextureInfoDesc> infos;
    std::map<uintptr_t, TextureRecord> live;
    uintptr_t lastHandle = 0;
    bool memo = false;
    static constexpr size_t kMaxPictureMemo = 1024;  // names beyond are looked up every time
    std::map<std::string, TextureInfoDesc> pictures;  // by root and file, with the memo on
    // May be empty; then no picture is read and textures without a set info get the defaults.
    // ClientEngine's constructor fills it in.
    std::function<std::string()> resourceRoot;  // where texture pictures are read
};

class DrawImpl final : public EngineDraw {
public:
    explicit DrawImpl(DrawRecorder& log) : m_log(log) {}
    EngineResult SetBlendMode(uint32_t mode) override { return State("SetBlendMode", mode); }
    EngineResult SetTestMode(uint32_t mode) override { return State("SetTestMode", mode); }
    EngineResult SetFillMode(uint32_t mode) override { return State("SetFillMode", mode); }
    EngineResult SetCullMode(uint32_t mode) override { return State("SetCullMode", mode); }
    EngineResult SetTransformMode(uint32_t mode) override { return State("SetTransformMode", mode); }
    EngineResult SetColourOp(uint32_t op) override { return State("SetColourOp", op); }
    EngineResult SetZBufferMode(uint32_t mode) override { return State("SetZBufferMode", mode); }
    // The texture goes into the entry's own texture field, so the values list stays empty here,
    // unlike the state calls, which log their argument as the one value.
    EngineResult BeginPrimitives(TextureHandle texture) override {
        m_log.Call("BeginPrimitives", {}, texture);
        return RESULT_OK;
    }
    EngineResult EndPrimitives(uint32_t flush) override { return State("EndPrimitives", flush); }
    EngineResult SetCamera(ObjectHandle camera) override {
        m_log.Call("SetCamera", {}, nullptr, camera);
        return RESULT_OK;
    }
    // The quads are read as one run of vertices from the first quad's array, so 3 quads log 12
    // vertices. That relies on DrawQuad holding nothing besides its four vertices. The null test
    // comes first so that Prims can decide whether null is allowed.
    EngineResult DrawPrimQuad(const DrawQuad* quads, uint32_t count) override {
        return Prims("DrawPrimQuad", quads ? quads->v : nullptr, size_t{count} * 4, count);
    }
    EngineResult DrawPrimQuads(const DrawQuad* quads, uint32_t count) override {
        return Prims("DrawPrimQuads", quads ? quads->v : nullptr, size_t{count} * 4, count);
    }
    EngineResult DrawPrimLines(const DrawVertex* v, uint32_t count) override {
        return Prims("DrawPrimLines", v, size_t{count} * 2, count);
    }
    EngineResult DrawPrimLinesGradient(const DrawVertex* v, uint32_t count) override {
        return Prims("DrawPrimLinesGradient", v, size_t{count} * 2, count);
    }
    EngineResult DrawPrimTriangles(const DrawVertex* v, uint32_t count) override {
        return Prims("DrawPrimTriangles", v, size_t{count} * 3, count);
    }
    EngineResult DrawPrimRects(const DrawVertex* v, uint32_t count) override {
        return Prims("DrawPrimRects", v, size_t{count} * 4, count);
    }
    // Here the count is already the number of vertices, while the other calls count primitives and
    // multiply: 2 for a line, 3 for a triangle, 4 for a rectangle.
    EngineResult DrawPrimFan(const DrawVertex* v, uint32_t count) override { return Prims("DrawPrimFan", v, count, count); }
    EngineResult DrawPrimQuadsFan(const DrawVertex* v, uint32_t count) override {
        return Prims("DrawPrimQuadsFan", v, size_t{count} * 2, count);
    }

private:
    EngineResult State(const char* op, uint32_t value) {
        m_log.Call(op, {value});
        return RESULT_OK;
    }
    // Null vertices with a count of 0 are accepted and logged as an empty entry. Null with any
    // other count is refused before anything is logged.
    EngineResult Prims(const char* op, const DrawVertex* vertices, size_t vertexCount, uint32_t count) {
        if (!vertices && count) return RESULT_BAD_PARAMS;
        m_log.Prims(op, vertices, vertexCount, count);
        return RESULT_OK;
    }
    DrawRecorder& m_log;
};

class CursorImpl final : public EngineCursor {
public:
    EngineResult SetCursorMode(uint32_t value) override {
        mode = value;
        return RESULT_OK;
    }
    uint32_t mode = 0;
};

// Serves both as the only listed mode and as the current one, so a new engine starts in a mode
// that SetRenderMode would accept.
RenderMode DefaultMode() {
    RenderMode mode;
    CopyText(mode.m_Renderer, sizeof(mode.m_Renderer), "Stand-in renderer");
    CopyText(mode.m_Description, sizeof(mode.m_Description), "Headless");
    mode.m_Width = 640;
    mode.m_Height = 480;
    mode.m_BitDepth = 16;
    return mode;
}

// Renderer name and description are left out of the comparison, so a request that names another
// renderer still matches on width, height and depth.
bool SameSize(const RenderMode& a, const RenderMode& b) {
    return a.m_Width == b.m_Width && a.m_Height == b.m_Height && a.m_BitDepth == b.m_BitDepth;
}

// The records of an engine list and the strings they point at, kept until freed.
struct OwnedFileEntry {
    // Its name pointers lead into the two strings below. The whole record must stay where it is
    // once filled, since moving a short std::string can move its characters; the lists therefore
    // hold these through unique_ptr.
    FileEntry entry;
    std::string name;
    std::string fullPath;
};
// The binding points at the first action and the actions point at each other, so the vector must
// have its final size before the links are made.
struct OwnedBinding {
    DeviceBinding binding;
    std::vector<BindingAction> actions;
};

}  // namespace

struct ClientEngine::Impl {
    // Declared before draw, which keeps a reference to it: members are built in this order and
    // destroyed in reverse, so the log outlives its user.
    DrawRecorder drawLog;
    TextureImpl textures;
    DrawImpl draw{drawLog};
    CursorImpl cursor;
    ErrorHandlerFn errorHandler = nullptr;
    AssertHandlerFn assertHandler = nullptr;
    std::string reportOwner;
    std::string reportText;
    std::vector<std::string> quitMessages;
    int shutdownCount = 0;
    ObjectHandle clientObject = nullptr;
    ClientShellBase* shell = nullptr;

    std::vector<RenderMode> modes{DefaultMode()};
    RenderMode current = DefaultMode();
    bool modeFails = false;
    EngineResult modeFailCode = RESULT_ERROR;
    std::vector<RenderMode> modeRequests;
    // Lists handed to the caller, keyed by the head pointer the caller received and kept alive
    // here until it is passed back. The size of the map is the number of lists not yet freed.
    std::map<RenderMode*, std::vector<RenderMode>> modeLists;
    bool currentModeFails = false;
    bool screenDimsFail = false;
    bool windowHandleFails = false;

    EngineResult initNetResult = RESULT_OK;
    int initNetCount = 0;
    std::vector<std::string> netServices{"Internet TCP/IP"};
    bool netFail = false;
    EngineResult freeNetResult = RESULT_OK;
    std::vector<uint32_t> selectedNet;
    std::map<NetService*, std::vector<NetService>> netLists;

    std::vector<uint32_t> worldSurfaces;
    std::vector<StartRecord> starts;
    EngineResult startResult = RESULT_OK;
    bool connected = false;
    std::vector<uint32_t> disconnects;
    // Filled only while the core's recording flag is on; the loopback receives messages either
    // way.
    std::vector<ClientSentMessage> sent;
    // Not owned. The engine's destructor detaches from it, so it has to live at least until then
    // or be reset with SetLoopback(nullptr).
    Loopback* loopback = nullptr;

    float realTime = 0.0f;
    int shellActiveCount = 0;
    bool shellActive = false;
    // Keyed by handle value, like the lighting below. The constructor's removal callback erases
    // the entries of an object when it goes, so the maps do not fill with dead handles.
    std::map<uint64_t, CameraInfo> cameras;
    std::map<uint64_t, Vector3> objectLighting;
    uint32_t objectSegmentKind = 0;
    int objectSegmentTests = 0;
    std::vector<float> skyPan;
    std::vector<std::pair<uint32_t, std::string>> skyPanTextures;
    EngineResult skyPanTextureResult = RESULT_OK;
    std::vector<std::string> worldStateCalls;
    bool localIdKnown = false;
    uint32_t localId = 0;
    uint32_t disconnectCode = 0;
    int clearInputCount = 0;
    float mouseX = 0.0f, mouseY = 0.0f;
    std::map<std::pair<ObjectHandle, int32_t>, std::array<float, 4>> decalRects;
    int poseUpdates = 0;
    std::map<uint32_t, std::vector<DeviceBindingDesc>> bindings;
    bool bindingsFail = false;
    std::map<DeviceBinding*, std::vector<std::unique_ptr<OwnedBinding>>> bindingLists;
    std::map<FileEntry*, std::vector<std::unique_ptr<OwnedFileEntry>>> fileLists;
    std::string resourceFolder = "kestrane";

    static uint64_t Key(ObjectHandle object) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)); }
};

ClientEngine::ClientEngine() : m_impl(std::make_unique<Impl>()) {
    // The interface pointers lead into m_impl, which the engine owns on the heap, so they stay
    // good for the engine's whole life.
    m_pTexture = &m_impl->textures;
    // Kept while the data root and the folder stay: every texture asks for it.
    m_impl->textures.resourceRoot = [this, data = std::string(), folder = std::string(),
                                     root = std::string()]() mutable {
        // The empty root forces the first computation. Later calls compare the two inputs and
        // rebuild the path only when one has changed, so SetResourceFolder takes effect at the
        // next texture without any notice being sent.
        if (root.empty() || data != m_core.DataRoot() || folder != m_impl->resourceFolder) {
            data = m_core.DataRoot();
            folder = m_impl->resourceFolder;
            root = (std::filesystem::path(data) / folder).string();
        }
        return root;
    };
    m_pDraw = &m_impl->draw;
    m_pCursor = &m_impl->cursor;
    Core::Impl& core = m_core.impl();
    core.handleSpace = Core::Impl::kClientSpaceBit;
    core.SetVar("PlayerShadows", "1");
    core.onRemove = [this](ObjectHandle object) {
        // The shell hears of the removal first, while the camera, lighting and decal records still
        // exist, so it can still read them by handle inside the callback. Erasing them earlier
        // would change what it sees.
        if (m_impl->shell) m_impl->shell->OnObjectRemove(object);
        m_impl->cameras.erase(Impl::Key(object));
        m_impl->objectLighting.erase(Impl::Key(object));
        // The key is a pair of object and decal, and one model may have several, so the whole map
        // is searched for the object.
        std::erase_if(m_impl->decalRects, [object](const auto& entry) { return entry.first.first == object; });
    };
}

ClientEngine::~ClientEngine() {
    // The order matters. The loopback is detached while the engine is still whole, and the removal
    // callback is cleared before DestroyAll so that destroying the remaining objects does not call
    // a shell that may already be gone.
    if (m_impl->loopback) m_impl->loopback->Detach(*this);
    Core::Impl& core = m_core.impl();
    core.onRemove = nullptr;
    core.DetachForeign();
    core.DestroyAll();
}

void ClientEngine::SetShell(ClientShellBase* shell) { m_impl->shell = shell; }
void ClientEngine::SetLoopback(Loopback* loopback) { m_impl->loopback = loopback; }

// ---------------------------------------------------------------------------
// Textures and drawing

void ClientEngine::SetTextureFails(const std::string& fileName, bool fails) {
    std::lock_guard<std::mutex> lock(m_impl->textures.mutex);
    // Takes effect for later creations only; textures already live keep working.
    if (fails) m_impl->textures.failing.insert(FileKey(fileName));
    else m_impl->textures.failing.erase(FileKey(fileName));
}

void ClientEngine::SetTextureInfo(const std::string& fileName, uint32_t width, uint32_t height, uint32_t format,
                                  const std::vector<uint8_t>& pixels) {
    std::lock_guard<std::mutex> lock(m_impl->textures.mutex);
    // Replaces any earlier info for the file and applies to textures made from now on. The pixels
    // need not match the size: Pixels() later pads them with zeros or cuts them.
    m_impl->textures.infos[FileKey(fileName)] = {width, height, format, pixels};
}

void ClientEngine::SetPictureMemo(bool on) {
    std::lock_guard<std::mutex> lock(m_impl->textures.mutex);
    m_impl->textures.memo = on;
    // Cleared whichever way the switch goes, so turning the memo on while it is already on is a
    // way to forget the remembered pictures and read them anew.
    m_impl->textures.pictures.clear();
}

size_t ClientEngine::LiveTextureCount() const {
    std::lock_guard<std::mutex> lock(m_impl->textures.mutex);
    return m_impl->textures.live.size();
}

// Gives the name as the caller spelled it at creation, not the lower-cased key. An unknown or
// released handle gives an empty string.
std::string ClientEngine::TextureName(TextureHandle texture) const {
    std::lock_guard<std::mutex> lock(m_impl->textures.mutex);
    const TextureRecord* record = m_impl->textures.Find(texture);
    return record ? record->name : std::string();
}

bool ClientEngine::TextureLocked(TextureHandle texture) const {
    std::lock_guard<std::mutex> lock(m_impl->textures.mutex);
    const TextureRecord* record = m_impl->textures.Find(texture);
    return record && record->locked;
}

// The reader runs under the texture lock, so it must not create, release or query textures, or it
// would block on itself. The pixels are passed by reference and may be used only inside the call.
// Whether the texture is locked through LockTexture makes no difference.
bool ClientEngine::ReadTexels(TextureHandle texture, const TexelReader& read) const {
    std::lock_guard<std::mutex> lock(m_impl->textures.mutex);
    TextureRecord* record = m_impl->textures.Find(texture);
    if (!record) return false;
    read(record->width, record->height, record->format, record->Pixels());
    return true;
}

std::vector<DrawCall> ClientEngine::DrawLog() const { return m_impl->drawLog.Copy(); }
void ClientEngine::LogVisionDraw(const char* op, std::vector<int64_t> values) {
    m_impl->drawLog.Values(op, std::move(values), nullptr);
}
void ClientEngine::ClearDrawLog() { m_impl->drawLog.Clear(); }
void ClientEngine::SetDrawLogging(bool on) { m_impl->drawLog.SetLogging(on); }
void ClientEngine::LogDrawCall(DrawCall call) {
    // The flag is tested here because Add does not look at it.
    if (m_impl->drawLog.Logging()) m_impl->drawLog.Add(std::move(call));
}
uint32_t ClientEngine::CursorMode() const { return m_impl->cursor.mode; }

EngineResult ClientEngine::ClearBuffers(const int* rect, uint32_t flags, const float*) {
    // Only the presence of a rectangle is logged, as 1 or 0, not its corners; the last parameter
    // is ignored.
    m_impl->drawLog.Call("ClearBuffers", {rect ? 1 : 0, flags});
    return RESULT_OK;
}

EngineResult ClientEngine::BeginFrame3D() {
    m_impl->drawLog.Call("BeginFrame3D");
    return RESULT_OK;
}

// The entry is written before the camera is checked, so a call with a dead camera shows up in the
// log and still returns RESULT_ERROR.
EngineResult ClientEngine::DrawCameraView(ObjectHandle camera) {
    // The entry lists the models hidden during the render (a view hides the player it looks through).
    if (m_impl->drawLog.Logging()) {
        // The walk over the live objects serves the log alone, so it is skipped when logging is
        // off. Handles are stored as integers, and the state is that of this moment: a model
        // hidden only for the render is listed although it is shown again afterwards.
        std::vector<int64_t> hidden;
        Core::Impl& core = m_core.impl();
        core.ForEachLive([&](uint32_t index, ObjectSlot& slot) {
            if (slot.type == OBJTYPE_MODEL && !(slot.flags0 & OF_VISIBLE))
                hidden.push_back(static_cast<int64_t>(reinterpret_cast<intptr_t>(core.HandleOf(index))));
        });
        m_impl->drawLog.Values("DrawCameraView", std::move(hidden), camera);
    }
    return m_core.impl().Resolve(camera) ? RESULT_OK : RESULT_ERROR;
}

EngineResult ClientEngine::EndFrame3D(uint32_t pass) {
    m_impl->drawLog.Call("EndFrame3D", {pass});
    return RESULT_OK;
}

EngineResult ClientEngine::PresentFrame(uint32_t flags) {
    m_impl->drawLog.Call("PresentFrame", {flags});
    return RESULT_OK;
}

EngineResult ClientEngine::StartLoadingScreen(TextureHandle picture, uint32_t flags, TextureHandle band) {
    // The textures are reduced to 1 or 0 for given or not given; their handles are not logged.
    m_impl->drawLog.Call("StartLoadingScreen", {flags, picture ? 1 : 0, band ? 1 : 0});
    return RESULT_OK;
}

EngineResult ClientEngine::BeginScene() {
    m_impl->drawLog.Call("BeginScene");
    return RESULT_OK;
}

EngineResult ClientEngine::EndScene() {
    m_impl->drawLog.Call("EndScene");
    return RESULT_OK;
}

// ---------------------------------------------------------------------------
// Report callbacks

EngineClient::ErrorHandlerFn ClientEngine::InstalledErrorHandler() const { return m_impl->errorHandler; }
EngineClient::AssertHandlerFn ClientEngine::InstalledAssertHandler() const { return m_impl->assertHandler; }

void ClientEngine::SetErrorReport(const std::string& owner, const std::string& text) {
    m_impl->reportOwner = owner;
    m_impl->reportText = text;
}

const std::vector<std::string>& ClientEngine::QuitMessages() const { return m_impl->quitMessages; }
int ClientEngine::ShutdownCount() const { return m_impl->shutdownCount; }

void ClientEngine::SetErrorHandler(ErrorHandlerFn fn) { m_impl->errorHandler = fn; }
void ClientEngine::SetAssertHandler(AssertHandlerFn fn) { m_impl->assertHandler = fn; }

// The pointers lead into strings the engine keeps, so they hold until the next SetErrorReport or
// the end of the engine. The caller must copy text it wants for longer.
EngineResult ClientEngine::GetErrorReport(ErrorReport* report) {
    if (!report) return RESULT_BAD_PARAMS;
    report->m_pOwner = m_impl->reportOwner.c_str();
    report->m_pText = m_impl->reportText.c_str();
    return RESULT_OK;
}

// A null text is recorded as an empty string, so the number of entries still equals the number of
// calls.
void ClientEngine::QuitWithMessageText(const char* text) { m_impl->quitMessages.push_back(text ? text : ""); }
void ClientEngine::Shutdown() { ++m_impl->shutdownCount; }

// ---------------------------------------------------------------------------
// Objects and cameras

// The effect state (and a sprite's control) is made with the object, so that
// effects played on the object later allocate nothing.
ObjectHandle ClientEngine::CreateObject(ObjectCreateRecord* record) {
    if (!record) return nullptr;
    const ObjectHandle object = m_core.impl().Create(*record);
    if (ClientEffectState* state = m_core.impl().EffectOf(object)) state->scale = record->m_Scale;
    GetSpriteControl(object);  // null for any other kind
    return object;
}

// A handle that does not resolve reads as 0, the same as an object without flags, so the result
// cannot tell the two apart.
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

void* ClientEngine::GetObjectRecord(ObjectHandle object) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    return slot ? slot->clientRecord : nullptr;
}

void ClientEngine::SetObjectRecord(ObjectHandle object, void* record) {
    // The engine stores only the pointer and frees nothing. For a handle that does not resolve,
    // the call does nothing and the caller is not told.
    if (ObjectSlot* slot = m_core.impl().Resolve(object)) slot->clientRecord = record;
}

void ClientEngine::SetClientObject(ObjectHandle object) { m_impl->clientObject = object; }

// The stored handle is tested on each read instead of being cleared on removal, so a removed
// client object reads as null without further bookkeeping.
ObjectHandle ClientEngine::GetClientObject() {
    return m_core.impl().Resolve(m_impl->clientObject) ? m_impl->clientObject : nullptr;
}

// Makes the camera's entry when there is none and does not check the handle. SetCameraRectFull
// checks it before it comes here.
void ClientEngine::SetCameraRect(ObjectHandle camera, int left, int top, int right, int bottom) {
    CameraInfo& info = m_impl->cameras[Impl::Key(camera)];
    info.rect[0] = left;
    info.rect[1] = top;
    info.rect[2] = right;
    info.rect[3] = bottom;
}

// Only a camera given a rectangle has one.
EngineResult ClientEngine::GetCameraRect(ObjectHandle camera, int* left, int* top, int* right, int* bottom) {
    auto it = m_impl->cameras.find(Impl::Key(camera));
    if (!camera || it == m_impl->cameras.end() || !m_core.impl().Resolve(camera)) return RESULT_ERROR;
    if (left) *left = it->second.rect[0];
    if (top) *top = it->second.rect[1];
    if (right) *right = it->second.rect[2];
    if (bottom) *bottom = it->second.rect[3];
    return RESULT_OK;
}

// Looks only at the stored entry, not at whether the object is still live; ViewOf adds that check.
bool ClientEngine::Camera(ObjectHandle camera, CameraInfo* info) const {
    auto it = m_impl->cameras.find(Impl::Key(camera));
    if (it == m_impl->cameras.end()) return false;
    if (info) *info = it->second;
    return true;
}

EngineResult ClientEngine::SetCameraRectFull(ObjectHandle camera, bool fullScreen, int left, int top, int right,
                                             int bottom) {
    // Checked before the rectangle is stored, so a dead handle leaves no entry behind.
    if (!m_core.impl().Resolve(camera)) return RESULT_ERROR;
    SetCameraRect(camera, left, top, right, bottom);
    m_impl->cameras[Impl::Key(camera)].fullScreen = fullScreen;
    return RESULT_OK;
}

EngineResult ClientEngine::SetCameraFOV(ObjectHandle camera, float fovX, float fovY) {
    if (!m_core.impl().Resolve(camera)) return RESULT_ERROR;
    CameraInfo& info = m_impl->cameras[Impl::Key(camera)];
    info.fovX = fovX;
    info.fovY = fovY;
    return RESULT_OK;
}

EngineResult ClientEngine::GetCameraFOV(ObjectHandle camera, float* fovX, float* fovY) {
    if (!m_core.impl().Resolve(camera)) return RESULT_ERROR;
    auto it = m_impl->cameras.find(Impl::Key(camera));
    // A live camera without an entry gives the default angles of CameraInfo instead of an error,
    // and reading them creates no entry.
    const CameraInfo info = it == m_impl->cameras.end() ? CameraInfo() : it->second;
    if (fovX) *fovX = info.fovX;
    if (fovY) *fovY = info.fovY;
    return RESULT_OK;
}

namespace {
// A camera's place, axes, rectangle and the scales of its field of view.
struct CameraView {
    Vector3 pos, right, up, forward;
    float left = 0.0f, top = 0.0f, width = 0.0f, height = 0.0f;
    float xScale = 0.0f, yScale = 0.0f;  // 1 / tan(half angle)
};
constexpr float kPi = 3.14159265358979f;
}  // namespace

// Succeeds only for a live object that has a camera entry, and leaves the view untouched
// otherwise. ScreenPointToWorld and RenderObjects both build on it, which keeps their projections
// inverse to each other.
static bool ViewOf(ClientEngine& engine, ObjectHandle camera, CameraView* view) {
    CameraInfo info;
    if (!engine.Camera(camera, &info) || !engine.GetCore().impl().Resolve(camera)) return false;
    Rotation rotation;
    engine.GetObjectPos(camera, &view->pos);
    engine.GetObjectRotation(camera, &rotation);
    engine.Math()->GetRotationVectors(rotation, &view->right, &view->up, &view->forward);
    view->left = static_cast<float>(info.rect[0]);
    view->top = static_cast<float>(info.rect[1]);
    view->width = static_cast<float>(info.rect[2] - info.rect[0]);
    view->height = static_cast<float>(info.rect[3] - info.rect[1]);
    // tan((pi - a) / 2) equals 1 / tan(a / 2). A field of view of 90 degrees gives a scale of 1;
    // one of 60 degrees gives about 1.73, so the same offset lands further from the centre.
    view->xScale = std::tan((kPi - info.fovX) / 2.0f);
    view->yScale = std::tan((kPi - info.fovY) / 2.0f);
    return true;
}

EngineResult ClientEngine::ScreenPointToWorld(ObjectHandle camera, float x, float y, Vector3* point) {
    CameraView view;
    // An empty or inverted rectangle is refused because its width and height are divisors below.
    if (!point || !ViewOf(*this, camera, &view) || view.width <= 0.0f || view.height <= 0.0f) return RESULT_ERROR;
    constexpr float kDepth = 1.0f;
    // Maps the screen position to -1..1 across the rectangle, then to an offset at depth 1. With
    // left 0, width 640 and xScale 1, x = 480 gives 2 * 480 / 640 - 1 = 0.5, half a unit to the
    // right, and x = 320 gives 0. The next line flips the sign for y, as screen rows grow
    // downwards while the up axis points the other way.
    const float sx = (2.0f * (x - view.left) / view.width - 1.0f) * kDepth / view.xScale;
    const float sy = (1.0f - 2.0f * (y - view.top) / view.height) * kDepth / view.yScale;
    *point = view.pos + view.right * sx + view.up * sy + view.forward * kDepth;
    return RESULT_OK;
}

EngineResult ClientEngine::RenderObjects(ObjectHandle camera, const ObjectHandle* objects, uint32_t count) {
    if (!objects && count) return RESULT_BAD_PARAMS;
    if (m_impl->drawLog.Logging()) {  // the view is needed only for the log
        CameraView view;
        const bool known = ViewOf(*this, camera, &view);
        // The entry starts with the count, followed by three values an object: x, y and 1, or
        // three zeros when it has no place on screen. Object i therefore starts at index 1 + 3 *
        // i, and 2 objects give 7 values.
        std::vector<int64_t> values{count};
        for (uint32_t i = 0; i < count; ++i) {
            Vector3 pos;
            float depth = 0.0f;
            // The depth is the distance along the camera's forward axis. It stays 0 when the
            // camera has no view or the object has no position, so those cases take the same path
            // as an object behind the camera.
            if (known && GetObjectPos(objects[i], &pos) == RESULT_OK) depth = (pos - view.pos).Dot(view.forward);
            // Written as a negated test so that a NaN depth is caught too. It also keeps zero out
            // of the divisions below.
            if (!(depth > 0.0f)) {
                values.insert(values.end(), {0, 0, 0});
                continue;
            }
            const Vector3 d = pos - view.pos;
            // The reverse of ScreenPointToWorld: an offset of 0.5 to the right at depth 1, with
            // scale 1 and width 640 from left 0, gives (0.5 + 1) * 640 / 2 = 480. Nothing is
            // clipped, so a point in front of the camera but outside the rectangle is logged with
            // a 1 as well.
            const float sx = (d.Dot(view.right) * view.xScale / depth + 1.0f) * view.width / 2.0f + view.left;
            const float sy = (1.0f - d.Dot(view.up) * view.yScale / depth) * view.height / 2.0f + view.top;
            values.insert(values.end(), {std::lround(sx), std::lround(sy), 1});
        }
        m_impl->drawLog.Values("RenderObjects", std::move(values), camera);
    }
    return m_core.impl().Resolve(camera) ? RESULT_OK : RESULT_ERROR;
}

// The extra argument is ignored; the move is the same as with the two-argument form.
EngineResult ClientEngine::SetObjectPos(ObjectHandle object, const Vector3& pos, uint32_t) {
    return SetObjectPos(object, pos);
}

EngineResult ClientEngine::SetLightRadius(ObjectHandle light, float radius) {
    ObjectSlot* slot = m_core.impl().Resolve(light);
    if (!slot) return RESULT_ERROR;
    // The object's type is not checked; the value is simply kept in the slot of whatever object
    // the handle names.
    slot->lightRadius = radius;
    return RESULT_OK;
}

EngineResult ClientEngine::SetLightColour(ObjectHandle light, float r, float g, float b) {
    ObjectSlot* slot = m_core.impl().Resolve(light);
    if (!slot) return RESULT_ERROR;
    slot->lightColour = Vector3(r, g, b);
    return RESULT_OK;
}

EngineResult ClientEngine::SetSkyPanParams(uint32_t layer, float xOffset, float zOffset, float xScale, float zScale) {
    // Holds only the latest call, with the layer as the first of five numbers. The list is empty
    // until the first call.
    m_impl->skyPan = {static_cast<float>(layer), xOffset, zOffset, xScale, zScale};
    return RESULT_OK;
}

const std::vector<float>& ClientEngine::SkyPan() const { return m_impl->skyPan; }

EngineResult ClientEngine::GetAttachments(ObjectHandle object, ObjectHandle* out, uint32_t capacity, uint32_t* count,
                                          uint32_t* total) {
    return m_core.impl().common.ObjectQuery(object, out, capacity, count, total);
}

// ---------------------------------------------------------------------------
// Render modes and the screen

void ClientEngine::SetRenderModes(const std::vector<RenderMode>& modes) { m_impl->modes = modes; }

// The code is returned for a size that is not listed too, even while fails is false, so it also
// sets what an unknown mode reports.
void ClientEngine::SetRenderModeFails(bool fails, EngineResult failCode) {
    m_impl->modeFails = fails;
    m_impl->modeFailCode = failCode;
}

const std::vector<RenderMode>& ClientEngine::RenderModeRequests() const { return m_impl->modeRequests; }
const RenderMode& ClientEngine::CurrentRenderMode() const { return m_impl->current; }
int ClientEngine::LiveRenderModeLists() const { return static_cast<int>(m_impl->modeLists.size()); }
void ClientEngine::SetCurrentModeFails(bool fails) { m_impl->currentModeFails = fails; }
void ClientEngine::SetScreenDimsFail(bool fails) { m_impl->screenDimsFail = fails; }
void ClientEngine::SetWindowHandleFails(bool fails) { m_impl->windowHandleFails = fails; }

// Requests are recorded before they are judged, so refused ones appear in RenderModeRequests as
// well. The current mode changes only on success.
EngineResult ClientEngine::SetRenderMode(const RenderMode* mode) {
    if (!mode) return RESULT_BAD_PARAMS;
    RenderMode request = *mode;
    // The copy must not keep a pointer into the caller's list, which may be freed while the record
    // lives on.
    request.m_pNext = nullptr;
    m_impl->modeRequests.push_back(request);
    const bool listed = std::any_of(m_impl->modes.begin(), m_impl->modes.end(),
                                    [&](const RenderMode& m) { return SameSize(m, request); });
    if (m_impl->modeFails || !listed) return m_impl->modeFailCode;
    // The mode kept is the caller's request, with its own renderer and description texts, not the
    // listed entry it matched.
    m_impl->current = request;
    return RESULT_OK;
}

EngineResult ClientEngine::GetRenderMode(RenderMode* mode) {
    if (!mode) return RESULT_BAD_PARAMS;
    if (m_impl->currentModeFails) return RESULT_ERROR;
    *mode = m_impl->current;
    mode->m_pNext = nullptr;
    return RESULT_OK;
}

// Builds a separate linked copy on each call, so SetRenderModes does not disturb lists already
// handed out. Null means that no modes are listed.
RenderMode* ClientEngine::GetRenderModes() {
    if (m_impl->modes.empty()) return nullptr;
    std::vector<RenderMode> list = m_impl->modes;
    // The links point at elements of this vector, so nothing may be added to it afterwards: growth
    // would move the elements and break them.
    for (size_t i = 0; i < list.size(); ++i) list[i].m_pNext = i + 1 < list.size() ? &list[i + 1] : nullptr;
    RenderMode* head = list.data();
    m_impl->modeLists[head] = std::move(list);  // moving a vector keeps its elements in place
    return head;
}

// Only the head that GetRenderModes returned frees a list. Null or a pointer to a later element
// matches no key and does nothing.
void ClientEngine::FreeRenderModes(RenderMode* list) { m_impl->modeLists.erase(list); }

// A fixed non-null token that is only compared, never followed. GetScreenSurfaceDims accepts this
// value and no other.
ScreenSurface ClientEngine::GetScreenSurface() { return reinterpret_cast<ScreenSurface>(uintptr_t{1}); }

EngineResult ClientEngine::GetScreenSurfaceDims(ScreenSurface surface, uint32_t* width, uint32_t* height) {
    if (m_impl->screenDimsFail || surface != GetScreenSurface()) return RESULT_ERROR;
    if (width) *width = m_impl->current.m_Width;
    if (height) *height = m_impl->current.m_Height;
    return RESULT_OK;
}

EngineResult ClientEngine::GetWindowHandle(const char* key, void** window) {
    if (!window) return RESULT_BAD_PARAMS;
    *window = nullptr;
    // The key is matched exactly, case included. The output has already been set to null, so a
    // caller that ignores the result does not read a stale handle.
    if (!key || std::strcmp(key, "HWND") != 0 || m_impl->windowHandleFails) return RESULT_NOT_FOUND;
    *window = os::CurrentWindows().GameWindow();
    return RESULT_OK;
}

// ---------------------------------------------------------------------------
// Networking and starts

void ClientEngine::SetInitNetworkingResult(EngineResult result) { m_impl->initNetResult = result; }
int ClientEngine::InitNetworkingCount() const { return m_impl->initNetCount; }
void ClientEngine::SetNetServices(const std::vector<std::string>& names) { m_impl->netServices = names; }
void ClientEngine::SetNetServicesFail(bool fails) { m_impl->netFail = fails; }
void ClientEngine::SetFreeNetServicesResult(EngineResult result) { m_impl->freeNetResult = result; }
const std::vector<uint32_t>& ClientEngine::SelectedNetServices() const { return m_impl->selectedNet; }
const std::vector<ClientEngine::StartRecord>& ClientEngine::StartRequests() const { return m_impl->starts; }
void ClientEngine::SetStartGameResult(EngineResult result) { m_impl->startResult = result; }
void ClientEngine::SetConnected(bool connected) { m_impl->connected = connected; }
const std::vector<uint32_t>& ClientEngine::Disconnects() const { return m_impl->disconnects; }
const std::vector<ClientSentMessage>& ClientEngine::ClientMessages() const { return m_impl->sent; }
void ClientEngine::ClearClientMessages() { m_impl->sent.clear(); }
void ClientEngine::SetRealTime(float seconds) { m_impl->realTime = seconds; }
int ClientEngine::ShellActiveCount() const { return m_impl->shellActiveCount; }
bool ClientEngine::ShellActive() const { return m_impl->shellActive; }

EngineResult ClientEngine::InitNetworking(const char*, uint32_t) {
    // Counts the attempt before returning, so failed ones are included.
    ++m_impl->initNetCount;
    return m_impl->initNetResult;
}

EngineResult ClientEngine::GetNetServices(NetService** list) {
    if (!list) return RESULT_BAD_PARAMS;
    *list = nullptr;
    if (m_impl->netFail) return RESULT_ERROR;
    // No services is a success with a null list, while the failure switch gives an error with a
    // null list; callers must look at the result to tell them apart.
    if (m_impl->netServices.empty()) return RESULT_OK;
    std::vector<NetService> services(m_impl->netServices.size());
    for (size_t i = 0; i < services.size(); ++i) {
        // Ids start at 1 in the order the names were set, so the first service is 1 and the second
        // is 2.
        services[i].m_Id = static_cast<uint32_t>(i + 1);
        CopyText(services[i].m_Name, sizeof(services[i].m_Name), m_impl->netServices[i]);
        services[i].m_pNext = i + 1 < services.size() ? &services[i + 1] : nullptr;
    }
    *list = services.data();
    // Moving the vector into the map keeps its elements in place, so the head and the links made
    // above remain good until FreeNetServices.
    m_impl->netLists[*list] = std::move(services);
    return RESULT_OK;
}

EngineResult ClientEngine::SelectNetService(uint32_t id) {
    m_impl->selectedNet.push_back(id);
    return RESULT_OK;
}

EngineResult ClientEngine::FreeNetServices(NetService* list) {
    // The list is released whatever result is set to be returned, so a simulated failure does not
    // keep it alive.
    m_impl->netLists.erase(list);
    return m_impl->freeNetResult;
}

EngineResult ClientEngine::StartGame(const StartGameRequest* request) {
    if (!request) return RESULT_BAD_PARAMS;
    StartRecord record;
    record.request = *request;
    // The game data is copied because the caller's buffer may be gone when the record is read. The
    // pointer in the stored request is then cleared, leaving gameData as the only source.
    if (request->m_pGameData && request->m_GameDataSize) {
        const auto* bytes = static_cast<const uint8_t*>(request->m_pGameData);
        record.gameData.assign(bytes, bytes + request->m_GameDataSize);
    }
    record.request.m_pGameData = nullptr;
    m_impl->starts.push_back(std::move(record));
    // With a loopback the caller's original request is passed on, its data pointer intact. The
    // loopback then decides the result: neither startResult nor the connected flag is touched on
    // this path here.
    if (m_impl->loopback) return m_impl->loopback->Start(*this, *request);
    if (m_impl->startResult == RESULT_OK) m_impl->connected = true;
    return m_impl->startResult;
}

bool ClientEngine::IsConnected() { return m_impl->connected; }

// As an engine does, the shell hears of a disconnection it asked for too:
// the disconnection event, once the connection is gone.
void ClientEngine::Disconnect(uint32_t code) {
    m_impl->disconnects.push_back(code);
    // Read before the loopback runs and before the flag is cleared, as both may change it. A
    // second Disconnect is still recorded with its code but reaches neither the loopback nor the
    // shell.
    const bool wasConnected = m_impl->connected;
    if (m_impl->loopback && wasConnected) m_impl->loopback->Disconnect(*this, code);
    m_impl->connected = false;
    // Sent after the flag is cleared, so a shell that asks IsConnected inside the event gets
    // false.
    if (wasConnected && m_impl->shell) m_impl->shell->OnEvent(Loopback::kEventDisconnected, code);
}

// Takes the message from the core and marks it as started, which SendMessage and SendMessageFlags
// require. Either of them gives it back to the core, so a started message is meant to be sent
// once.
EngineMessage* ClientEngine::StartMessage(uint8_t id) {
    Message* message = m_core.impl().TakeMessage();
    message->m_started = true;
    message->m_id = id;
    return message;
}

EngineResult ClientEngine::SendMessage(EngineMessage* message) {
    // The cast gives null for a null pointer or another kind of message, so both are refused
    // together with messages that StartMessage did not begin.
    auto* started = dynamic_cast<Message*>(message);
    if (!started || !started->m_started) return RESULT_BAD_PARAMS;
    Core::Impl& core = m_core.impl();
    if (core.recording) m_impl->sent.push_back({started->m_id, 0, false, started->Bytes()});
    if (m_impl->loopback) m_impl->loopback->Queue(*this, started->m_id, started->Bytes());
    // Must come last, because the bytes are read from the message above. The caller must not use
    // the pointer after a successful send.
    core.Recycle(started);
    return RESULT_OK;
}

EngineResult ClientEngine::SendMessageFlags(EngineMessage* message, uint32_t flags) {
    auto* started = dynamic_cast<Message*>(message);
    if (!started || !started->m_started) return RESULT_BAD_PARAMS;
    Core::Impl& core = m_core.impl();
    // The flags go into the record only; the loopback gets the id and the bytes, just as with
    // SendMessage.
    if (core.recording) m_impl->sent.push_back({started->m_id, flags, false, started->Bytes()});
    if (m_impl->loopback) m_impl->loopback->Queue(*this, started->m_id, started->Bytes());
    core.Recycle(started);
    return RESULT_OK;
}

// While the id is unknown the output is INVALID_CLIENT_ID and the result RESULT_NOT_FOUND, so a
// caller that ignores the result still gets a recognisable value.
EngineResult ClientEngine::GetLocalClientId(uint32_t* id) {
    if (!id) return RESULT_BAD_PARAMS;
    *id = m_impl->localIdKnown ? m_impl->localId : INVALID_CLIENT_ID;
    return m_impl->localIdKnown ? RESULT_OK : RESULT_NOT_FOUND;
}

uint32_t ClientEngine::GetDisconnectCode() { return m_impl->disconnectCode; }
void ClientEngine::ClearInput() { ++m_impl->clearInputCount; }

// Reading uses the movement up: after AddMouseMovement(2, 0) and (3, 0) the first read gives x = 5
// and the next gives 0. It is cleared even when both pointers are null.
void ClientEngine::GetPlayerInput(float* x, float* y) {
    if (x) *x = m_impl->mouseX;
    if (y) *y = m_impl->mouseY;
    m_impl->mouseX = m_impl->mouseY = 0.0f;
}

EngineResult ClientEngine::GetModelDecalRect(ObjectHandle model, int32_t decal, float rect[4]) {
    if (!rect) return RESULT_BAD_PARAMS;
    return ModelDecalRect(model, decal, rect) ? RESULT_OK : RESULT_NOT_FOUND;
}

// Stores the rectangle without checking that the model is live; a second call for the same model
// and decal replaces it. The entries go when the object is removed.
EngineResult ClientEngine::SetModelDecalRect(ObjectHandle model, int32_t decal, const float rect[4]) {
    if (!rect || !model) return RESULT_BAD_PARAMS;
    m_impl->decalRects[{model, decal}] = {rect[0], rect[1], rect[2], rect[3]};
    return RESULT_OK;
}

// Leaves the array untouched when no rectangle was set. It does not test for null, so the array
// must hold four floats; GetModelDecalRect checks the pointer before calling.
bool ClientEngine::ModelDecalRect(ObjectHandle model, int32_t decal, float rect[4]) const {
    const auto found = m_impl->decalRects.find({model, decal});
    if (found == m_impl->decalRects.end()) return false;
    for (int i = 0; i < 4; ++i) rect[i] = found->second[i];
    return true;
}

EngineResult ClientEngine::UpdateObjectPose(ObjectHandle model) {
    if (!model) return RESULT_BAD_PARAMS;
    ++m_impl->poseUpdates;
    return RESULT_OK;
}

int ClientEngine::PoseUpdates() const { return m_impl->poseUpdates; }

void ClientEngine::AddMouseMovement(float x, float y) {
    m_impl->mouseX += x;
    m_impl->mouseY += y;
}
void ClientEngine::SetLocalClientId(bool known, uint32_t id) {
    m_impl->localIdKnown = known;
    m_impl->localId = id;
}
void ClientEngine::SetDisconnectCode(uint32_t code) { m_impl->disconnectCode = code; }
int ClientEngine::ClearInputCount() const { return m_impl->clearInputCount; }

EngineResult ClientEngine::SetSkyPanTexture(uint32_t layer, const char* texture) {
    // A null texture is recorded as an empty name and succeeds whatever result is set. The
    // configured result applies only to calls that name a texture.
    m_impl->skyPanTextures.emplace_back(layer, texture ? texture : "");
    return texture ? m_impl->skyPanTextureResult : RESULT_OK;
}

const std::vector<std::pair<uint32_t, std::string>>& ClientEngine::SkyPanTextures() const {
    return m_impl->skyPanTextures;
}
void ClientEngine::SetSkyPanTextureResult(EngineResult result) { m_impl->skyPanTextureResult = result; }
const std::vector<std::string>& ClientEngine::WorldStateCalls() const { return m_impl->worldStateCalls; }

// Clears the sky textures and the world state calls; the values returned by SkyPan stay.
void ClientEngine::ClearWorldRecords() {
    m_impl->skyPanTextures.clear();
    m_impl->worldStateCalls.clear();
}

namespace {
// Turns a call into one line that tests can compare: the vector (1, 0.5, 0) gives
// "SetWorldColourScale 1 0.5 0", since %g drops trailing zeros.
std::string VectorCall(const char* name, const Vector3& v) {
    char text[160];
    std::snprintf(text, sizeof(text), "%s %g %g %g", name, v.x, v.y, v.z);
    return text;
}
}  // namespace

EngineResult ClientEngine::SetWorldColourScale(const Vector3& scale) {
    m_impl->worldStateCalls.push_back(VectorCall("SetWorldColourScale", scale));
    return RESULT_OK;
}

EngineResult ClientEngine::ResetWorldState(const Vector3& value) {
    m_impl->worldStateCalls.push_back(VectorCall("ResetWorldState", value));
    return RESULT_OK;
}

EngineResult ClientEngine::ClearWorldLights(const Vector3& value) {
    m_impl->worldStateCalls.push_back(VectorCall("ClearWorldLights", value));
    return RESULT_OK;
}

// Answers in one of two ways. With a hit array it copies hits up to the capacity, whichever way
// they face, and sets the count; without one it looks for a single entry hit and fills in the
// point and node. The test count and the kind are recorded in both cases, before the result is
// known.
bool ClientEngine::IntersectObjectSegment(ObjectSegmentQuery* query) {
    if (!query) return false;
    ++m_impl->objectSegmentTests;
    m_impl->objectSegmentKind = query->m_Kind;
    ModelNodeHit hits[Core::kMaxModelNodeHits];
    const uint32_t count = m_core.impl().NodeHits(query->m_hObject, query->m_From, query->m_To, hits,
                                                  Core::kMaxModelNodeHits);
    if (query->m_pHits) {
        // A capacity of 0 writes nothing and returns false even when the segment hits something.
        const uint32_t written = std::min(count, query->m_HitCapacity);
        for (uint32_t i = 0; i < written; ++i) query->m_pHits[i] = hits[i];
        query->m_HitCount = written;
        return written != 0;
    }
    // Takes the first hit, in the order NodeHits gave them, whose normal points against the
    // segment. For a direction of (0, 0, 10) a normal of (0, 0, -1) gives -10 and is taken; (0, 0,
    // 1) gives 10 and is passed over as an exit, and so is a surface parallel to the segment,
    // which gives 0. If none fits, point and node stay unchanged.
    for (uint32_t i = 0; i < count; ++i) {
        // An entry hit faces against the segment.
        if (hits[i].m_Normal.Dot(query->m_To - query->m_From) >= 0.0f) continue;
        query->m_Point = hits[i].m_Point;
        query->m_hNode = hits[i].m_hNode;
        return true;
    }
    return false;
}

uint32_t ClientEngine::LastObjectSegmentKind() const { return m_impl->objectSegmentKind; }
int ClientEngine::ObjectSegmentTests() const { return m_impl->objectSegmentTests; }

EngineResult ClientEngine::SetObjectLighting(ObjectHandle object, const Vector3& colour) {
    if (!m_core.impl().Resolve(object)) return RESULT_ERROR;
    m_impl->objectLighting[Impl::Key(object)] = colour;
    return RESULT_OK;
}

bool ClientEngine::ObjectLighting(ObjectHandle object, Vector3* colour) const {
    auto it = m_impl->objectLighting.find(Impl::Key(object));
    if (it == m_impl->objectLighting.end()) return false;
    if (colour) *colour = it->second;
    return true;
}

// Differs from SendMessage in three ways: the id comes from the argument, the message need not
// have been started, and it is not recycled, so the caller keeps it and can send it again. The
// true in the record marks this kind of send.
EngineResult ClientEngine::SendMessageObject(EngineMessage* message, uint8_t id, uint32_t flags) {
    auto* built = dynamic_cast<Message*>(message);
    if (!built) return RESULT_BAD_PARAMS;
    if (m_core.impl().recording) m_impl->sent.push_back({id, flags, true, built->Bytes()});
    if (m_impl->loopback) m_impl->loopback->Queue(*this, id, built->Bytes());
    return RESULT_OK;
}

float ClientEngine::GetRealTime() { return m_impl->realTime; }

void ClientEngine::SetShellActive(bool active) {
    // Counts calls, not changes: setting the same state twice adds 2.
    ++m_impl->shellActiveCount;
    m_impl->shellActive = active;
}

// ---------------------------------------------------------------------------
// Listings

void ClientEngine::SetResourceFolder(const std::string& folder) { m_impl->resourceFolder = folder; }
int ClientEngine::LiveFileLists() const { return static_cast<int>(m_impl->fileLists.size()); }

// Lists one folder, files and subfolders together, as a linked list owned by the engine until
// FreeFileList. An empty string lists the resource folder itself. Null stands for a refused path,
// a folder that is not found and an empty folder alike.
FileEntry* ClientEngine::GetFileList(const char* folder) {
    if (!folder) return nullptr;
    std::string relative = folder;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // Works on the text alone: ".." is refused anywhere, even inside a name such as "a..b", and so
    // is a leading slash. Backslashes were turned round just before, so one test covers both
    // kinds.
    if (relative.find("..") != std::string::npos || (!relative.empty() && relative[0] == '/')) return nullptr;
    // Each part of the folder is found without regard to case, as the game's
    // file names are; the full names carry the parts as found.
    std::filesystem::path root = std::filesystem::path(m_core.DataRoot()) / m_impl->resourceFolder;
    std::string found;
    std::error_code ec;
    // Walks the path part by part. For "a/b" the first round takes "a" and moves start to 2; the
    // second finds no slash, takes "b" up to the end and moves start past it, which ends the loop.
    // Doubled or trailing separators give empty parts, which are skipped.
    for (size_t start = 0; start < relative.size();) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        std::string match;
        // The spelling as given is tried first and saves a scan. Otherwise the first folder that
        // matches without regard to case is taken, in whatever order the file system lists them.
        if (std::filesystem::is_directory(root / part, ec)) {
            match = part;
        } else {
            std::filesystem::directory_iterator dir(root, ec), last;
            for (; !ec && dir != last; dir.increment(ec)) {
                const std::string name = dir->path().filename().string();
                // Equal length has to be checked first, since std::equal reads as many characters
                // from part as name has.
                if (name.size() == part.size() && dir->is_directory(ec) &&
                    std::equal(name.begin(), name.end(), part.begin(), [](char a, char b) {
                        // The casts are needed because std::tolower is undefined for negative
                        // values, which a plain char can hold for non-ASCII letters.
                        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    })) {
                    match = name;
                    break;
                }
            }
        }
        if (match.empty()) return nullptr;
        root /= match;
        found += (found.empty() ? "" : "\\") + match;
    }
    std::vector<std::pair<std::string, bool>> names;
    std::filesystem::directory_iterator it(root, ec), end;
    if (ec) return nullptr;
    for (; it != end; it.increment(ec)) {
        if (ec) return nullptr;
        names.emplace_back(it->path().filename().string(), it->is_regular_file(ec));
    }
    if (names.empty()) return nullptr;
    // A directory listing has no fixed order, so sorting makes the result repeatable. Names
    // compare byte by byte, so capitals come before small letters, and folders are mixed in with
    // files.
    std::sort(names.begin(), names.end());
    // "Badges", "badges" and "Badges\\" all name their files "Badges\\<name>":
    // the folder as found, one separator, the name.
    const std::string named = found.empty() ? std::string() : found + "\\";
    std::vector<std::unique_ptr<OwnedFileEntry>> entries;
    for (const auto& name : names) {
        auto owned = std::make_unique<OwnedFileEntry>();
        owned->name = name.first;
        owned->fullPath = named + name.first;
        // Whatever is not a regular file is reported as a folder.
        owned->entry.m_Kind = name.second ? FILE_ENTRY_FILE : FILE_ENTRY_FOLDER;
        owned->entry.m_pName = owned->name.c_str();
        owned->entry.m_pFullPath = owned->fullPath.c_str();
        entries.push_back(std::move(owned));
    }
    // Linked only after the vector is complete. The records sit behind unique_ptr, so their
    // addresses do not change when the vector grows or is moved into the map below.
    for (size_t i = 0; i + 1 < entries.size(); ++i) entries[i]->entry.m_pNext = &entries[i + 1]->entry;
    FileEntry* head = &entries.front()->entry;
    m_impl->fileLists[head] = std::move(entries);
    return head;
}

void ClientEngine::FreeFileList(FileEntry* list) { m_impl->fileLists.erase(list); }

void ClientEngine::SetDeviceBindings(uint32_t device, const std::vector<DeviceBindingDesc>& bindings) {
    m_impl->bindings[device] = bindings;
}

void ClientEngine::SetDeviceBindingsFail(bool fails) { m_impl->bindingsFail = fails; }
int ClientEngine::LiveBindingLists() const { return static_cast<int>(m_impl->bindingLists.size()); }

DeviceBinding* ClientEngine::GetDeviceBindings(uint32_t device) {
    auto found = m_impl->bindings.find(device);
    // A simulated failure, an unknown device and a device without bindings look the same to the
    // caller. Ruling out the empty set here is also what lets front() be used further down.
    if (m_impl->bindingsFail || found == m_impl->bindings.end() || found->second.empty()) return nullptr;
    std::vector<std::unique_ptr<OwnedBinding>> list;
    for (const DeviceBindingDesc& desc : found->second) {
        auto owned = std::make_unique<OwnedBinding>();
        CopyText(owned->binding.m_KeyName, sizeof(owned->binding.m_KeyName), desc.key);
        CopyText(owned->binding.m_DeviceName, sizeof(owned->binding.m_DeviceName), desc.device);
        // Sized once before the loop, so the pointers to the following actions stay good.
        owned->actions.resize(desc.commands.size());
        for (size_t i = 0; i < desc.commands.size(); ++i) {
            owned->actions[i].m_CommandId = desc.commands[i];
            // There may be fewer ranges than commands: with 3 commands and 1 range, the second and
            // third actions keep their default range.
            if (i < desc.ranges.size()) {
                owned->actions[i].m_RangeLow = desc.ranges[i].first;
                owned->actions[i].m_RangeHigh = desc.ranges[i].second;
            }
            owned->actions[i].m_pNext = i + 1 < desc.commands.size() ? &owned->actions[i + 1] : nullptr;
        }
        owned->binding.m_pActions = owned->actions.empty() ? nullptr : owned->actions.data();
        list.push_back(std::move(owned));
    }
    for (size_t i = 0; i + 1 < list.size(); ++i) list[i]->binding.m_pNext = &list[i + 1]->binding;
    DeviceBinding* head = &list.front()->binding;
    m_impl->bindingLists[head] = std::move(list);
    return head;
}

void ClientEngine::FreeDeviceBindings(DeviceBinding* list) { m_impl->bindingLists.erase(list); }

void ClientEngine::SetWorldSurfaceTypes(const std::vector<uint32_t>& ids) { m_impl->worldSurfaces = ids; }

// Returns how many ids were written, not how many exist: with 5 ids and a capacity of 3 it writes
// 3 and returns 3. A null array gives 0, so it cannot be used to ask for the total.
uint32_t ClientEngine::GetWorldSurfaceTypes(uint32_t* out, uint32_t capacity) {
    const uint32_t count = std::min(capacity, static_cast<uint32_t>(m_impl->worldSurfaces.size()));
    for (uint32_t i = 0; i < count && out; ++i) out[i] = m_impl->worldSurfaces[i];
    return out ? count : 0;
}

// Sky polygons: the boxes and slab faces marked by Core::SetPolySky.
bool ClientEngine::IsSkyPoly(PolyHandle poly) {
    const Core::Impl& core = m_core.impl();
    // A poly handle is an index into the core's polygon list. Negative or too large ones count as
    // not sky instead of reading outside the list.
    if (poly < 0 || static_cast<size_t>(poly) >= core.polys.size()) return false;
    return core.polys[static_cast<size_t>(poly)].sky;
}

}  // namespace standin
