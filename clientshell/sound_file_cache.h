// Every sound file the client plays, read whole into memory once and shared
// by reference count. Images are compared by identity; paths are found again
// ignoring case and whichever separator ("/" or "\\") they use.
#pragma once

#include <cstdint>

class SoundFileCache {
public:
    static constexpr int kPathSize = 152;  // 151 characters and the terminator

    // The image of root + name with one more reference; null when the file is
    // missing, its path would leave the data folder or exceed 151 characters,
    // or it is not a PCM WAV (refused again on every request).
    static const void* Load(const char* root, const char* name);
    // Gives one reference back; an image the cache does not hold changes nothing.
    static void Release(const void* image);
    // Frees every node and image at once.
    static void Clear();

    static int32_t Count();                     // nodes held
    static int32_t References(const void* image);  // 0 when not held
};
