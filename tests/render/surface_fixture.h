// Shared by the frame tests of scenes 1 and 2: the show's own scene objects, frames rendered
// through the frame driver with the particle clock replayed from the frame's shot (so a frame
// does not depend on which tests ran before), what such a frame must look like, and stored
// reference frames compared with a tolerance.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/show.h"
#include "show_fixture.h"

// The scene object of scene number 1..7 in the built show.
template <typename T>
T* showScene(int32_t number) {
    return static_cast<T*>(builtShow().show->scenes[number - 1]);
}

struct Frame {
    std::vector<uint8_t> window;  // RGBA8, bottom row first
    std::vector<float> scene;     // the main target, RGBA float
};

// The frame at show time t as the show presents it. With replay the particle clock is first
// replayed from the start of t's shot at 60 frames per second, so the frame does not depend on
// what ran before (it costs a simulation step per replayed frame); without, the particles carry
// on from the last frame rendered.
Frame renderShowFrame(int32_t t, bool replay = true);
// The main target as floats.
std::vector<float> readSceneColour();

// Checks of a frame where the scene is lit: no NaN or infinity in the scene, not black, not
// one flat colour. Adds failures to the current test.
void expectLitFrame(const Frame& frame, const std::string& what);
// Mean absolute difference of two RGBA8 images over rgb (0..255).
double meanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
// Compares the window with tests/render/data/<name>.ppm; NOCTIL_UPDATE_REFERENCES=1 rewrites
// the reference instead.
void expectMatchesReference(const Frame& frame, const std::string& name);
