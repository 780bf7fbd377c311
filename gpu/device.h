// The GPU device: the only owner of GL objects (fixed tables addressed by index) and the cache of
// GL state that lets the draw skip unchanged state. Also the entry records of its tables.
// Handles: the device hands out each kind of object as a handle of that kind (TextureHandle,
// FramebufferHandle, VertexBufferHandle, ProgramHandle), the index into the kind's table in a
// type of its own, so that a texture passed where a framebuffer is expected does not compile.
// A handle is made only explicitly (TextureHandle{i}, never from a bare number or a brace
// list); `.index` is its table index; handles of one kind compare with ==; a value-initialised
// handle holds index 0. Index -1 has a name per kind: kNoTexture, kWindowFramebuffer (the
// window's own, GL name 0), kNoVertexBuffer (nothing to draw) and kNoProgram.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "gpu/gl.h"

template <typename Kind>
struct Handle {
    int32_t index;
    Handle() = default;
    constexpr explicit Handle(int32_t i) : index(i) {}
    constexpr bool operator==(const Handle&) const = default;
};

using TextureHandle = Handle<struct TextureKind>;
using FramebufferHandle = Handle<struct FramebufferKind>;
using VertexBufferHandle = Handle<struct VertexBufferKind>;
using ProgramHandle = Handle<struct ProgramKind>;

constexpr TextureHandle kNoTexture{-1};
constexpr FramebufferHandle kWindowFramebuffer{-1};
constexpr VertexBufferHandle kNoVertexBuffer{-1};
constexpr ProgramHandle kNoProgram{-1};
// The device's current program once that program was rebuilt: equal to no material's.
constexpr ProgramHandle kStaleProgram{-2};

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

// One uniform the linked program has: its name packed into a key (uniformKey) and location.
struct UniformLocation {
    uint64_t key;  // 0 = empty slot
    int32_t location;
};
constexpr int kProgramUniformSlots = 128;  // open addressing; a program declares far fewer

// GL names, 0 when absent, and the locations of the program's uniforms, looked up once when it
// is linked so that no draw asks GL for one.
struct ShaderProgram {
    GLuint program;
    GLuint vertexShader;
    GLuint fragmentShader;
    UniformLocation uniforms[kProgramUniformSlots];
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

// What GL itself holds, field by field, so that no call sets a state to the value it already
// has: the render-state and blend records above say what a draw asked for, these say what GL
// was told. A field set to "not known" (kGlUnknown, -1 for flags and units, NaN for colours)
// makes the next set issue its call.
constexpr GLenum kGlUnknown = 0xFFFFFFFFu;
// Where attribute array i reads from; GL keeps it while other buffers are bound.
struct AttributePointer {
    GLuint buffer;  // kGlUnknown: not known
    int32_t components;
    GLenum type;
    int32_t stride;
    uintptr_t offset;
};
struct GlStateCache {
    int8_t cullFaceEnabled;  // 1 on, 0 off, -1 not known (also for the other flags)
    int8_t depthTest;
    int8_t depthMask;
    int8_t clipDistance0;
    int8_t blend;
    int8_t scissorTest;  // only for discardPixels
    GLenum cullFace;
    GLenum depthFunc;
    GLenum blendEquation[2];  // RGB, alpha
    GLenum blendFactors[4];   // RGB source, RGB destination, alpha source, alpha destination
    float clearColour[4];
    int32_t activeUnit;  // 0..15
    GLuint arrayBuffer;
    GLuint elementBuffer;
    AttributePointer attributes[kGpuVertexAttributes];
};

struct GpuDevice {
    Array<VertexBuffer> vertexBuffers;  // capacity 256 each
    Array<Texture> textures;
    Array<ShaderProgram> programs;
    Array<FramebufferEntry> framebuffers;
    int32_t viewport[4];  // x, y, width, height last set; -1 forces the first call
    RenderState renderState;
    BlendState blend;
    GLenum polygonMode;
    VertexBufferHandle currentVertexBuffer;
    TextureHandle boundTextures[kGpuTextureUnits];
    ProgramHandle currentProgram;  // kStaleProgram after it was rebuilt
    FramebufferHandle currentFramebuffer;
    bool attributeEnabled[kGpuVertexAttributes];
    GlStateCache glState;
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
GpuDevice* createDevice(GpuDevice* device);
// The same with another lookup (tests inject a driver that lacks something).
GpuDevice* createDevice(GpuDevice* device, GlLookup lookup);
// Sets every cache field to its initial value (tables untouched); what GL holds field by field
// becomes not known, so a cache reset after GL was changed behind the device's back is safe.
GpuDevice* resetDeviceCache(GpuDevice* device);

// Each sets one GL state through glState: no call when GL already holds the value.
void setCapability(GpuDevice* device, GLenum capability, bool on);  // cull, depth, blend, clip 0, scissor
void setCullFace(GpuDevice* device, GLenum face);
void setDepthFunc(GpuDevice* device, GLenum func);
void setDepthMask(GpuDevice* device, bool write);
void setBlendEquations(GpuDevice* device, GLenum rgb, GLenum alpha);
void setBlendFactors(GpuDevice* device, GLenum rgbSource, GLenum rgbDestination,
                     GLenum alphaSource, GLenum alphaDestination);
void setClearColour(GpuDevice* device, float red, float green, float blue, float alpha);
void setActiveUnit(GpuDevice* device, int32_t unit);
void bindArrayBuffer(GpuDevice* device, GLuint name);
void bindElementBuffer(GpuDevice* device, GLuint name);
// While on, draws and clears run with every program and state they would use (the driver
// compiles and prepares all of it) but write no pixel: an empty scissor box, and each draw
// gives only its first triangle of one instance. The loader warms the programs this way.
void discardPixels(GpuDevice* device, bool on);
bool pixelsDiscarded(const GpuDevice* device);
// Points attribute array i into the bound array buffer (not normalised).
void setAttributePointer(GpuDevice* device, int32_t index, int32_t components, GLenum type,
                         int32_t stride, uintptr_t offset);
// Frees the four table buffers (the GL objects go with the context).
void destroyDevice(GpuDevice* device);
