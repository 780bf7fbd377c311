// The loading bar: a thin progress line drawn with program slot 0 while the content is built.
// Every build step ends with one step of the bar, which pumps the window's messages (a quit
// ends the process through the exit list with code 0), advances the progress and redraws.
#pragma once
#include <cstdint>

#include "gpu/draw.h"
#include "gpu/program.h"

struct DisplayWindow;

constexpr int32_t kLoadingBarSteps = 91;
constexpr float kLoadingBarStep = 0.010989011f;  // 1 / 91

struct LoadingBar {
    GpuDevice* device;
    DisplayWindow* window;
    GpuMesh quad;
    Material* material;   // program -1 until the first program set arrives
    RenderTarget target;  // the window
    int32_t progress;     // steps taken; -1 once switched off
    // The window calls, replaceable by tests.
    bool (*pump)(DisplayWindow* window);
    void (*swap)(DisplayWindow* window);
};

LoadingBar& loadingBar();

// Static construction: the bar's material (its destructor goes to the exit list).
void createLoadingBarMaterial();

// Remembers device and window, builds the quad, resets the material, covers the window, and
// installs the bar's step as the content build's tick.
void initLoadingBar(GpuDevice* device, DisplayWindow* window, int32_t width, int32_t height);
// One step; programs is given on the steps of the program loop (slot 0 is the bar's program).
void loadingBarStep(const ProgramSet* programs);
// Later steps only pump messages.
void switchOffLoadingBar();
