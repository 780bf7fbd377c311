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

// A point of the tempo map (`cut MS POSITION` or `sync MS POSITION`): the musical position
// that sounds exactly at show time MS. Cuts mark the picture's cuts.
struct SongAnchor {
    int32_t ms = 0;
    int64_t tick = 0;   // musical ticks
    int64_t frame = 0;  // MS in frames, rounded
    int line = 0;
    bool cut = false;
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
    std::vector<SongAnchor> anchors;    // in time order, the song's start (1:1 at 0 ms) first
    int resolution = 0;                 // musical ticks per beat
};

bool compileSong(const std::string& text, const std::string& file, SongResult* out, AssetError* error);
// Generated C++ source defining songData, and the header with the buffer size constants.
std::string songSourceFile(const SongResult& result, const std::string& from);
std::string songSizeHeader(const SongResult& result, const std::string& from);
