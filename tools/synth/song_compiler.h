// Song compiler: the readable song source (synth/assets/*.song) to the coded song data the
// sequencer plays. See synth/assets/README.md for the language.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/synth/asset_text.h"

// A named section of the form: where it starts, in musical ticks and in frames.
struct SongSection {
    std::string name;
    int64_t tick = 0;
    int64_t frame = 0;
    int line = 0;
};

struct SongResult {
    std::vector<uint8_t> bytes;  // header, coded block list, end marker
    float tempo = 0;
    int32_t totalFrames = 0;
    uint32_t bufferFrames = 0;   // total rounded up to whole 64-frame blocks
    int noteOns = 0;
    int blocks = 0;
    uint32_t lastEventTick = 0;
    std::vector<SongSection> sections;  // in source order
};

bool compileSong(const std::string& text, const std::string& file, SongResult* out, AssetError* error);
// Generated C++ source defining songData, and the header with the buffer size constants.
std::string songSourceFile(const SongResult& result, const std::string& from);
std::string songSizeHeader(const SongResult& result, const std::string& from);
