/*
 * Changes GL state through a shadow copy: a setter compares the request with glState, returns if
 * they match, and otherwise calls GL and records the new value. createDevice comes first, because
 * it loads the entry points the setters call and marks the shadow copy as not known. The copy is
 * right only while changes to this state go through these functions; after any other change
 * resetDeviceCache makes the next request for each state reach GL.
 */
#include "gpu/device.h"

#include <cmath>
#include <cstring>

#include "platform/platform.h"

float anisotropyLimitOf(const char* renderer) {
    // Searches for a substring because the renderer string carries more than the driver's name.
    if (renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe")))
        return 1.0f;
    // Far above any real ratio, so it works as no limit.
    return 1e9f;
}

GpuDevice* resetDeviceCache(GpuDevice* device) {
    for (int32_t& v : device->viewport) v = -1;
    // Culling, depth writes and clip plane off; LEQUAL without writes stands for no depth test.
    device->renderState = {0, GL_LEQUAL, false, false};
    device->blend = kBlendOff;
    device->polygonMode = GL_FILL;
    device->currentVertexBuffer = kNoVertexBuffer;
    for (TextureHandle& t : device->boundTextures) t = kNoTexture;
    device->currentProgram = kNoProgram;
    device->currentFramebuffer = kWindowFramebuffer;
    for (bool& e : device->attributeEnabled) e = false;
    GlStateCache& c = device->glState;
    c.cullFaceEnabled = c.depthTest = c.depthMask = c.clipDistance0 = c.blend = c.scissorTest = -1;
    c.cullFace = c.depthFunc = kGlUnknown;
    for (GLenum& e : c.blendEquation) e = kGlUnknown;
    for (GLenum& f : c.blendFactors) f = kGlUnknown;
    // NaN is unequal to every number, so the first setClearColour cannot be skipped.
    for (float& f : c.clearColour) f = std::nanf("");
    c.activeUnit = -1;
    c.arrayBuffer = c.elementBuffer = kGlUnknown;
    // The unknown buffer alone forces the next call; the zeros beside it are never decisive.
    for (AttributePointer& a : c.attributes) a = {kGlUnknown, 0, 0, 0, 0};
    return device;
}

// Points into the cache so that setCapability can both test and update the flag. Null means the
// capability is not tracked, and each request for it then goes to GL.
static int8_t* capabilityFlag(GlStateCache& c, GLenum capability) {
    switch (capability) {
        case GL_CULL_FACE: return &c.cullFaceEnabled;
        case GL_DEPTH_TEST: return &c.depthTest;
        case GL_BLEND: return &c.blend;
        case GL_CLIP_DISTANCE0: return &c.clipDistance0;
        case GL_SCISSOR_TEST: return &c.scissorTest;
        default: return nullptr;
    }
}

void setCapability(GpuDevice* device, GLenum capability, bool on) {
    int8_t* flag = capabilityFlag(device->glState, capability);
    if (flag && *flag == (on ? 1 : 0)) return;
    if (on)
        gl.glEnable(capability);
    else
        gl.glDisable(capability);
    if (flag) *flag = on ? 1 : 0;
}

void setCullFace(GpuDevice* device, GLenum face) {
    if (device->glState.cullFace == face) return;
    gl.glCullFace(face);
    device->glState.cullFace = face;
}

void setDepthFunc(GpuDevice* device, GLenum func) {
    if (device->glState.depthFunc == func) return;
    gl.glDepthFunc(func);
    device->glState.depthFunc = func;
}

void setDepthMask(GpuDevice* device, bool write) {
    // The mask also applies to glClear, so depth writes must be on for a depth clear to have an
    // effect.
    if (device->glState.depthMask == (write ? 1 : 0)) return;
    gl.glDepthMask(write ? GL_TRUE : GL_FALSE);
    device->glState.depthMask = write ? 1 : 0;
}

void setBlendEquations(GpuDevice* device, GLenum rgb, GLenum alpha) {
    GLenum* e = device->glState.blendEquation;
    if (e[0] == rgb && e[1] == alpha) return;
    gl.glBlendEquationSeparate(rgb, alpha);
    e[0] = rgb;
    e[1] = alpha;
}

void setBlendFactors(GpuDevice* device, GLenum rgbSource, GLenum rgbDestination,
                     GLenum alphaSource, GLenum alphaDestination) {
    GLenum* f = device->glState.blendFactors;
    // The order is that of glBlendFuncSeparate, both RGB factors first. BlendState lists
    // alphaSource before rgbDestination, so its fields cannot be passed in declaration order.
    if (f[0] == rgbSource && f[1] == rgbDestination && f[2] == alphaSource &&
        f[3] == alphaDestination)
        return;
    gl.glBlendFuncSeparate(rgbSource, rgbDestination, alphaSource, alphaDestination);
    f[0] = rgbSource;
    f[1] = rgbDestination;
    f[2] = alphaSource;
    f[3] = alphaDestination;
}

void setClearColour(GpuDevice* device, float red, float green, float blue, float alpha) {
    float* c = device->glState.clearColour;
    if (c[0] == red && c[1] == green && c[2] == blue && c[3] == alpha) return;
    gl.glClearColor(red, green, blue, alpha);
    c[0] = red;
    c[1] = green;
    c[2] = blue;
    c[3] = alpha;
}

void setActiveUnit(GpuDevice* device, int32_t unit) {
    if (device->glState.activeUnit == unit) return;
    // unit is a plain index: 3 selects GL_TEXTURE3.
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    device->glState.activeUnit = unit;
}

// Name 0 unbinds and is cached like any other. The recorded name also tells setAttributePointer
// which buffer a pointer will refer to.
void bindArrayBuffer(GpuDevice* device, GLuint name) {
    if (device->glState.arrayBuffer == name) return;
    gl.glBindBuffer(GL_ARRAY_BUFFER, name);
    device->glState.arrayBuffer = name;
}

// GL stores this binding in the vertex array object, so the cached name holds only while the same
// object stays bound.
void bindElementBuffer(GpuDevice* device, GLuint name) {
    if (device->glState.elementBuffer == name) return;
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    device->glState.elementBuffer = name;
}

GpuDevice* createDevice(GpuDevice* device, GlLookup lookup) {
    // Must precede the glGetString below, which is itself called through the loaded table.
    if (!glLoadEntryPoints(lookup)) platformFatal("Could not load OpenGL extensions.");
    arrayCreate(device->vertexBuffers, kGpuTableCapacity);
    arrayCreate(device->textures, kGpuTableCapacity);
    arrayCreate(device->programs, kGpuTableCapacity);
    arrayCreate(device->framebuffers, kGpuTableCapacity);
    device->anisotropyLimit =
        anisotropyLimitOf(reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER)));
    return resetDeviceCache(device);
}

GpuDevice* createDevice(GpuDevice* device) { return createDevice(device, platformGLProc); }

void destroyDevice(GpuDevice* device) {
    arrayRelease(device->vertexBuffers);
    arrayRelease(device->textures);
    arrayRelease(device->programs);
    arrayRelease(device->framebuffers);
}

void setAttributePointer(GpuDevice* device, int32_t index, int32_t components, GLenum type,
                         int32_t stride, uintptr_t offset) {
    AttributePointer& a = device->glState.attributes[index];
    // GL ties an attribute to the array buffer bound at the time of the call, so bindArrayBuffer
    // comes first. The buffer is part of the comparison: moving from buffer 5 to 7 with the same
    // layout and offset still needs a call.
    const GLuint buffer = device->glState.arrayBuffer;
    // With the binding not known, two unknown entries would compare equal, so the call is never
    // skipped then.
    if (buffer != kGlUnknown && a.buffer == buffer && a.components == components && a.type == type &&
        a.stride == stride && a.offset == offset)
        return;
    // With a buffer bound, GL reads the pointer argument as a byte offset into it.
    gl.glVertexAttribPointer(static_cast<GLuint>(index), components, type, GL_FALSE, stride,
                             reinterpret_cast<const void*>(offset));
    a = {buffer, components, type, stride, offset};
}

void discardPixels(GpuDevice* device, bool on) {
    // The box is not cached and stays empty after switching off; only the disabled test lets
    // pixels through again. Enabling the scissor test elsewhere therefore needs a box of its own.
    if (on) gl.glScissor(0, 0, 0, 0);
    setCapability(device, GL_SCISSOR_TEST, on);
}

// A flag that is not known, as after a cache reset, counts as not discarding.
bool pixelsDiscarded(const GpuDevice* device) { return device->glState.scissorTest == 1; }
