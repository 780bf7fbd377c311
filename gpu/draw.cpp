/*
 * Applies a material, render target, render state and mesh to GL and issues one triangle draw.
 * drawMesh compares most settings with what GpuDevice has recorded, calls GL where they differ and
 * records the new value, so GL state changed elsewhere must be put back or recorded too. Handles
 * are indices into device->vertexBuffers: createVertexBuffer makes the entry, uploadVertexBuffer
 * fills it, and setUpVertexInput reads its layout at draw time.
 */
#include "gpu/draw.h"

#include <cstdint>

// ---- material -------------------------------------------------------------------------------

Material::Material() : blend(kBlendOff), polygonMode(GL_FILL), program(kNoProgram) {
    arrayCreate(uniforms, kUniformListCapacity);
}

// Delegating to the default constructor gives uniforms its own storage before operator= copies
// into it.
Material::Material(const Material& other) : Material() { *this = other; }

Material& Material::operator=(const Material& other) {
    if (this == &other) return *this;
    blend = other.blend;
    polygonMode = other.polygonMode;
    program = other.program;
    arrayAssignFrom(uniforms, other.uniforms);
    return *this;
}

Material::~Material() { arrayRelease(uniforms); }

// ---- vertex buffers -------------------------------------------------------------------------

static const GLenum kAttributeTypes[4] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_INT, GL_FLOAT};
// Bytes per component, indexed by VertexAttribute::type in step with kAttributeTypes; type 3 is
// GL_FLOAT at 4 bytes. Extend both tables together.
static const int32_t kAttributeSizes[4] = {1, 1, 4, 4};

VertexBufferHandle createVertexBuffer(GpuDevice* device) {
    VertexBuffer entry = {};
    gl.glGenBuffers(1, &entry.vertexBuffer);
    gl.glGenBuffers(1, &entry.indexBuffer);
    arrayAppend(device->vertexBuffers, entry);
    return VertexBufferHandle{device->vertexBuffers.count - 1};
}

// Uploads into `name` on `target`, then restores the buffer that was bound there.
static void uploadStatic(GLenum target, GLenum bindingQuery, GLuint name, const void* data,
                         int32_t bytes) {
    // The binds below go straight to GL without telling the device, so the old name is asked from
    // GL itself and put back afterwards.
    GLint previous = 0;
    gl.glGetIntegerv(bindingQuery, &previous);
    gl.glBindBuffer(target, name);
    gl.glBufferData(target, bytes, data, GL_STATIC_DRAW);
    gl.glBindBuffer(target, static_cast<GLuint>(previous));
}

VertexBufferHandle uploadVertexBuffer(GpuDevice* device, VertexBufferHandle buffer,
                                      const VertexAttribute* layout, int32_t attributeCount,
                                      int32_t stride, const void* vertices, int32_t vertexBytes,
                                      const void* indices, int32_t indexBytes) {
    VertexBuffer* entry = &device->vertexBuffers.items[buffer.index];
    // Only the pointer is kept, so the layout array must outlive the buffer entry; kQuadLayout has
    // static storage for that reason.
    entry->layout = layout;
    entry->attributeCount = attributeCount;
    entry->stride = stride;
    uploadStatic(GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING, entry->vertexBuffer, vertices,
                 vertexBytes);
    entry->indexType = GL_UNSIGNED_INT;
    // Cleared first, so uploading again without indices turns an indexed entry back into one drawn
    // by glDrawArrays.
    entry->indexed = false;
    if (indices && indexBytes) {
        // The element binding belongs to the vertex input the draw set up; keep it as it was.
        uploadStatic(GL_ELEMENT_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER_BINDING,
                     entry->indexBuffer, indices, indexBytes);
        entry->indexed = true;
    }
    return buffer;
}

// Two floats each: "D_" takes location 0 at byte 0 and "F_" location 1 at byte 8, giving the
// stride of 16 used below.
const VertexAttribute kQuadLayout[2] = {{"D_", 2, 3}, {"F_", 2, 3}};

GpuMesh buildFullScreenQuad(GpuDevice* device) {
    // Each row is x, y, then the texture pair x, 1 - y: corner (0, 1) reads (0, 0). Both triangles
    // wind the same way, so culling treats them alike.
    static const float vertices[6 * 4] = {
        0, 0, 0, 1,  //
        0, 1, 0, 0,  //
        1, 1, 1, 0,  //
        1, 1, 1, 0,  //
        1, 0, 1, 1,  //
        0, 0, 0, 1,  //
    };
    const VertexBufferHandle buffer = createVertexBuffer(device);
    uploadVertexBuffer(device, buffer, kQuadLayout, 2, 16, vertices, sizeof vertices, nullptr, 0);
    return {buffer, 6, 0};
}

// ---- draw -----------------------------------------------------------------------------------

static void setUpVertexInput(GpuDevice* device, VertexBufferHandle buffer) {
    int32_t firstUnused = 0;
    if (buffer.index >= 0) {
        const VertexBuffer& vb = device->vertexBuffers.items[buffer.index];
        // The array buffer has to be bound before the attribute pointers are set, because GL
        // stores the buffer bound at that moment with each pointer.
        bindArrayBuffer(device, vb.vertexBuffer);
        bindElementBuffer(device, vb.indexed ? vb.indexBuffer : 0);
        uintptr_t offset = 0;
        for (int32_t i = 0; i < vb.attributeCount; ++i) {
            const VertexAttribute& a = vb.layout[i];
            GLuint location = static_cast<GLuint>(i);
            if (!device->attributeEnabled[i]) {
                gl.glEnableVertexAttribArray(location);
                device->attributeEnabled[i] = true;
            }
            setAttributePointer(device, i, a.components, kAttributeTypes[a.type], vb.stride, offset);
            // Attributes are packed in layout order: three floats followed by four bytes put the
            // third attribute at 3 * 4 + 4 * 1 = 16.
            offset += static_cast<uintptr_t>(a.components * kAttributeSizes[a.type]);
        }
        firstUnused = vb.attributeCount;
    } else {
        bindArrayBuffer(device, 0);
        bindElementBuffer(device, 0);
    }
    // Attributes left enabled by an earlier mesh would still read its buffer. Going from four
    // attributes to two switches off locations 2 and 3; with no buffer, every enabled one goes.
    for (int32_t i = firstUnused; i < kGpuVertexAttributes; ++i) {
        if (!device->attributeEnabled[i]) continue;
        gl.glDisableVertexAttribArray(static_cast<GLuint>(i));
        device->attributeEnabled[i] = false;
    }
    device->currentVertexBuffer = buffer;
}

// Field by field: only what differs from what GL holds is sent.
static void applyRenderState(GpuDevice* device, const RenderState& state) {
    setCapability(device, GL_CULL_FACE, state.cullFace != 0);
    if (state.cullFace != 0) setCullFace(device, state.cullFace);
    // GL_LEQUAL without depth writes stands for no depth test, as in kStateOverlay. The function
    // and mask can stay as they were, since GL neither tests nor writes depth while GL_DEPTH_TEST
    // is off.
    if (state.depthFunc == GL_LEQUAL && !state.depthWrite) {
        setCapability(device, GL_DEPTH_TEST, false);
    } else {
        setCapability(device, GL_DEPTH_TEST, true);
        setDepthFunc(device, state.depthFunc);
        setDepthMask(device, state.depthWrite);
    }
    setCapability(device, GL_CLIP_DISTANCE0, state.clipPlane);
}

// Factors and equations apart: a change of factors keeps the equations GL has.
static void applyBlend(GpuDevice* device, const BlendState& blend) {
    // Factors and equations have no effect while blending is off, so they are not sent.
    if (blend == kBlendOff) {
        setCapability(device, GL_BLEND, false);
        return;
    }
    setCapability(device, GL_BLEND, true);
    setBlendFactors(device, blend.rgbSource, blend.rgbDestination, blend.alphaSource,
                    blend.alphaDestination);
    setBlendEquations(device, blend.rgbEquation, blend.alphaEquation);
}

void drawMesh(GpuDevice* device, const Material& material, const RenderTarget& target,
              const RenderState& state, const GpuMesh& mesh) {
    if (mesh.vertexBuffer != device->currentVertexBuffer) setUpVertexInput(device, mesh.vertexBuffer);

    if (material.program != device->currentProgram) {
        GLuint name =
            material.program.index < 0 ? 0 : device->programs.items[material.program.index].program;
        gl.glUseProgram(name);
        device->currentProgram = material.program;
    }

    // Must follow glUseProgram, since glUniform calls write to the program in use. Runs on every
    // draw, even with an unchanged program.
    applyUniforms(device, material.uniforms);
    bindFramebuffer(device, target);

    int32_t* vp = device->viewport;
    if (vp[0] != target.x || vp[1] != target.y || vp[2] != target.width ||
        vp[3] != target.height) {
        gl.glViewport(target.x, target.y, target.width, target.height);
        vp[0] = target.x;
        vp[1] = target.y;
        vp[2] = target.width;
        vp[3] = target.height;
    }

    if (material.polygonMode != device->polygonMode) {
        gl.glPolygonMode(GL_FRONT_AND_BACK, material.polygonMode);
        device->polygonMode = material.polygonMode;
    }

    if (!(state == device->renderState)) {
        applyRenderState(device, state);
        device->renderState = state;
    }

    if (!(material.blend == device->blend)) {
        applyBlend(device, material.blend);
        device->blend = material.blend;
    }

    // A mesh without a buffer still gets this far, so its program, uniforms, target and states
    // have been applied although nothing is drawn.
    if (mesh.vertexBuffer.index < 0) return;
    const VertexBuffer& vb = device->vertexBuffers.items[mesh.vertexBuffer.index];
    // With pixels discarded only the programs and states matter: one triangle of one instance
    // makes the driver prepare the same as the whole mesh, without shading every vertex.
    const bool discarding = pixelsDiscarded(device);
    // With pixels discarded, 36 elements become 3, while a count of 3 or less stays as it is.
    const GLsizei elements = discarding && mesh.elementCount > 3 ? 3 : mesh.elementCount;
    if (mesh.instanceCount <= 1) {
        if (vb.indexed)
            gl.glDrawElements(GL_TRIANGLES, elements, vb.indexType, nullptr);
        else
            gl.glDrawArrays(GL_TRIANGLES, 0, elements);
    } else {
        // Cut to one instance but still drawn through the instanced call, so the driver sees the
        // same kind of draw.
        const GLsizei instances = discarding ? 1 : mesh.instanceCount;
        if (vb.indexed)
            gl.glDrawElementsInstanced(GL_TRIANGLES, elements, vb.indexType, nullptr, instances);
        else
            gl.glDrawArraysInstanced(GL_TRIANGLES, 0, elements, instances);
    }
}
