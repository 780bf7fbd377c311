// What the content build and the scenes are given about the display: render and window sizes,
// aspect ratio, full screen, and the quality factors. The shell derives it from its launch
// settings; the offline renderer and the tests fill it directly.
#pragma once
#include <cstdint>

struct DisplayConfig {
    int32_t renderWidth = 1280;
    int32_t renderHeight = 720;
    int32_t windowWidth = 1280;   // client area of the window
    int32_t windowHeight = 720;
    float aspectRatio = 16.0f / 9.0f;
    uint8_t fullscreen = 1;
    int32_t qualityUp = 2;        // up-scale factor of quality-dependent sizes
    int32_t qualityDown = 1;      // down-scale divisor of quality-dependent sizes
};
