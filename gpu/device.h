// The GPU device: the only owner of GL objects (fixed tables addressed by index) and the cache of
// GL state that lets the draw skip unchanged state. Also the entry records of its tables.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "gpu/gl.h"

constexpr int kGpuTableCapacity = 256;
constexpr int kGpuTextureUnits = 16;
constexpr int kGpuVertexAttributes = 16;

// One input of a vertex layout. Attribute i feeds vertex input location i; attributes are packed
// in layout order within the stride. The name is for reference only.
struct VertexAttribute {
    const char* name;
    int32_t components;
    int32_t type;  // 0 GL_BYTE, 1 GL_UNSIGNED_BYTE, 2 GL_INT, 3 GL_FLOAT
};

struct VertexBuffer {
    const VertexAttribute* layout;
    int32_t attributeCount;
    int32_t stride;
    GLuint vertexBuffer;
    GLuint indexBuffer;
    GLenum indexType;  // always GL_UNSIGNED_INT
    bool indexed;
};

struct Texture {
    GLuint name;
    int32_t width;
    int32_t height;
    GLenum target;       // always GL_TEXTURE_2D once defined
    GLenum pixelFormat;  // picks the framebuffer attachment point
};

struct FramebufferEntry {
    GLuint name;
    int32_t width;  // of the first attached texture
    int32_t height;
};

// GL names, 0 when absent.
struct ShaderProgram {
    GLuint program;
    GLuint vertexShader;
    GLuint fragmentShader;
};

// Fixed-function state, compared field by field by the draw.
struct RenderState {
    GLenum cullFace;   // face to cull, 0 = culling off
    GLenum depthFunc;  // GL_LESS or GL_LEQUAL; LEQUAL without writes means no depth test
    bool depthWrite;
    bool clipPlane;  // user clip distance 0 (the plane itself is the uniform "_g")
};

inline bool operator==(const RenderState& a, const RenderState& b) {
    return a.cullFace == b.cullFace && a.depthFunc == b.depthFunc &&
           a.depthWrite == b.depthWrite && a.clipPlane == b.clipPlane;
}

struct BlendState {
    GLenum rgbEquation;
    GLenum alphaEquation;
    GLenum rgbSource;
    GLenum alphaSource;
    GLenum rgbDestination;
    GLenum alphaDestination;
};

inline bool operator==(const BlendState& a, const BlendState& b) {
    return a.rgbEquation == b.rgbEquation && a.alphaEquation == b.alphaEquation &&
           a.rgbSource == b.rgbSource && a.alphaSource == b.alphaSource &&
           a.rgbDestination == b.rgbDestination && a.alphaDestination == b.alphaDestination;
}

// The value that means blending off; also the default of every material.
constexpr BlendState kBlendOff = {GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE, GL_ONE, GL_ZERO, GL_ZERO};

struct GpuDevice {
    Array<VertexBuffer> vertexBuffers;  // capacity 256 each
    Array<Texture> textures;
    Array<ShaderProgram> programs;
    Array<FramebufferEntry> framebuffers;
    int32_t viewport[4];  // x, y, width, height last set; -1 forces the first call
    RenderState renderState;
    BlendState blend;
    GLenum polygonMode;
    int32_t currentVertexBuffer;
    int32_t boundTextures[kGpuTextureUnits];
    int32_t currentProgram;
    int32_t currentFramebuffer;  // -1 = the window
    bool attributeEnabled[kGpuVertexAttributes];
    float anisotropyLimit;  // highest anisotropy given to GL (see anisotropyLimitOf)
};

// Mesa's software rasterisers filter anisotropically over a pixel's whole footprint, whatever
// the maximum ratio, so a frame with thin, stretched texture footprints (fronds, grazing
// floors) takes minutes there; on them textures filter trilinearly (limit 1). Any other
// renderer gets what the sampling asks for. `renderer` is the GL_RENDERER string (may be null).
float anisotropyLimitOf(const char* renderer);

// Loads the entry points through platformGLProc; a missing extension or function ends the
// process with "Could not load OpenGL extensions.". Then creates the four tables and sets the
// cache to the defaults of a fresh context.
GpuDevice* setupDevice(GpuDevice* device);
// The same with another lookup (tests inject a driver that lacks something).
GpuDevice* setupDevice(GpuDevice* device, GlLookup lookup);
// Sets every cache field to its initial value (tables untouched).
GpuDevice* resetDeviceCache(GpuDevice* device);
// Frees the four table buffers (the GL objects go with the context).
void releaseDevice(GpuDevice* device);
