// The song compiler on any text: it compiles or stops with file:line: cause, and never runs out
// of memory, loops or overflows on the way.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/fuzz/asset_check.h"
#include "tools/synth/song_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SongResult result;
    AssetError error;
    if (!compileSong(text, "fuzz.song", &result, &error)) {
        checkAssetError(text, error);
        return 0;
    }
    // A compiled song is a header, the coded list of the length it states and the end marker.
    uint32_t coded;
    if (result.bytes.size() < 20) std::abort();
    std::memcpy(&coded, result.bytes.data() + 12, 4);
    if (result.bytes.size() != 20 + size_t(coded)) std::abort();
    return 0;
}
