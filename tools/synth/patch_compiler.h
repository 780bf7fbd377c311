// Patch compiler: the readable patch source (synth/assets/*.patch) to PatchWords in the fixed
// layout the engine builds from. See synth/assets/README.md for the language.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/synth/asset_text.h"

struct PatchResult {
    std::vector<uint16_t> words;  // 2767 + 33 per pattern
    int graphWords = 0;           // words of graph used (of 2288)
    int monoConstants = 0;        // of 135
    int stereoConstants = 0;      // of 52
    int patterns = 0;             // of 32
    uint64_t deferredBound = 0;   // worst-case frees in one render block (limit 65,536)
    std::vector<int> kindsUsed;   // distinct module kinds in the graph, constants included
    std::map<std::string, int> nodeWords;  // word of every node; voice nodes as VOICE.NAME
};

bool compilePatch(const std::string& text, const std::string& file, PatchResult* out, AssetError* error);
// The generated C++ source that defines patchWords and patchWordCount.
std::string patchSourceFile(const PatchResult& result, const std::string& from);
