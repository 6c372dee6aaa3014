// PNG files of RGBA pictures, through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// Writes a picture of width x height pixels, 4 bytes each (red, green, blue,
// alpha), rows top first. False with `error` filled when it cannot.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
              std::string* error);

// Reads a PNG file as RGBA in the same layout.
bool ReadPng(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgba,
             std::string* error);

}  // namespace standin
