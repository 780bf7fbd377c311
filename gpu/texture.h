// Textures, framebuffers and render targets: creation from the format table, the texture-unit
// and framebuffer binding caches, clearing, quality-scaled sizes and the upload of generated
// images.
#pragma once
#include <cstdint>

#include "core/task_pool.h"
#include "gpu/device.h"

struct TextureFormat {
    GLenum internalFormat;
    GLenum pixelFormat;
    GLenum pixelType;
};
constexpr int kTextureFormatCount = 16;
extern const TextureFormat kTextureFormats[kTextureFormatCount];

// Format indices the show uses.
constexpr int32_t kFormatDepth = 1;     // GL_DEPTH_COMPONENT
constexpr int32_t kFormatRgba8 = 6;     // GL_RGBA8
constexpr int32_t kFormatRg32f = 12;    // GL_RG32F
constexpr int32_t kFormatRgba32f = 13;  // GL_RGBA32F
constexpr int32_t kFormatR11g11b10f = 14;

struct TextureSampling {
    GLenum minFilter;
    GLenum magFilter;
    float anisotropy;
    GLenum wrapR;  // cube maps only; never applied
    GLenum wrapS;
    GLenum wrapT;
};
extern const TextureSampling kSamplingGenerated;     // mipmapped, repeating, anisotropy 8
extern const TextureSampling kSamplingRenderTarget;  // linear, clamped to the edge texel
extern const TextureSampling kSamplingShadowMap;     // linear, clamped to the black border

// Where a draw or clear goes: a framebuffer (kWindowFramebuffer = the window) and the viewport.
struct RenderTarget {
    FramebufferHandle framebuffer;
    int32_t x, y, width, height;
};

// Appends an entry with a fresh GL texture name and zero size.
TextureHandle createTexture(GpuDevice* device);
// Anisotropy of textures defined without pixels (render targets).
constexpr float kRenderTargetAnisotropy = 1.0f;

// Sizes the entry and gives GL its image (pixels may be null: then linear filtering, anisotropy
// kRenderTargetAnisotropy and no mipmaps whatever the sampling says). Mipmaps only for a
// minifying filter of GL_LINEAR_MIPMAP_NEAREST or above. The anisotropy is capped by the
// device's anisotropyLimit. The texture bound before stays bound; the unit cache is not changed.
TextureHandle defineTexture(GpuDevice* device, TextureHandle texture, int32_t width, int32_t height,
                            int32_t format, const void* pixels,
                            const TextureSampling& sampling);
// New texture defined without pixels with the render-target sampling.
TextureHandle createRenderTargetTexture(GpuDevice* device, int32_t width, int32_t height,
                                        int32_t format);
// The same, square, with the shadow-map sampling (the border stays black).
TextureHandle createShadowMapTexture(GpuDevice* device, int32_t size, int32_t format);
// Framebuffer of `count` textures; colour attachments are numbered by list position. The new
// framebuffer stays bound (and cached).
FramebufferHandle createFramebuffer(GpuDevice* device, const TextureHandle* textures,
                                    int32_t count);

// Through the device cache: no GL call when the cache already holds the value.
void bindFramebuffer(GpuDevice* device, const RenderTarget& target);
// kNoTexture unbinds.
void bindTextureToUnit(GpuDevice* device, int32_t unit, TextureHandle texture);

// Clears colour (alpha always 0) and depth of the target; turns depth writes on (recorded in
// the cache). The viewport is not touched.
void clearTarget(GpuDevice* device, const RenderTarget& target, float red, float green,
                 float blue);

// max(1, n * up / down) in integer arithmetic.
int32_t scaledSize(int32_t n, int32_t qualityUp, int32_t qualityDown);

// One channel value as a byte: floor(saturate(s) * 255), 0 for NaN.
uint8_t convertedTexel(float s);

// Channels [offset, offset + count) of every texel as 8-bit RGBA, row by row: convertedTexel
// per present channel, 0 for the missing ones (so fewer than four channels give alpha 0).
void convertTexels(const TextureImage& image, int32_t channelOffset, int32_t channelCount,
                   uint8_t* rgba);

constexpr int kTexturesPerSet = 8;
constexpr int kMaxSetOutputs = 4;

// A generated image's outputs as RGBA8 blocks (heap), ready for the GL thread: the conversion
// needs no GL, so it can run beside the uploads of other sets.
struct ConvertedTextureSet {
    int32_t width, height;
    int32_t outputCount;  // 0..4
    uint8_t* pixels[kMaxSetOutputs];
};
// Output i from the next channelCounts[i] channels of the image (convertTexels), by rows on the
// pool's workers.
ConvertedTextureSet convertTextureSet(const TextureImage& image, const int32_t* channelCounts,
                                      int32_t outputCount,
                                      const TaskPool& pool = taskPoolDefault());
// Makes 8 new texture entries (their handles go to `textures`), then defines each output as
// RGBA8 with the generated-image sampling and frees its block. Outputs beyond the set's count
// stay empty entries.
void uploadConvertedSet(GpuDevice* device, ConvertedTextureSet& set,
                        TextureHandle textures[kTexturesPerSet]);
