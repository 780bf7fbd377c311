/*
 * Renders frames of the shared show, reads them back and judges them. renderShowFrame() fills a
 * Frame with float scene values and window bytes; expectLitFrame() examines both, while
 * expectMatchesReference() takes the window alone and compares it with a stored PPM through
 * meanDifference() and a count of large outliers. Frames lie bottom row first in memory, whereas
 * the PPM files start at the top.
 */
#include "surface_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "render/frame.h"
#include "render/particles.h"

Frame renderShowFrame(int32_t t, bool replay) {
    BuiltShow& b = builtShow();
    if (replay) requestFreshStart(b.show, t, 60);
    renderFrame(b.show, t);
    Frame f;
    f.scene = readSceneColour();
    f.window = readPixels(b.device, kWindowFramebuffer, kTestWidth, kTestHeight);
    saveFrame("frame_" + std::to_string(t), f.window, kTestWidth, kTestHeight);
    return f;
}

std::vector<float> readSceneColour() {
    BuiltShow& b = builtShow();
    std::vector<float> out(static_cast<size_t>(kTestWidth) * kTestHeight * 4);
    bindFramebuffer(b.device, {b.show->mainFramebuffer, 0, 0, kTestWidth, kTestHeight});
    // A row of 181 float RGBA pixels takes 2896 bytes, a multiple of 4, so no padding is added and
    // the data fills the vector exactly.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(0, 0, kTestWidth, kTestHeight, GL_RGBA, GL_FLOAT, out.data());
    return out;
}

void expectLitFrame(const Frame& frame, const std::string& what) {
    SCOPED_TRACE(what);
    int64_t bad = 0;
    for (size_t i = 0; i < frame.scene.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(frame.scene[i + c])) ++bad;
    EXPECT_EQ(bad, 0) << "NaN or infinite values in the scene";

    double sum = 0.0, sum2 = 0.0;
    const size_t n = frame.window.size() / 4;
    for (size_t i = 0; i < n; ++i) {
        const double v = (frame.window[4 * i] + frame.window[4 * i + 1] + frame.window[4 * i + 2]) / 3.0;
        sum += v;
        sum2 += v * v;
    }
    const double mean = sum / static_cast<double>(n);
    // Rounding can leave the variance of a flat image slightly below zero, and the root would then
    // be NaN, hence the max. Half the pixels at 0 and half at 20 give a mean of 10 and a deviation
    // of 10.
    const double deviation = std::sqrt(std::max(0.0, sum2 / static_cast<double>(n) - mean * mean));
    EXPECT_GT(mean, 8.0) << "black";
    EXPECT_GT(deviation, 4.0) << "flat";
}

double meanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0.0;
    const size_t n = std::min(a.size(), b.size()) / 4;
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) sum += std::abs(int(a[4 * i + c]) - int(b[4 * i + c]));
    return n ? sum / (3.0 * static_cast<double>(n)) : 0.0;
}

namespace {

std::string referencePath(const std::string& name) {
    return std::string(NOCTIL_SOURCE_DIR) + "/tests/render/data/" + name + ".ppm";
}

// Binary PPM, top row first; the frame is bottom row first.
bool writePpm(const std::string& path, const std::vector<uint8_t>& rgba) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", kTestWidth, kTestHeight);
    for (int32_t y = kTestHeight - 1; y >= 0; --y)
        for (int32_t x = 0; x < kTestWidth; ++x) std::fwrite(&rgba[(static_cast<size_t>(y) * kTestWidth + x) * 4], 1, 3, f);
    return std::fclose(f) == 0;
}

bool readPpm(const std::string& path, std::vector<uint8_t>* rgba) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int w = 0, h = 0, maxValue = 0;
    // fgetc takes exactly one separator after the maximum. Whitespace in the format would also
    // swallow leading pixel bytes that happen to look like blanks.
    const bool header = std::fscanf(f, "P6 %d %d %d", &w, &h, &maxValue) == 3 && std::fgetc(f) != EOF;
    bool ok = header && w == kTestWidth && h == kTestHeight && maxValue == 255;
    // Only three bytes per pixel are read below, so this fill also supplies the opaque alpha.
    rgba->assign(static_cast<size_t>(kTestWidth) * kTestHeight * 4, 255);
    for (int32_t y = kTestHeight - 1; ok && y >= 0; --y)
        for (int32_t x = 0; ok && x < kTestWidth; ++x)
            ok = std::fread(&(*rgba)[(static_cast<size_t>(y) * kTestWidth + x) * 4], 1, 3, f) == 3;
    std::fclose(f);
    return ok;
}

}  // namespace

void expectMatchesReference(const Frame& frame, const std::string& name) {
    const std::string path = referencePath(name);
    const char* update = std::getenv("NOCTIL_UPDATE_REFERENCES");
    if (update && update[0] == '1') {
        ASSERT_TRUE(writePpm(path, frame.window)) << path;
        return;
    }
    std::vector<uint8_t> reference;
    ASSERT_TRUE(readPpm(path, &reference))
        << path << " is missing or not a " << kTestWidth << " x " << kTestHeight
        << " PPM; NOCTIL_UPDATE_REFERENCES=1 writes it";
    // Rasterisers differ a little between drivers; what the scene shows may not.
    int64_t far = 0;
    const size_t n = reference.size() / 4;
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(reference[4 * i + c]) - int(frame.window[4 * i + c])) > 48) ++far;
    EXPECT_LE(meanDifference(frame.window, reference), 4.0) << name;
    // The mean catches a slight shift of the whole image, this count a strong local change. Of
    // 54843 channel values at most 1096 may be off by more than 48: 2000 values off by 60 move the
    // mean by only about 2.2, yet fail here.
    EXPECT_LE(static_cast<double>(far), 0.02 * 3.0 * static_cast<double>(n)) << name;
}
