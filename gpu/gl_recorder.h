// A thin recording layer over both GL function tables: while it is on, every call through `gl`
// is logged (function, arguments, and the values behind the array arguments of glDrawBuffers
// and the uniform calls) and then forwarded to the real function. Tests prove the state
// cache's rules with it; benchmarks count calls per frame.
#pragma once
#include <cstdint>

#include "gpu/gl.h"

// Function ids: 0..46 the entry points in table order, then the base functions in their order,
// glGetStringi last.
constexpr int kGlRecordedFunctionCount = kGlEntryPointCount + kGlBaseFunctionCount + 1;

struct GlCall {
    int32_t function;
    int32_t argumentCount;
    int64_t integers[10];  // integer, enum and pointer arguments (pointers as addresses)
    double floats[10];     // float arguments at their positions
    int32_t payloadCount;  // words copied from the array argument
    uint32_t payload[16];  // raw 32-bit words (floats as bits)
    float payloadFloat(int i) const;
    int32_t payloadInt(int i) const { return static_cast<int32_t>(payload[i]); }
};

constexpr int kGlRecorderCapacity = 1 << 16;

// Wraps every non-null slot; calling it again while on does nothing.
void glRecorderStart();
// Puts the real functions back.
void glRecorderStop();
void glRecorderClear();
// Calls since the last clear (also those beyond the stored capacity).
int32_t glRecorderCount();
const GlCall& glRecorderCall(int32_t i);
// Number of recorded calls to one function by name.
int32_t glRecorderCountOf(const char* name);
// Id of a function name, -1 when it is not in the tables.
int32_t glFunctionId(const char* name);
const char* glFunctionName(int32_t id);
