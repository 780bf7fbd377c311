/*
 * Creates GL textures and framebuffers, keeps their entries in the device's arrays and hands out
 * array positions as handles. A texture passes through createTexture, which makes a name, then
 * defineTexture, which records size and pixel format and gives GL the image; createFramebuffer
 * later reads those records to choose attachments. Binding and clearing go through values cached
 * in the device, so a direct GL bind must restore or record what it changed. Generated float
 * images take a separate path: convertTextureSet turns them into bytes without GL, and
 * uploadConvertedSet defines the textures and frees the bytes.
 */
#include "gpu/texture.h"

#include "core/math.h"
#include "core/memory.h"

// The row position is the format number, so the order must agree with the kFormat constants in the
// header: row 6 is GL_RGBA8, row 13 is GL_RGBA32F.
const TextureFormat kTextureFormats[kTextureFormatCount] = {
    {GL_STENCIL_INDEX, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE},
    {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE},
    {GL_DEPTH_STENCIL, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
    {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA16, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_R16F, GL_RED, GL_FLOAT},
    {GL_RG16F, GL_RG, GL_FLOAT},
    {GL_RGBA16F, GL_RGBA, GL_FLOAT},
    {GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG32F, GL_RG, GL_FLOAT},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV},
    {GL_COMPRESSED_RGBA, GL_RGBA, 0},
};

const TextureSampling kSamplingGenerated = {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 8.0f,
                                            GL_REPEAT,               GL_REPEAT, GL_REPEAT};
// Full-screen images clamp to their edge texel: blur, streak and antialias taps that reach past
// the edge would otherwise fetch the black border and darken the picture's outer pixels.
const TextureSampling kSamplingRenderTarget = {GL_LINEAR,       GL_LINEAR,       1.0f,
                                               GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                                               GL_CLAMP_TO_EDGE};
// Shadow maps keep the black border: lookups outside a light's frustum rely on it.
const TextureSampling kSamplingShadowMap = {GL_LINEAR,         GL_LINEAR,         1.0f,
                                            GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER,
                                            GL_CLAMP_TO_BORDER};

// The handle is the entry's position, so it keeps its meaning when the array grows, which a
// pointer into items need not do. Target and pixel format stay zero until defineTexture fills
// them.
TextureHandle createTexture(GpuDevice* device) {
    Texture entry = {};
    gl.glGenTextures(1, &entry.name);
    arrayAppend(device->textures, entry);
    return TextureHandle{device->textures.count - 1};
}

TextureHandle defineTexture(GpuDevice* device, TextureHandle handle, int32_t width,
                            int32_t height, int32_t format, const void* pixels,
                            const TextureSampling& sampling) {
    Texture* texture = &device->textures.items[handle.index];
    // The index is not checked, so format must lie in 0 to 15.
    const TextureFormat& row = kTextureFormats[format];
    texture->width = width;
    texture->height = height;
    texture->target = GL_TEXTURE_2D;
    // createFramebuffer picks the attachment point from this field, so a texture has to be defined
    // before it is attached.
    texture->pixelFormat = row.pixelFormat;

    // The query reads the binding of whichever unit is active. Putting it back at the end keeps
    // boundTextures true for that unit without touching the cache.
    GLint previous = 0;
    gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    gl.glBindTexture(GL_TEXTURE_2D, texture->name);
    // With null pixels this allocates level 0 and leaves its contents undefined, so a target needs
    // a clear or a full draw before it is sampled.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(row.internalFormat), width, height, 0,
                    row.pixelFormat, row.pixelType, pixels);
    if (pixels) {
        // The mipmapped filters other than nearest-mipmap-nearest have the higher enum values.
        if (sampling.minFilter >= GL_LINEAR_MIPMAP_NEAREST) gl.glGenerateMipmap(GL_TEXTURE_2D);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                           static_cast<GLint>(sampling.minFilter));
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                           static_cast<GLint>(sampling.magFilter));
        // Generated images ask for 8; on a device whose limit is 4 they get 4.
        gl.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                           minf(sampling.anisotropy, device->anisotropyLimit));
    } else {
        // Only level 0 exists here. GL's default minifying filter expects mipmaps and would leave
        // the texture incomplete, so a filter without them must be set.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // A single level sampled about one texel per pixel has no footprint to filter along;
        // a ratio above 1 only adds taps (software rasterisers then smear every full-screen
        // pass and run many times slower), so targets filter bilinearly.
        gl.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, kRenderTargetAnisotropy);
    }
    // Wrapping comes from the sampling on both paths. For textures without pixels it is the one
    // part of the sampling that takes effect, and so the whole difference between render targets
    // and shadow maps.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(sampling.wrapS));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(sampling.wrapT));
    gl.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return handle;
}

TextureHandle createRenderTargetTexture(GpuDevice* device, int32_t width, int32_t height,
                                        int32_t format) {
    return defineTexture(device, createTexture(device), width, height, format, nullptr,
                         kSamplingRenderTarget);
}

TextureHandle createShadowMapTexture(GpuDevice* device, int32_t size, int32_t format) {
    return defineTexture(device, createTexture(device), size, size, format, nullptr,
                         kSamplingShadowMap);
}

// Needs at least one texture, because the recorded size is that of the first one.
FramebufferHandle createFramebuffer(GpuDevice* device, const TextureHandle* textures,
                                    int32_t count) {
    FramebufferEntry entry = {};
    entry.width = device->textures.items[textures[0].index].width;
    entry.height = device->textures.items[textures[0].index].height;
    gl.glGenFramebuffers(1, &entry.name);
    // Bound directly, since the entry has no handle yet for bindFramebuffer to use; the cache
    // catches up once the entry is appended.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, entry.name);

    GLenum drawBuffers[kGpuTextureUnits];
    GLsizei drawBufferCount = 0;
    for (int32_t p = 0; p < count; ++p) {
        const Texture& texture = device->textures.items[textures[p].index];
        GLenum attachment;
        switch (texture.pixelFormat) {
            case GL_STENCIL_INDEX: attachment = GL_STENCIL_ATTACHMENT; break;
            case GL_DEPTH_COMPONENT: attachment = GL_DEPTH_ATTACHMENT; break;
            case GL_DEPTH_STENCIL: attachment = GL_DEPTH_STENCIL_ATTACHMENT; break;
            default:
                // Numbered by list position: a depth texture first makes this attachment 1.
                attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(p);
                // Draw buffers are packed while attachments keep their list position. For a list
                // of depth then colour, drawBuffers[0] is GL_COLOR_ATTACHMENT1, so shader output 0
                // still reaches the colour texture.
                drawBuffers[drawBufferCount++] = attachment;
                break;
        }
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture.name, 0);
    }
    // The list is stored in the bound framebuffer, so it is set once here. A depth-only list
    // passes a count of 0, which turns colour output off.
    gl.glDrawBuffers(drawBufferCount, drawBuffers);

    arrayAppend(device->framebuffers, entry);
    device->currentFramebuffer = FramebufferHandle{device->framebuffers.count - 1};
    return device->currentFramebuffer;
}

void bindFramebuffer(GpuDevice* device, const RenderTarget& target) {
    if (device->currentFramebuffer == target.framebuffer) return;
    // A negative index stands for the window, whose GL name is 0.
    GLuint name = target.framebuffer.index < 0
                      ? 0
                      : device->framebuffers.items[target.framebuffer.index].name;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, name);
    device->currentFramebuffer = target.framebuffer;
}

void bindTextureToUnit(GpuDevice* device, int32_t unit, TextureHandle texture) {
    // On a hit the active unit is left as it was, so callers cannot count on this unit being
    // active afterwards.
    if (device->boundTextures[unit] == texture) return;
    setActiveUnit(device, unit);
    if (texture.index < 0) {
        gl.glBindTexture(GL_TEXTURE_2D, 0);
    } else {
        const Texture& entry = device->textures.items[texture.index];
        // The target comes from defineTexture; an entry that was only created still holds 0 there.
        gl.glBindTexture(entry.target, entry.name);
    }
    device->boundTextures[unit] = texture;
}

void clearTarget(GpuDevice* device, const RenderTarget& target, float red, float green,
                 float blue) {
    bindFramebuffer(device, target);
    setClearColour(device, red, green, blue, 0.0f);
    // glClear obeys the depth mask: with writes off, the depth buffer would keep its old contents.
    setDepthMask(device, true);
    // Less-or-equal without writes stands for "no depth test"; with writes it would claim a
    // depth test GL does not have, so the next draw must apply its state in full.
    if (device->renderState.depthFunc == GL_LEQUAL && !device->renderState.depthWrite)
        device->renderState.depthFunc = 0;
    device->renderState.depthWrite = true;
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

int32_t scaledSize(int32_t n, int32_t qualityUp, int32_t qualityDown) {
    // Multiplying first keeps the fraction: 1920 * 3 / 4 is 1440, while 3 / 4 alone would be 0.
    // The product must fit in 32 bits and qualityDown must not be 0. A size of 5 at 1 / 8 gives 0
    // and is raised to 1, as GL needs a real size.
    int32_t s = n * qualityUp / qualityDown;
    return s < 1 ? 1 : s;
}

namespace {

// floor(saturate(s) * 255) without the library call: below 1 the product is below 255 and not
// negative, where truncation is the floor. NaN gives 0.
inline uint8_t texelByte(float s) {
    // Written as a negated test because every comparison with NaN is false; s <= 0 would let NaN
    // through to the cast.
    if (!(s > 0.0f)) return 0;
    if (s >= 1.0f) return 255;
    return static_cast<uint8_t>(static_cast<int32_t>(s * 255.0f));
}

// Handles rows firstRow up to but not including endRow. rgba is the start of the whole output, not
// of the band, so bands given to different workers write separate bytes.
void convertRows(const TextureImage& image, int32_t firstRow, int32_t endRow,
                 int32_t channelOffset, int32_t channelCount, uint8_t* rgba) {
    const size_t first = static_cast<size_t>(firstRow) * image.width;
    const size_t end = static_cast<size_t>(endRow) * image.width;
    // For width 256 and firstRow 2, first is 512: reading starts 512 * channels floats in, plus
    // the offset, and writing starts at byte 2048.
    const float* source = image.pixels + first * image.channels + channelOffset;
    rgba += first * 4;
    for (size_t t = first; t < end; ++t, source += image.channels, rgba += 4) {
        // The count is tested before source[c] is read, so a narrow image is not read past its
        // last channel.
        for (int32_t c = 0; c < 4; ++c) rgba[c] = c < channelCount ? texelByte(source[c]) : 0;
    }
}

// Carries the arguments through runPerRow's untyped pointer. It only borrows what it points to, so
// those objects must outlive the run.
struct ConvertJob {
    const TextureImage* image;
    const int32_t* channelCounts;
    ConvertedTextureSet* set;
};

void convertSetRows(int32_t firstRow, int32_t endRow, void* user) {
    const ConvertJob& job = *static_cast<const ConvertJob*>(user);
    // Recomputed for every band, so workers share no running state. With counts 3 and 1, output 0
    // takes channels 0 to 2 and output 1 takes channel 3 as its red.
    int32_t offset = 0;
    for (int32_t i = 0; i < job.set->outputCount; ++i) {
        convertRows(*job.image, firstRow, endRow, offset, job.channelCounts[i], job.set->pixels[i]);
        offset += job.channelCounts[i];
    }
}

}  // namespace

uint8_t convertedTexel(float s) { return texelByte(s); }

void convertTexels(const TextureImage& image, int32_t channelOffset, int32_t channelCount,
                   uint8_t* rgba) {
    convertRows(image, 0, image.height, channelOffset, channelCount, rgba);
}

// outputCount may be at most kMaxSetOutputs, and the channel counts together may not exceed the
// image's channels. The returned set owns its heap blocks until uploadConvertedSet frees them.
ConvertedTextureSet convertTextureSet(const TextureImage& image, const int32_t* channelCounts,
                                      int32_t outputCount, const TaskPool& pool) {
    ConvertedTextureSet set = {image.width, image.height, outputCount, {}};
    const size_t bytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
    for (int32_t i = 0; i < outputCount; ++i)
        set.pixels[i] = static_cast<uint8_t*>(heapAllocate(bytes));
    // The job and the set are locals, so this relies on runPerRow returning only after the last
    // row is done.
    ConvertJob job = {&image, channelCounts, &set};
    runPerRow(pool, image.height, convertSetRows, &job);
    return set;
}

void uploadConvertedSet(GpuDevice* device, ConvertedTextureSet& set,
                        TextureHandle textures[kTexturesPerSet]) {
    // Entries are made for all eight slots, whatever the output count, so every handle in the
    // array names an entry of its own.
    for (int32_t i = 0; i < kTexturesPerSet; ++i) textures[i] = createTexture(device);
    for (int32_t i = 0; i < set.outputCount; ++i) {
        defineTexture(device, textures[i], set.width, set.height, kFormatRgba8, set.pixels[i],
                      kSamplingGenerated);
        // glTexImage2D has copied the pixels by the time defineTexture returns, so the block can
        // go at once.
        heapFree(set.pixels[i]);
        set.pixels[i] = nullptr;
    }
}
