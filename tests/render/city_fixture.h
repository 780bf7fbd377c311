// Shared by the tests of the city layout and scenes 5 and 7 that run without a GPU: the mesh
// table and texture sets marked so that a queued item tells its mesh slot and texture set
// (restored afterwards, so a show built in the same process keeps its own), program slot s as
// program 1000 + s, and a draw queue that is never drawn.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/loader.h"
#include "render/queue.h"

class MarkedTables : public ::testing::Test {
protected:
    void SetUp() override {
        std::memcpy(savedMeshes, gMeshSlots, sizeof(gMeshSlots));
        std::memcpy(savedSets, gTextureSets, sizeof(gTextureSets));
        for (int32_t s = 0; s < kMeshSlotCount; ++s) {
            gMeshSlots[s] = {};
            gMeshSlots[s].mesh.vertexBuffer = VertexBufferHandle{s};
        }
        for (int32_t k = 0; k < kTextureSetCount; ++k)
            for (int32_t j = 0; j < kTextureSetSlots; ++j) gTextureSets[k][j] = TextureHandle{100 * k + j};
        for (int32_t i = 0; i < kProgramCount; ++i) programs.programs[i] = ProgramHandle{1000 + i};
        static DrawQueue* shared = createDrawQueue(nullptr);
        queue = queueReset(shared);
    }
    void TearDown() override {
        std::memcpy(gMeshSlots, savedMeshes, sizeof(gMeshSlots));
        std::memcpy(gTextureSets, savedSets, sizeof(gTextureSets));
    }

    int32_t slotOf(int32_t item) const { return queue->meshes[item].mesh.vertexBuffer.index; }
    int32_t programOf(int32_t item) const { return queue->colour[item].program.index - 1000; }
    // The texture set of the item's albedo texture ("_l"), -1 without one.
    int32_t textureSetOf(int32_t item) const {
        const Uniform* u = uniformOf(item, "_l");
        return u ? u->value.i[0] / 100 : -1;
    }
    const Uniform* uniformOf(int32_t item, const char* name) const {
        const UniformList& u = queue->colour[item].uniforms;
        for (int32_t i = 0; i < u.count; ++i)
            if (std::strcmp(u.items[i].name, name) == 0) return &u.items[i];
        return nullptr;
    }
    std::vector<int32_t> itemsOfSlot(int32_t slot) const {
        std::vector<int32_t> items;
        for (int32_t i = 0; i < queue->count; ++i)
            if (slotOf(i) == slot) items.push_back(i);
        return items;
    }
    static Vec3 translationOf(const Mat4& m) { return {m.m[12], m.m[13], m.m[14]}; }
    static bool samePlacement(const Mat4& m, const RigidTransform& expected, float eps = 1e-3f) {
        const Mat4 e = toMatrix(expected);
        for (int i = 0; i < 16; ++i)
            if (std::fabs(m.m[i] - e.m[i]) > eps) return false;
        return true;
    }

    MeshSlot savedMeshes[kMeshSlotCount];
    int32_t savedSets[kTextureSetCount][kTextureSetSlots];
    ProgramSet programs = {};
    DrawQueue* queue = nullptr;
};
