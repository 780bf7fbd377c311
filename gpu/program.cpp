/*
 * Builds GL programs from a table of shader pairs and feeds them their uniforms. buildProgram adds
 * a device entry and hands it to rebuildProgram, which compiles, links and then fills the entry's
 * cache of uniform locations by scanning the sources for declarations. Callers collect values in a
 * UniformList through the append functions, and applyUniforms sends that list using the cache of
 * the device's current program. That program must therefore be in use in GL before applyUniforms
 * runs. List order matters, because it decides the texture units and which of two values for one
 * name wins.
 */
#include "gpu/program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/texture.h"

// The columns are slot, vertex source and fragment source. Row 9 pairs vertex text 10 with
// fragment text 11 for slot 9. Vertex texts are shared between rows: text 20 serves rows 16, 17,
// 20 and 23, so a change to it reaches four programs.
const ProgramRow kProgramTable[kProgramCount] = {
    {0, 0, 1},    {1, 0, 2},    {2, 0, 3},    {3, 0, 4},    {4, 0, 5},    {5, 0, 6},
    {6, 0, 7},    {7, 0, 8},    {8, 0, 9},    {9, 10, 11},  {10, 0, 12},  {11, 10, 13},
    {12, 0, 14},  {13, 15, 16}, {14, 17, 18}, {15, 17, 19}, {16, 20, 21}, {17, 20, 22},
    {18, 23, 24}, {19, 23, 22}, {20, 20, 25}, {21, 15, 26}, {22, 15, 27}, {23, 20, 28},
    {24, 29, 30}, {25, 29, 22},
};

// ---- compile and link -----------------------------------------------------------------------

#ifdef NDEBUG
static bool gShaderChecks = false;
#else
static bool gShaderChecks = true;
#endif
// Runs up for the life of the process; a test that wants the failures of one step compares the
// count before and after.
static int32_t gShaderFailures = 0;
static int32_t gBuildingSlot = -1;  // for the log: the slot being built, -1 for a rebuild

void setShaderChecks(bool enabled) { gShaderChecks = enabled; }
bool shaderChecksEnabled() { return gShaderChecks; }
int32_t shaderFailureCount() { return gShaderFailures; }

// The index appears in the message only when no slot is being built, that is, when rebuildProgram
// was called directly.
static void reportFailure(const char* what, const char* log, int32_t index) {
    ++gShaderFailures;
    if (gBuildingSlot >= 0)
        std::fprintf(stderr, "program slot %d: %s failed:\n%s\n", gBuildingSlot, what, log);
    else
        std::fprintf(stderr, "program %d: %s failed:\n%s\n", index, what, log);
}

static void checkShader(GLuint shader, GLenum stage, int32_t index) {
    // Starting from GL_FALSE means that a query which writes nothing counts as a failure. A log
    // longer than the buffer is cut by GL, which keeps the terminating zero.
    GLint status = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return;
    char log[4096] = {};
    gl.glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    reportFailure(stage == GL_VERTEX_SHADER ? "vertex compile" : "fragment compile", log, index);
}

static void checkProgram(GLuint program, int32_t index) {
    GLint status = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) return;
    char log[4096] = {};
    gl.glGetProgramInfoLog(program, sizeof log, nullptr, log);
    reportFailure("link", log, index);
}

// Does not look at the compile status. A broken source still yields a shader name, and the error
// shows up in checkShader when the checks are on.
GLuint compileShader(GLenum stage, const char* source) {
    GLuint shader = gl.glCreateShader(stage);
    // The null length array tells GL that the source ends at its zero byte.
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

// ---- uniform locations ----------------------------------------------------------------------

uint64_t uniformKey(const char* name) {
    // The first character goes into the lowest byte: "A_" is 0x41 and 0x5F, giving 0x5F41. Names
    // of one to eight characters thus get distinct non-zero keys without a string compare. An
    // empty name gives 0, the same as one that is too long.
    uint64_t key = 0;
    for (int i = 0; i < 8; ++i) {
        if (name[i] == 0) return key;
        // The step through uint8_t keeps a negative char from spreading its sign bits over the
        // higher bytes.
        key |= static_cast<uint64_t>(static_cast<uint8_t>(name[i])) << (8 * i);
    }
    return name[8] == 0 ? key : 0;  // longer names have no key
}

// The multiplication spreads the key's bits upwards and the shift keeps the top seven, so key 1
// lands in slot 79. The result runs from 0 to 127, so kProgramUniformSlots must not be smaller
// than 128.
static int32_t slotOf(uint64_t key) {
    return static_cast<int32_t>((key * 0x9E3779B97F4A7C15ull) >> 57);  // 7 bits: 128 slots
}

// Linear probing: a collision moves on to the next slot, wrapping at the end. A key already
// present is overwritten, so a uniform declared in both shaders takes one slot. If the table is
// full, the location is not stored and later lookups return -1.
static void storeLocation(ShaderProgram* entry, uint64_t key, int32_t location) {
    for (int32_t s = slotOf(key), n = 0; n < kProgramUniformSlots;
         ++n, s = (s + 1) % kProgramUniformSlots) {
        UniformLocation& slot = entry->uniforms[s];
        if (slot.key == 0 || slot.key == key) {
            slot.key = key;
            slot.location = location;
            return;
        }
    }
}

int32_t cachedUniformLocation(const ShaderProgram& entry, const char* name) {
    const uint64_t key = uniformKey(name);
    if (key == 0) return -1;
    for (int32_t s = slotOf(key), n = 0; n < kProgramUniformSlots;
         ++n, s = (s + 1) % kProgramUniformSlots) {
        const UniformLocation& slot = entry.uniforms[s];
        if (slot.key == key) return slot.location;
        // An empty slot ends the search, because storeLocation would have used it for this key.
        // This holds as long as single entries are not removed; rebuildProgram clears the whole
        // table instead.
        if (slot.key == 0) return -1;
    }
    return -1;
}

// Asks GL once for every uniform a source declares ("uniform TYPE NAME;" or "NAME[N];", the
// elements of an array as "NAME[0]" ...) and keeps the ones the linked program has.
static void lookUpDeclaredUniforms(ShaderProgram* entry, const char* source) {
    // Reads one type word and one name after "uniform", separated by spaces or tabs. A qualifier
    // before the type, a line break in between or a second name after a comma is not understood;
    // uncachedLocation reports such names when the checks are on.
    if (!source) return;
    auto identifierChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    for (const char* p = std::strstr(source, "uniform"); p; p = std::strstr(p + 7, "uniform")) {
        // Skips a match that is the tail of a longer identifier, such as "myuniform"; the test
        // after it skips "uniforms".
        if (p > source && identifierChar(p[-1])) continue;
        const char* q = p + 7;
        if (*q != ' ' && *q != '\t') continue;
        while (*q == ' ' || *q == '\t') ++q;
        while (identifierChar(*q)) ++q;  // the type
        while (*q == ' ' || *q == '\t') ++q;
        const char* name = q;
        while (identifierChar(*q)) ++q;
        const size_t length = static_cast<size_t>(q - name);
        // Such a name has no key, so there would be nothing to store it under.
        if (length == 0 || length > 8) continue;
        char text[24] = {};
        std::memcpy(text, name, length);
        int32_t elements = 0;
        // A size given as a constant's name reads as 0, which leaves just the bare name to look
        // up.
        if (*q == '[') elements = std::atoi(q + 1);
        const int32_t count = elements > 0 && elements <= 99 ? elements : 0;
        // The pass at -1 asks for the bare name, the later ones for the elements: "_E[5]" asks for
        // "_E" and then "_E[0]" to "_E[4]". The suffix counts towards the eight characters, so a
        // name of six or more has no cached elements.
        for (int32_t i = -1; i < count; ++i) {
            if (i >= 0) std::snprintf(text + length, sizeof text - length, "[%d]", i);
            const uint64_t key = uniformKey(text);
            if (key == 0) continue;
            const GLint location = gl.glGetUniformLocation(entry->program, text);
            // GL answers -1 for a uniform that is declared but not used, so the cache holds active
            // ones.
            if (location >= 0) storeLocation(entry, key, location);
        }
    }
}

void rebuildProgram(GpuDevice* device, ProgramHandle program, const char* vertexSource,
                    const char* fragmentSource) {
    const int32_t index = program.index;
    ShaderProgram* entry = &device->programs.items[index];
    // GL ignores the name 0 in these deletes, so an entry without a program or with a missing
    // stage needs no special case.
    gl.glDeleteProgram(entry->program);
    gl.glDeleteShader(entry->vertexShader);
    gl.glDeleteShader(entry->fragmentShader);
    entry->vertexShader = vertexSource ? compileShader(GL_VERTEX_SHADER, vertexSource) : 0;
    entry->fragmentShader =
        fragmentSource ? compileShader(GL_FRAGMENT_SHADER, fragmentSource) : 0;
    entry->program = gl.glCreateProgram();
    if (entry->vertexShader) gl.glAttachShader(entry->program, entry->vertexShader);
    if (entry->fragmentShader) gl.glAttachShader(entry->program, entry->fragmentShader);
    gl.glLinkProgram(entry->program);
    // Linking assigns new locations, so the old ones are dropped before the sources are scanned.
    // Key 0 marks a slot as empty.
    for (UniformLocation& slot : entry->uniforms) slot = {0, -1};
    lookUpDeclaredUniforms(entry, vertexSource);
    lookUpDeclaredUniforms(entry, fragmentSource);
    if (gShaderChecks) {
        if (entry->vertexShader) checkShader(entry->vertexShader, GL_VERTEX_SHADER, index);
        if (entry->fragmentShader) checkShader(entry->fragmentShader, GL_FRAGMENT_SHADER, index);
        checkProgram(entry->program, index);
    }
    // A deleted program in use would stay alive; the cache must not claim it is current.
    if (device->currentProgram == program) device->currentProgram = kStaleProgram;
}

bool buildProgram(ProgramSet* set, int32_t row) {
    if (row < 0 || row >= kProgramCount) return false;
    const ProgramRow& r = kProgramTable[row];
    const char* vertex = kShaderSources[r.vertexSource];
    const char* fragment = kShaderSources[r.fragmentSource];
    GpuDevice* device = set->device;
    // The entry has to exist before rebuildProgram runs, since that function finds it by index.
    // Building a row a second time appends another entry and points the slot to it.
    arrayAppend(device->programs, ShaderProgram{});
    const ProgramHandle program{device->programs.count - 1};
    set->programs[r.slot] = program;
    // Set just around the build, so that a failure is logged under the slot number.
    gBuildingSlot = r.slot;
    rebuildProgram(device, program, vertex, fragment);
    gBuildingSlot = -1;
    return true;
}

// ---- uniforms -------------------------------------------------------------------------------

static Uniform makeUniform(const char* name, int32_t components, UniformKind kind) {
    Uniform u;
    // Clears the whole union, whatever the component count, so the unused words are zero.
    std::memset(&u, 0, sizeof u);
    // The pointer is stored, not the text, so the name must outlive the list; string literals do.
    u.name = name;
    u.components = components;
    u.kind = kind;
    return u;
}

Uniform uniformFloat(const char* name, float x) {
    Uniform u = makeUniform(name, 1, UniformKind::Float);
    u.value.f[0] = x;
    return u;
}

Uniform uniformVec2(const char* name, float x, float y) {
    Uniform u = makeUniform(name, 2, UniformKind::Float);
    u.value.f[0] = x;
    u.value.f[1] = y;
    return u;
}

Uniform uniformVec3(const char* name, float x, float y, float z) {
    Uniform u = makeUniform(name, 3, UniformKind::Float);
    u.value.f[0] = x;
    u.value.f[1] = y;
    u.value.f[2] = z;
    return u;
}

Uniform uniformVec3(const char* name, Vec3 v) { return uniformVec3(name, v.x, v.y, v.z); }

Uniform uniformVec4(const char* name, float x, float y, float z, float w) {
    Uniform u = makeUniform(name, 4, UniformKind::Float);
    u.value.f[0] = x;
    u.value.f[1] = y;
    u.value.f[2] = z;
    u.value.f[3] = w;
    return u;
}

Uniform uniformVec4(const char* name, Vec4 v) { return uniformVec4(name, v.x, v.y, v.z, v.w); }

Uniform uniformMatrix(const char* name, const float* m16) {
    Uniform u = makeUniform(name, 16, UniformKind::Float);
    // Copies 64 bytes, so m16 must point to 16 floats, which may be discarded afterwards.
    std::memcpy(u.value.f, m16, sizeof u.value.f);
    return u;
}

Uniform uniformMatrix(const char* name, const Mat4& m) { return uniformMatrix(name, m.m); }

Uniform uniformInt(const char* name, int32_t i) {
    Uniform u = makeUniform(name, 1, UniformKind::Int);
    u.value.i[0] = i;
    return u;
}

Uniform uniformIvec2(const char* name, int32_t i, int32_t j) {
    Uniform u = makeUniform(name, 2, UniformKind::Int);
    u.value.i[0] = i;
    u.value.i[1] = j;
    return u;
}

Uniform uniformTexture(const char* name, TextureHandle texture) {
    Uniform u = makeUniform(name, 1, UniformKind::Texture);
    // Keeps the table index, not a GL name; applyUniforms turns it back into a handle when it
    // binds.
    u.value.i[0] = texture.index;
    return u;
}

// Returns the list it was given, so that calls can be chained or end a function that returns it.
UniformList& appendUniform(UniformList& list, const Uniform& uniform) {
    arrayAppend(list, uniform);
    return list;
}

// With the checks on, a name the cache lacks is asked of GL after all: a program that has it
// means the declaration scan missed it, which is reported like a compile failure.
static int32_t uncachedLocation(GLuint program, const char* name, int32_t index) {
    // With the checks off, a name the program lacks costs no GL call.
    if (!gShaderChecks || program == 0) return -1;
    const GLint location = gl.glGetUniformLocation(program, name);
    if (location >= 0) {
        char what[64];
        std::snprintf(what, sizeof what, "uniform %.16s lookup", name);
        reportFailure(what, "declared in a way the location cache does not read", index);
    }
    // The location is still used by applyUniforms, so with the checks on a missed uniform is both
    // reported and sent.
    return location;
}

void applyUniforms(GpuDevice* device, const UniformList& list) {
    const ShaderProgram* entry = nullptr;
    const int32_t current = device->currentProgram.index;
    // With a negative index there is no entry: plain values are skipped, but the textures of the
    // list are still bound.
    if (current >= 0) entry = &device->programs.items[current];
    int32_t unit = 0;
    for (int32_t n = 0; n < list.count; ++n) {
        const Uniform& u = list.items[n];
        GLint location = entry ? cachedUniformLocation(*entry, u.name) : -1;
        if (location < 0 && entry) location = uncachedLocation(entry->program, u.name, current);
        if (u.kind == UniformKind::Texture) {
            // The unit is taken even when the program lacks the sampler: units stay in list order.
            if (location >= 0) {
                // A sampler uniform holds the unit number, not the texture. In a list of texture,
                // float, texture the samplers get 0 and 1.
                GLint sampler = unit;
                gl.glUniform1iv(location, 1, &sampler);
            }
            bindTextureToUnit(device, unit, TextureHandle{u.value.i[0]});
            ++unit;
            continue;
        }
        if (location < 0) continue;  // nothing for a name the program does not have
        if (u.kind == UniformKind::Float) {
            // The component count picks the call, and a count without a case sends nothing. The 1
            // in these calls is the number of array elements, since an element such as "_E[2]" is
            // an entry of its own.
            switch (u.components) {
                case 1: gl.glUniform1fv(location, 1, u.value.f); break;
                case 2: gl.glUniform2fv(location, 1, u.value.f); break;
                case 3: gl.glUniform3fv(location, 1, u.value.f); break;
                case 4: gl.glUniform4fv(location, 1, u.value.f); break;
                // GL_FALSE sends the matrix as stored, column by column.
                case 16: gl.glUniformMatrix4fv(location, 1, GL_FALSE, u.value.f); break;
                default: break;
            }
        } else if (u.kind == UniformKind::Int) {
            switch (u.components) {
                case 1: gl.glUniform1iv(location, 1, u.value.i); break;
                case 2: gl.glUniform2iv(location, 1, u.value.i); break;
                case 3: gl.glUniform3iv(location, 1, u.value.i); break;
                case 4: gl.glUniform4iv(location, 1, u.value.i); break;
                default: break;
            }
        }
    }
}

// ---- standard uniform sets ------------------------------------------------------------------

UniformList& appendTimeUniforms(UniformList& list, int32_t timeMs) {
    // 2500 ms becomes 2.5. The cast to float is exact up to 16777216 ms, about 4.6 hours; after
    // that the milliseconds are rounded.
    return appendUniform(list, uniformFloat("A_", static_cast<float>(timeMs) * 0.001f));
}

UniformList& appendTargetSizeUniforms(UniformList& list, int32_t width, int32_t height) {
    float w = static_cast<float>(width), h = static_cast<float>(height);
    appendUniform(list, uniformVec2("a_", w, h));
    // For 800 x 400 this is (0.00125, 0.0025), the step from one pixel to the next in texture
    // coordinates. Both sizes must be non-zero.
    appendUniform(list, uniformVec2("_z", 1.0f / w, 1.0f / h));
    return appendUniform(list, uniformVec2("_f", 0.5f, 0.5f));
}

UniformList& appendScreenQuadUniforms(UniformList& list) {
    // appendObjectCameraUniforms uses "_U" and "_L" too. If both sets are in one list, the one
    // appended later takes effect.
    appendUniform(list, uniformMatrix("_U", mat4ScreenQuad()));
    return appendUniform(list, uniformMatrix("_L", mat4Identity()));
}

UniformList& appendScreenCameraUniforms(UniformList& list, const CameraMatrices& camera) {
    appendScreenQuadUniforms(list);
    appendUniform(list, uniformMatrix("_y", inverse(camera.viewProjection)));
    return appendUniform(list, uniformVec3("_e", cameraPosition(camera)));
}

UniformList& appendObjectCameraUniforms(UniformList& list, const CameraMatrices& camera,
                                        const Mat4& model) {
    // Row 2 of columns 2 and 3 of the projection.
    float p22 = camera.projection.m[10];
    float p32 = camera.projection.m[14];
    appendUniform(list, uniformMatrix("_K", model));
    appendUniform(list, uniformMatrix("G_", camera.view));
    appendUniform(list, uniformMatrix("_U", camera.projection));
    appendUniform(list, uniformMatrix("_L", camera.view * model));
    // Undoes the usual GL projection with depth from -1 to 1. For near 1 and far 3, p22 is -2 and
    // p32 is -3: -3 / -3 gives 1 here and -3 / -1 gives 3 below. A far plane at infinity has p22 =
    // -1 and would divide by zero.
    appendUniform(list, uniformFloat("L_", p32 / (p22 - 1.0f)));
    appendUniform(list, uniformFloat("K_", p32 / (p22 + 1.0f)));
    return appendUniform(list, uniformVec3("_e", cameraPosition(camera)));
}

UniformList& appendFogUniforms(UniformList& list, Vec3 colour, float strength) {
    appendUniform(list, uniformVec3("_H", colour));
    return appendUniform(list, uniformFloat("_I", strength));
}

// Written out as literals because a Uniform keeps the name pointer; text formatted in a local
// buffer would be gone before applyUniforms reads it. At five characters they also fit a cache
// key.
static const char* const kLightPositionNames[kLightCount] = {"_E[0]", "_E[1]", "_E[2]", "_E[3]",
                                                             "_E[4]"};
static const char* const kLightColourNames[kLightCount] = {"_B[0]", "_B[1]", "_B[2]", "_B[3]",
                                                           "_B[4]"};
static const char* const kLightConeNames[kLightCount] = {"_C[0]", "_C[1]", "_C[2]", "_C[3]",
                                                         "_C[4]"};
static const char* const kLightKindNames[kLightCount] = {"_F[0]", "_F[1]", "_F[2]", "_F[3]",
                                                         "_F[4]"};
static const char* const kShadowMatrixNames[kLightCount] = {"_J[0]", "_J[1]", "_J[2]", "_J[3]",
                                                            "_J[4]"};
static const char* const kShadowMapNames[kLightCount] = {"e_[0]", "e_[1]", "e_[2]", "e_[3]",
                                                         "e_[4]"};

UniformList& appendLightUniforms(UniformList& list, Vec3 ambient, const Light* lights,
                                 const CameraMatrices* lightCameras,
                                 const TextureHandle* shadowMaps, const Mat4& m) {
    // lights must hold kLightCount elements, and so must lightCameras and shadowMaps when they are
    // not null. With both given and five lights lit, this adds 1 + 5 * 6 = 31 entries.
    appendUniform(list, uniformVec3("_b", ambient));
    for (int i = 0; i < kLightCount; ++i) {
        const Light& light = lights[i];
        appendUniform(list, uniformVec4(kLightPositionNames[i], vec4(light.placement.translation, 1.0f)));
        appendUniform(list, uniformVec3(kLightColourNames[i], light.colour));
        // coneAngle is the full opening, so it is halved first: a cone 90 degrees wide sends the
        // cosine of 45 degrees, about 0.707.
        appendUniform(list, uniformFloat(kLightConeNames[i], cosine(light.coneAngle * 0.5f)));
        appendUniform(list, uniformInt(kLightKindNames[i], static_cast<int32_t>(light.kind)));
        // For a light that is off no matrix is sent, and the program keeps the one it last
        // received. m is applied before the light's view-projection, so it has to lead from the
        // shader's input space to the space the light cameras use.
        if (lightIsOn(light) && lightCameras)
            appendUniform(list,
                          uniformMatrix(kShadowMatrixNames[i], lightCameras[i].viewProjection * m));
        // Off lights too: the programs skip a dark light before its lookup, but a sampler left
        // to whatever an earlier draw bound to its unit gives the driver another texture format
        // to compile the program for, draw by draw.
        if (shadowMaps) appendUniform(list, uniformTexture(kShadowMapNames[i], shadowMaps[i]));
    }
    return list;
}
