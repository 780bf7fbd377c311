// The patch compiler on any text: it compiles or stops with file:line: cause, and never runs
// out of memory, loops or overflows on the way.
#include <cstdint>
#include <string>

#include "tests/fuzz/asset_check.h"
#include "tools/synth/patch_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    PatchResult result;
    AssetError error;
    if (!compilePatch(text, "fuzz.patch", &result, &error)) checkAssetError(text, error);
    return 0;
}
