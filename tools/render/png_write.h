// PNG output of noctil-render.
#pragma once
#include <cstdint>
#include <string>

// Writes RGBA8 rows given bottom row first (as GL reads them) as an opaque RGB PNG; false with
// a message on error.
bool writePngBottomUp(const std::string& path, int width, int height, const uint8_t* rgba,
                      std::string* error);
