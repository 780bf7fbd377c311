/*
 * Encodes 8-bit RGBA rows to PNG through libpng into the temporary of an OutputFile, which takes
 * the final name only at commit. The bottom-up entry point just builds a reversed table of row
 * pointers and hands it to the top-down one. libpng reports errors by a long jump, so failures
 * from the header to the end chunk all meet in one cleanup branch.
 */
#include "tools/render/png_write.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "tools/render/output_file.h"

namespace {
// What stopped libpng; a failed write keeps its errno (a full disk, a file size limit).
struct PngFailure {
    std::string message;
    int code = 0;
};

[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    // Read errno first, since copying the message may allocate and change it.
    failure->code = errno;
    failure->message = message;
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}
}  // namespace

bool writePngRows(const std::string& path, int width, int height, const uint8_t* const* rows,
                  bool keepAlpha, std::string* error) {
    OutputFile out(path);
    if (!out.open(error)) return false;
    PngFailure failure;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Returning here leaves the temporary to OutputFile's destructor.
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory writing " + path;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.discard();
        *error = "cannot write " + path + ": " +
                 (failure.code ? std::string(std::strerror(failure.code)) : failure.message);
        return false;
    }
    // Cleared so that an error libpng finds itself is reported by its own message, not by a stale
    // errno.
    errno = 0;
    png_init_io(png, out.stream());
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 keepAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Must follow png_write_info, so the header still describes three-channel RGB while the rows
    // passed in keep four bytes a pixel.
    if (!keepAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // the window's alpha is not part of the picture
    png_write_image(png, const_cast<png_bytepp>(rows));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.commit(error);
}

bool writePngBottomUp(const std::string& path, int width, int height, const uint8_t* rgba,
                      std::string* error) {
    std::vector<const uint8_t*> rows(static_cast<size_t>(height));
    // With height 3, rows[0] points 2 * width * 4 bytes in, at the last row stored.
    for (int y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] = rgba + size_t(height - 1 - y) * size_t(width) * 4;
    return writePngRows(path, width, height, rows.data(), false, error);
}
