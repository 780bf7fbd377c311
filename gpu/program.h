// Shader sources, the program table, compile and link, uniforms and the standard uniform sets.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "gpu/camera.h"
#include "gpu/device.h"

// ---- sources and programs -------------------------------------------------------------------

constexpr int kShaderSourceCount = 31;
// The embedded GLSL texts, each beginning with "#version 330" (the build fails without all 31).
extern const char* const kShaderSources[kShaderSourceCount];

struct ProgramRow {
    int32_t slot;
    int32_t vertexSource;
    int32_t fragmentSource;
};
constexpr int kProgramCount = 26;
extern const ProgramRow kProgramTable[kProgramCount];

// The program slots by name (the slot numbers of the program table), after their shaders.
enum class ProgramId : int32_t {
    LoadingBar,       // 0: the loading bar
    Blur,             // 1: separable blur
    Streak,           // 2: streaks of the post chain
    Composite,        // 3: the post chain's composite
    Antialias,        // 4
    Copy,             // 5: copy or add one texture
    Volumetric,       // 6: the volumetric light march
    DepthBlur,        // 7: the volumetric light's blur
    ParticleStep,     // 8: one step of the drifting motes
    ParticleMotes,    // 9: the motes drawn
    BubbleStep,       // 10: one step of the bubbles
    Bubbles,          // 11: the bubbles drawn
    Sky,              // 12
    Water,            // 13: scene 1's water surface
    LitCutout,        // 14: lit, with the fixed cut-out
    MomentsCutout,    // 15: its shadow pass
    LitTextured,      // 16: lit with the texture-set material
    Moments,          // 17: the shadow pass of the full layout
    LitFlat,          // 18: lit, compact layout, one colour
    MomentsCompact,   // 19: the shadow pass of the compact layout
    LitEmissive,      // 20: lit with an emissive texture
    Sea,              // 21: scene 7's sea
    Pools,            // 22: scene 7's pools
    LitGlow,          // 23: lit with the moving glow
    LitSway,          // 24: lit, swaying in the current
    MomentsSway,      // 25: its shadow pass
};
static_assert(static_cast<int32_t>(ProgramId::MomentsSway) + 1 == kProgramCount);

// The show's programs: slot i holds a device program (kNoProgram before the build).
struct ProgramSet {
    GpuDevice* device;
    ProgramHandle programs[kProgramCount];
};

// The device program of a slot.
inline ProgramHandle program(const ProgramSet& set, ProgramId id) {
    return set.programs[static_cast<int32_t>(id)];
}

// False for a row >= 26 (nothing happens). Otherwise appends a program to the device table,
// stores its index in the slot, compiles and links it, and returns true.
bool buildProgram(ProgramSet* set, int32_t row);
// Deletes the entry's program and shaders, compiles the given sources (null leaves 0), links,
// stores the three names and looks up the location of every uniform the sources declare.
void rebuildProgram(GpuDevice* device, ProgramHandle program, const char* vertexSource,
                    const char* fragmentSource);
GLuint compileShader(GLenum stage, const char* source);

// Compile and link status are not part of the design: checks are off in the shipped build and on
// in debug builds (or when a test turns them on). When on, every failure prints its log with the
// program slot to standard error and is counted.
void setShaderChecks(bool enabled);
bool shaderChecksEnabled();
int32_t shaderFailureCount();

// ---- uniforms -------------------------------------------------------------------------------

enum class UniformKind : int32_t { Float, Int, Texture };

struct Uniform {
    const char* name;    // array elements as "_E[0]" .. "_E[4]"
    int32_t components;  // 1..4, or 16 for a 4x4 matrix
    UniformKind kind;
    union {
        float f[16];
        int32_t i[16];  // integers, or the texture's table index (-1 = none)
    } value;            // unused words are zero
};

constexpr int kUniformListCapacity = 64;
using UniformList = Array<Uniform>;

Uniform uniformFloat(const char* name, float x);
Uniform uniformVec2(const char* name, float x, float y);
Uniform uniformVec3(const char* name, float x, float y, float z);
Uniform uniformVec3(const char* name, Vec3 v);
Uniform uniformVec4(const char* name, float x, float y, float z, float w);
Uniform uniformVec4(const char* name, Vec4 v);
Uniform uniformMatrix(const char* name, const float* m16);
Uniform uniformMatrix(const char* name, const Mat4& m);
Uniform uniformInt(const char* name, int32_t i);
Uniform uniformIvec2(const char* name, int32_t i, int32_t j);
Uniform uniformTexture(const char* name, TextureHandle texture);

UniformList& appendUniform(UniformList& list, const Uniform& uniform);

// Sends every uniform of the list that the current program has, in list order, at the location
// the program's cache holds (no GL look-up); names it lacks send nothing. Textures take units
// 0, 1, 2, ... in the order they appear, whether or not the program samples them.
void applyUniforms(GpuDevice* device, const UniformList& list);

// A uniform name of up to 8 characters packed into a non-zero key; 0 for a longer name (such
// names are not cached and so never sent).
uint64_t uniformKey(const char* name);
// The location rebuildProgram stored for the name, -1 when the program lacks it.
int32_t cachedUniformLocation(const ShaderProgram& program, const char* name);

// ---- standard uniform sets ------------------------------------------------------------------

// "A_" = seconds.
UniformList& appendTimeUniforms(UniformList& list, int32_t timeMs);
// "a_" = (w, h), "_z" = (1/w, 1/h), "_f" = (0.5, 0.5).
UniformList& appendTargetSizeUniforms(UniformList& list, int32_t width, int32_t height);
// "_U" = screen-quad matrix, "_L" = identity.
UniformList& appendScreenQuadUniforms(UniformList& list);
// Screen quad plus "_y" = inverse view-projection and "_e" = camera position.
UniformList& appendScreenCameraUniforms(UniformList& list, const CameraMatrices& camera);
// "_K" model, "G_" view, "_U" projection, "_L" view x model, "L_" near and "K_" far from the
// projection, "_e" camera position.
UniformList& appendObjectCameraUniforms(UniformList& list, const CameraMatrices& camera,
                                        const Mat4& model);
// "_H" = colour, "_I" = strength.
UniformList& appendFogUniforms(UniformList& list, Vec3 colour, float strength);
// "_b" = ambient, then per light "_E[i]", "_B[i]", "_C[i]", "_F[i]"; for lights whose colour is
// not zero also "_J[i]" = lightCameras[i].viewProjection x m (when lightCameras is given); for
// every light "e_[i]" = shadowMaps[i] (when shadowMaps is given), so that each shadow sampler
// reads a map of the same kind whether its light is on or off.
UniformList& appendLightUniforms(UniformList& list, Vec3 ambient, const Light* lights,
                                 const CameraMatrices* lightCameras,
                                 const TextureHandle* shadowMaps, const Mat4& m);
