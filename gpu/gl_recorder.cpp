/*
 * Swaps the slots of the GL function tables for generated functions that log a call in a fixed
 * array and pass it on to the saved real pointer. glRecorderStart saves and replaces,
 * Trampoline::call records and forwards, and glRecorderStop writes the saved pointers back. One id
 * numbering ties together the tables, gReal, the names and the log. The log outlives a stop, so it
 * can be read afterwards, and a new start adds to it until glRecorderClear.
 */
#include "gpu/gl_recorder.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace {

GlCall gCalls[kGlRecorderCapacity];
// Goes on counting past kGlRecorderCapacity, so readers of gCalls must clamp it.
int32_t gCount = 0;
bool gOn = false;
void* gReal[kGlRecordedFunctionCount];

template <typename T>
void storeArgument(GlCall* call, int index, T value) {
    // An argument past the tenth is dropped, though argumentCount still includes it.
    if (index >= 10) return;
    if constexpr (std::is_floating_point_v<T>) {
        call->floats[index] = value;
        call->integers[index] = 0;
    } else if constexpr (std::is_pointer_v<T>) {
        call->integers[index] = static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
        call->floats[index] = 0;
    } else {
        call->integers[index] = static_cast<int64_t>(value);
        call->floats[index] = 0;
    }
}

void copyWords(GlCall* call, const void* source, int64_t words) {
    // With nothing to copy, payloadCount keeps the zero from the memset in Trampoline::call.
    if (!source || words <= 0) return;
    // Two matrices are 32 words, of which the first 16 are kept.
    if (words > 16) words = 16;
    std::memcpy(call->payload, source, static_cast<size_t>(words) * 4);
    call->payloadCount = static_cast<int32_t>(words);
}

const void* pointerArgument(const GlCall* call, int index) {
    return reinterpret_cast<const void*>(static_cast<intptr_t>(call->integers[index]));
}

int entryId(const char* name);

// Copies the values behind the array argument of the calls whose meaning lies there.
void capturePayload(GlCall* call) {
    // The ids are looked up by name on the first captured call and then kept, since glFunctionId
    // walks the name tables.
    static const int drawBuffers = entryId("glDrawBuffers");
    static const int uniform1f = entryId("glUniform1fv");
    static const int uniform4i = entryId("glUniform4iv");
    static const int matrix = entryId("glUniformMatrix4fv");
    int f = call->function;
    if (f == drawBuffers) {
        copyWords(call, pointerArgument(call, 1), call->integers[0]);
    } else if (f >= uniform1f && f <= uniform4i) {
        // Relies on the table listing 1fv to 4fv and then 1iv to 4iv without gaps: glUniform3iv is
        // 6 past glUniform1fv, and 6 % 4 + 1 gives 3 components.
        int components = (f - uniform1f) % 4 + 1;
        copyWords(call, pointerArgument(call, 2), components * call->integers[1]);
    } else if (f == matrix) {
        copyWords(call, pointerArgument(call, 3), 16 * call->integers[1]);
    }
}

template <int Id, typename F>
struct Trampoline;

template <int Id, typename R, typename... A>
struct Trampoline<Id, R(NOCTIL_GLAPI*)(A...)> {
    using Function = R(NOCTIL_GLAPI*)(A...);
    static R NOCTIL_GLAPI call(A... arguments) {
        if (gCount < kGlRecorderCapacity) {
            GlCall* c = &gCalls[gCount];
            std::memset(c, 0, sizeof *c);
            c->function = Id;
            c->argumentCount = static_cast<int32_t>(sizeof...(A));
            int index = 0;
            (storeArgument(c, index++, arguments), ...);
            capturePayload(c);
        }
        ++gCount;
        // Forwards through gReal because the table slot now leads back to this function.
        return reinterpret_cast<Function>(gReal[Id])(arguments...);
    }
};

// Turns a member's offset into its slot number, which needs a struct of nothing but pointers: with
// 8-byte pointers, offset 24 is id 3.
#define NOCTIL_ENTRY_ID(name) static_cast<int>(offsetof(GlFunctions, name) / sizeof(void*))
#define NOCTIL_BASE_ID(name) \
    (kGlEntryPointCount + static_cast<int>(offsetof(GlBaseFunctions, name) / sizeof(void*)))

// Id is a template argument, so a switch has to map the runtime id to a function instantiated at
// compile time.
void* entryTrampoline(int id) {
    switch (id) {
#define NOCTIL_CASE(name, ret, params)                                                     \
    case NOCTIL_ENTRY_ID(name):                                                            \
        return reinterpret_cast<void*>(                                                    \
            &Trampoline<NOCTIL_ENTRY_ID(name), decltype(GlFunctions::name)>::call);
        NOCTIL_GL_ENTRY_POINTS(NOCTIL_CASE)
#undef NOCTIL_CASE
#define NOCTIL_CASE(name, ret, params)                                                     \
    case NOCTIL_BASE_ID(name):                                                             \
        return reinterpret_cast<void*>(                                                    \
            &Trampoline<NOCTIL_BASE_ID(name), decltype(GlBaseFunctions::name)>::call);
        NOCTIL_GL_BASE_FUNCTIONS(NOCTIL_CASE)
        NOCTIL_CASE(glGetStringi, , )
#undef NOCTIL_CASE
        default: return nullptr;
    }
}

// Table and slot of a function id.
void* tableOf(int id, int* slot) {
    if (id < kGlEntryPointCount) {
        *slot = id;
        return static_cast<GlFunctions*>(&gl);
    }
    *slot = id - kGlEntryPointCount;
    return static_cast<GlBaseFunctions*>(&gl);
}

int entryId(const char* name) { return glFunctionId(name); }

}  // namespace

float GlCall::payloadFloat(int i) const {
    float f;
    std::memcpy(&f, &payload[i], 4);
    return f;
}

const char* glFunctionName(int32_t id) {
    if (id < 0 || id >= kGlRecordedFunctionCount) return nullptr;
    if (id == kGlRecordedFunctionCount - 1) return "glGetStringi";
    const char* names = id < kGlEntryPointCount ? kGlEntryPointNames : kGlBaseFunctionNames;
    int skip = id < kGlEntryPointCount ? id : id - kGlEntryPointCount;
    // The names lie back to back, each ended by a zero byte, so id 2 steps over two strings.
    for (int i = 0; i < skip; ++i) names += std::strlen(names) + 1;
    return names;
}

int32_t glFunctionId(const char* name) {
    for (int32_t id = 0; id < kGlRecordedFunctionCount; ++id)
        if (std::strcmp(glFunctionName(id), name) == 0) return id;
    return -1;
}

void glRecorderStart() {
    if (gOn) return;
    for (int id = 0; id < kGlRecordedFunctionCount; ++id) {
        int slot;
        void* table = tableOf(id, &slot);
        // The real pointer must be saved before the slot is overwritten. A null slot stays null,
        // so a test for an absent function still works while recording.
        gReal[id] = glTableSlot(table, slot);
        if (gReal[id]) glSetTableSlot(table, slot, entryTrampoline(id));
    }
    gOn = true;
}

void glRecorderStop() {
    if (!gOn) return;
    for (int id = 0; id < kGlRecordedFunctionCount; ++id) {
        int slot;
        void* table = tableOf(id, &slot);
        glSetTableSlot(table, slot, gReal[id]);
    }
    gOn = false;
}

void glRecorderClear() { gCount = 0; }
int32_t glRecorderCount() { return gCount; }
// The caller keeps i below both gCount and kGlRecorderCapacity.
const GlCall& glRecorderCall(int32_t i) { return gCalls[i]; }

int32_t glRecorderCountOf(const char* name) {
    // An unknown name gives -1, which matches no stored id, so the result is 0.
    int32_t id = glFunctionId(name);
    int32_t n = 0;
    int32_t stored = gCount < kGlRecorderCapacity ? gCount : kGlRecorderCapacity;
    for (int32_t i = 0; i < stored; ++i)
        if (gCalls[i].function == id) ++n;
    return n;
}
