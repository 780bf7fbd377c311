/*
 * Recognises software drawing by a case-sensitive substring search in the renderer string, which
 * may carry more text around the name.
 */
#include "shell/software_gl.h"

#include <cstdio>
#include <cstring>

#include "gpu/gl.h"

bool isSoftwareRenderer(const char* glRenderer) {
    return glRenderer && (std::strstr(glRenderer, "llvmpipe") || std::strstr(glRenderer, "softpipe"));
}

std::string softwareRendererHint(const char* glRenderer) {
    if (!isSoftwareRenderer(glRenderer)) return "";
    return std::string("noctil: OpenGL draws in software here (") + glRenderer +
           "), about a frame a second at the defaults; choose a smaller resolution and \"Low\" "
           "graphics, or capture the show as a video with noctil-render --video";
}

void noteSoftwareRenderer() {
    // glGetString returns null on an error; that counts as not software, so nothing is printed.
    const std::string hint = softwareRendererHint(reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER)));
    if (!hint.empty()) std::fprintf(stderr, "%s\n", hint.c_str());
}
