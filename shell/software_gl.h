// The show's one remark about the machine: when OpenGL turns out to be a software rasteriser the
// show still runs, but at about a frame a second, so it says so once on standard error.
#pragma once
#include <string>

// True for the renderer names of Mesa's software rasterisers (llvmpipe, softpipe).
bool isSoftwareRenderer(const char* glRenderer);

// The line for that renderer (without a newline), or empty when the renderer is hardware.
std::string softwareRendererHint(const char* glRenderer);

// Reads GL_RENDERER of the current context (entry points loaded) and writes the hint to standard error when it applies.
void noteSoftwareRenderer();
