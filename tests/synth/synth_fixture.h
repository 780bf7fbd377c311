// Builds small patches and songs written in the asset languages, and steps modules frame by frame
// under the render thread's control register.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "synth/synth.h"
#include "tools/synth/patch_compiler.h"
#include "tools/synth/song_compiler.h"

inline const char* kQuietSong = "tempo 120\nlength 3\n";

// Test name of a compiler error case: its position and the cause it expects ("07_not_a_note"),
// rather than the source text, which can run to hundreds of characters.
template <class Case>
std::string causeTestName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = (info.index < 10 ? "0" : "") + std::to_string(info.index) + "_";
    for (const char* c = info.param.cause; *c; ++c) {
        const bool word = std::isalnum(static_cast<unsigned char>(*c));
        if (word) name += *c;
        else if (name.back() != '_') name += '_';
    }
    if (name.back() == '_') name.pop_back();
    return name;
}

class SynthTest : public ::testing::Test {
protected:
    PatchResult patch;
    SongResult songResult;
    std::vector<uint8_t> song;
    uint32_t savedCsr = 0;

    void SetUp() override { savedCsr = enterRenderCsr(); }
    void TearDown() override {
        destroySynth();
        leaveRenderCsr(savedCsr);
    }

    // Compiles both sources and builds the synthesiser as startAudio would (bank optional).
    void build(const std::string& patchText, const std::string& songText = kQuietSong,
               const std::vector<uint8_t>& bank = {}) {
        // The compilers are host tools: they run under the default control register.
        leaveRenderCsr(savedCsr);
        AssetError e;
        bool compiled = compilePatch(patchText, "test.patch", &patch, &e) &&
                        compileSong(songText, "test.song", &songResult, &e);
        savedCsr = enterRenderCsr();
        ASSERT_TRUE(compiled) << e.text();
        song = songResult.bytes;
        decodeSong(song.data());
        buildSynthFrom(patch.words.data(), song.data(), bank.empty() ? nullptr : bank.data(),
                       uint32_t(bank.size()));
        synth.tempoPair = pair(double(songResult.tempo));
        synth.framesPerTick = 64;
    }

    SynthModule* mod(const std::string& name) {
        auto it = patch.nodeWords.find(name);
        EXPECT_NE(it, patch.nodeWords.end()) << name;
        return it == patch.nodeWords.end() ? nullptr : synth.modules[it->second];
    }
    // One frame of one module (and whatever it reads).
    Pair step(SynthModule* m) {
        evaluate(m);
        Pair out = m->output;
        ++synth.sampleClock;
        return out;
    }
    // The controller table entry that a `controller cc=N` node reads on channel 0.
    void setSource(int cc, Pair v) { synth.controllerTable[cc] = v; }
    InstrumentState* voices(const std::string& instrument) {
        return static_cast<InstrumentState*>(mod(instrument)->state);
    }
    // Steps to the next control frame (sampleClock 1 modulo 16) without evaluating anything.
    void skipToControlFrame() {
        while ((synth.sampleClock & 15) != 1) ++synth.sampleClock;
    }
};
