// Materials, meshes, vertex buffers and the one draw operation that applies them through the
// device's state cache.
#pragma once
#include <cstdint>

#include "gpu/device.h"
#include "gpu/program.h"
#include "gpu/texture.h"

// The four shared states built at start-up.
constexpr RenderState kStateOverlay = {GL_BACK, GL_LEQUAL, false, false};  // no depth test
constexpr RenderState kStateOpaque = {GL_BACK, GL_LESS, true, false};
constexpr RenderState kStateOverlayTwoSided = {0, GL_LEQUAL, false, false};
constexpr RenderState kStateOpaqueTwoSided = {0, GL_LESS, true, false};

// Owns its uniform buffer (capacity 64). Copying copies blend, polygon mode, program and the
// uniforms into the target's own buffer.
struct Material {
    BlendState blend;
    GLenum polygonMode;
    ProgramHandle program;  // kNoProgram = none
    UniformList uniforms;

    Material();
    Material(const Material& other);
    Material& operator=(const Material& other);
    ~Material();
};

struct GpuMesh {
    VertexBufferHandle vertexBuffer;  // kNoVertexBuffer = nothing to draw
    int32_t elementCount;             // indices when indexed, else vertices
    int32_t instanceCount;            // 0 or 1 = not instanced
};

// Appends an entry with fresh vertex and index buffer names.
VertexBufferHandle createVertexBuffer(GpuDevice* device);
// Static-draw upload; the array buffer bound before stays bound. Indexed only when both index
// data and a byte count are given.
VertexBufferHandle uploadVertexBuffer(GpuDevice* device, VertexBufferHandle buffer,
                                      const VertexAttribute* layout, int32_t attributeCount,
                                      int32_t stride, const void* vertices, int32_t vertexBytes,
                                      const void* indices, int32_t indexBytes);

// Two triangles over 0..1 with texture coordinates (y flipped), layout {"D_", 2}, {"F_", 2};
// drawn with the screen-quad matrix as "_U".
GpuMesh buildFullScreenQuad(GpuDevice* device);
extern const VertexAttribute kQuadLayout[2];

void drawMesh(GpuDevice* device, const Material& material, const RenderTarget& target,
              const RenderState& state, const GpuMesh& mesh);
