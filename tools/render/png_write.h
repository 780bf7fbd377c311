// PNG output of noctil-render, written through an OutputFile (complete or not at all).
#pragma once
#include <cstdint>
#include <string>

// 8-bit RGBA rows as a PNG; rows[y] is image row y from the top. Without keepAlpha the alpha
// bytes are dropped (an opaque RGB file). False with a message on error.
bool writePngRows(const std::string& path, int width, int height, const uint8_t* const* rows,
                  bool keepAlpha, std::string* error);

// RGBA8 rows given bottom row first (as GL reads them) as an opaque RGB PNG.
bool writePngBottomUp(const std::string& path, int width, int height, const uint8_t* rgba,
                      std::string* error);
