/*
 * Holds sound files in memory as a linked list, newest first, in which a node ties a path to its
 * image and reference count. Loading searches by path before it reads the disk, while releasing
 * searches by image pointer and frees image and node when the count runs out. Images belong to the
 * cache, so callers give references back instead of freeing. The list has no lock, so calls must
 * not overlap between threads.
 */
#include "clientshell/sound_file_cache.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/engine_binding.h"
#include "common/util.h"
#include "platform/engine/sndsys.h"

namespace {

constexpr const char* kSource = "clientshell\\gsUtils";
constexpr const char* kOwner = "client";
constexpr int kNotFoundLine = 922;  // the missing-file report's fixed source line

struct CacheNode {
    char path[SoundFileCache::kPathSize] = {};
    void* image = nullptr;
    int32_t references = 0;
    CacheNode* next = nullptr;
};

CacheNode* g_pHead = nullptr;

// The same file whatever the letter case and whichever separator each path uses.
bool SamePath(const char* a, const char* b) {
    // "Sounds/a.wav" and "sounds\A.WAV" match. Past the inequality test both characters are equal,
    // so one check finds the end of both.
    for (;; ++a, ++b) {
        const char x = *a == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(*a)));
        const char y = *b == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(*b)));
        if (x != y) return false;
        if (!x) return true;
    }
}

void ReportNotFound(const char* path) {
    if (!g_pEngine) return;
    g_pEngine->SetErrorLocation(kSource, kNotFoundLine);
    g_pEngine->ReportError(kOwner, "Sound File Not Found: %s\n", path);
}

// `previous` is written only on a hit, and gets null when the node is the head.
CacheNode* FindImage(const void* image, CacheNode** previous) {
    CacheNode* before = nullptr;
    for (CacheNode* node = g_pHead; node; before = node, node = node->next) {
        if (node->image == image) {
            if (previous) *previous = before;
            return node;
        }
    }
    return nullptr;
}

// Frees the node but not its image, which the caller must have freed already. A null `previous`
// means the node is the head.
void Unlink(CacheNode* node, CacheNode* previous) {
    if (previous)
        previous->next = node->next;
    else
        g_pHead = node->next;
    delete node;
}

}  // namespace

const void* SoundFileCache::Load(const char* root, const char* name) {
    if (!root || !name) return nullptr;
    char path[kPathSize];
    // snprintf returns the full length even when it cuts the text, so 152 or more means the path
    // did not fit.
    const int length = std::snprintf(path, sizeof(path), "%s%s", root, name);
    // Too long for a node, or outside the data folder: as a missing file.
    if (length < 0 || length >= kPathSize || !IsDataRelativePath(path)) {
        // A cut path would mislead, so the bare name is reported instead.
        ReportNotFound(length >= 0 && length < kPathSize ? path : name);
        return nullptr;
    }
    for (CacheNode* node = g_pHead; node; node = node->next) {
        if (SamePath(node->path, path)) {
            ++node->references;
            return node->image;
        }
    }
    const uint32_t size = AIL_file_size(path);
    // An empty or missing file has size 0 and is not read.
    void* image = size ? AIL_file_read(path, nullptr) : nullptr;
    if (!image) {
        ReportNotFound(path);
        return nullptr;
    }
    auto* node = new CacheNode;
    std::memcpy(node->path, path, static_cast<size_t>(length) + 1);
    node->image = image;
    node->next = g_pHead;
    g_pHead = node;
    // The node is already linked here, but has no reference until the type is accepted.
    if (AIL_file_type(image, size) == SND_FILE_TYPE_PCM_WAV) {
        node->references = 1;
        return image;
    }
    AIL_mem_free_lock(image);
    // Null is right as `previous`: the node was just put at the head.
    Unlink(node, nullptr);
    return nullptr;
}

void SoundFileCache::Release(const void* image) {
    if (!image) return;
    CacheNode* previous = nullptr;
    CacheNode* node = FindImage(image, &previous);
    // While references remain, the image stays where other holders point to it.
    if (!node || --node->references > 0) return;
    AIL_mem_free_lock(node->image);
    Unlink(node, previous);
}

void SoundFileCache::Clear() {
    // Ignores the reference counts, so image pointers handed out earlier are dead afterwards.
    while (g_pHead) {
        CacheNode* node = g_pHead;
        g_pHead = node->next;
        AIL_mem_free_lock(node->image);
        delete node;
    }
}

int32_t SoundFileCache::Count() {
    int32_t count = 0;
    for (CacheNode* node = g_pHead; node; node = node->next) ++count;
    return count;
}

int32_t SoundFileCache::References(const void* image) {
    CacheNode* node = image ? FindImage(image, nullptr) : nullptr;
    return node ? node->references : 0;
}
