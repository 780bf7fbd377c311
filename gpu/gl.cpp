/*
 * Fills the two GL function tables by name and checks that the required extensions are present.
 * glLoadEntryPoints needs a current GL context, because it queries GL through the base functions
 * it has just loaded. Each name block and its table come from the same macro list, which keeps
 * name i and slot i together.
 */
#include "gpu/gl.h"

#include <cstring>

GlApi gl;

// Adjacent literals join into one block: "glBindBuffer\0glBufferData\0" and so on.
#define NOCTIL_GL_NAME(name, ret, params) #name "\0"
const char kGlEntryPointNames[] = NOCTIL_GL_ENTRY_POINTS(NOCTIL_GL_NAME);
const char kGlBaseFunctionNames[] = NOCTIL_GL_BASE_FUNCTIONS(NOCTIL_GL_NAME);
#undef NOCTIL_GL_NAME

const char* const kGlRequiredExtensions[8] = {
    "GL_ARB_framebuffer_object", "GL_ARB_fragment_shader",      "GL_ARB_instanced_arrays",
    "GL_ARB_multitexture",       "GL_ARB_shader_objects",       "GL_ARB_vertex_buffer_object",
    "GL_ARB_vertex_shader",      "GL_EXT_texture_filter_anisotropic",
};

void* glTableSlot(const void* table, int i) {
    void* address;
    // memcpy reads the slot's bytes without treating a function pointer member as a void* object.
    std::memcpy(&address, static_cast<const char*>(table) + i * sizeof(void*), sizeof(void*));
    return address;
}

void glSetTableSlot(void* table, int i, void* address) {
    std::memcpy(static_cast<char*>(table) + i * sizeof(void*), &address, sizeof(void*));
}

// Looks every name of a block up into consecutive slots; false when any is missing.
static bool loadBlock(GlLookup lookup, const char* names, int count, void* table) {
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        void* address = lookup(names);
        glSetTableSlot(table, i, address);
        // A missing name leaves a null slot and the loop goes on, so the remaining slots are still
        // filled.
        if (!address) ok = false;
        names += std::strlen(names) + 1;
    }
    return ok;
}

bool glLoadEntryPoints(GlLookup lookup) {
    GlBaseFunctions& base = gl;
    GlFunctions& entries = gl;
    bool ok = loadBlock(lookup, kGlBaseFunctionNames, kGlBaseFunctionCount, &base);

    base.glGetStringi =
        reinterpret_cast<const GLubyte*(NOCTIL_GLAPI*)(GLenum, GLuint)>(lookup("glGetStringi"));
    // Without these two the extensions cannot be counted or read, so the entry-point table is left
    // unfilled.
    if (!base.glGetStringi || !base.glGetIntegerv) return false;

    GLint extensionCount = 0;
    base.glGetIntegerv(GL_NUM_EXTENSIONS, &extensionCount);
    for (const char* wanted : kGlRequiredExtensions) {
        bool found = false;
        for (GLint i = 0; i < extensionCount && !found; ++i) {
            const GLubyte* name = base.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
            found = name && std::strcmp(reinterpret_cast<const char*>(name), wanted) == 0;
        }
        if (!found) ok = false;
    }

    if (!loadBlock(lookup, kGlEntryPointNames, kGlEntryPointCount, &entries)) ok = false;
    return ok;
}
