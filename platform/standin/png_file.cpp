/*
 * Converts between PNG files and tightly packed 8-bit RGBA buffers with libpng's simplified
 * png_image interface. Both directions zero the png_image, set its version, and turn a libpng
 * failure into false with a message that includes the path.
 */
#include "platform/standin/png_file.h"

#include <png.h>

#include <cstring>

namespace standin {

namespace {

constexpr uint32_t kMaxSide = 8192;  // a file's picture is read only up to this size

void Fill(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
              std::string* error) {
    // Dividing the buffer size avoids overflow in width * height * 4. A 2 x 2 picture needs 16
    // bytes: 16 / 4 / 2 = 2 rows, just enough.
    if (width == 0 || height == 0 || rgba.size() / 4 / width < height) {
        Fill(error, "no picture to write to " + path);
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), static_cast<png_int_32>(width * 4), nullptr)) {
        Fill(error, "cannot write " + path + ": " + image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}

bool ReadPng(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgba,
             std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        Fill(error, "cannot read " + path + ": " + image.message);
        return false;
    }
    // Only the header has been read here, so a huge picture is refused before its buffer is
    // allocated. The largest one accepted takes 8192 * 8192 * 4 bytes, 256 MiB.
    if (image.width > kMaxSide || image.height > kMaxSide) {
        Fill(error, "cannot read " + path + ": larger than " + std::to_string(kMaxSide) + " pixels a side");
        png_image_free(&image);
        return false;
    }
    // Set between the two read calls, this makes libpng convert whatever the file holds to RGBA,
    // and PNG_IMAGE_SIZE depends on it.
    image.format = PNG_FORMAT_RGBA;
    rgba->resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) {
        Fill(error, "cannot read " + path + ": " + image.message);
        png_image_free(&image);
        return false;
    }
    *width = image.width;
    *height = image.height;
    return true;
}

}  // namespace standin
