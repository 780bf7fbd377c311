// The show as the main sequence sees it: constructed with the GPU device, built once behind the
// loading bar, asked for one frame per show time, torn down at the end.
#pragma once
#include <cstdint>

#include "shell/settings.h"

struct GpuDevice;
struct Show;

Show* constructShow(GpuDevice* device);
// The whole content build; the render targets are sized from the config.
Show* buildContent(Show* show, const DisplayConfig* config);
// Draws the frame for show time t (ms) into the window.
void renderFrame(Show* show, int32_t t);
void destroyShow(Show* show);
