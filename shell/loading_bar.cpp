/*
 * Draws and advances the loading progress each time the content build ticks. initLoadingBar sets
 * up the single shared bar and installs loadingBarStep as the tick; the step takes its program
 * from the first set it is given and draws nothing until then.
 */
#include "shell/loading_bar.h"

#include <new>

#include "platform/platform.h"
#include "render/loader.h"
#include "shell/exit_list.h"

namespace {

LoadingBar gBar = {nullptr,
                   nullptr,
                   {kNoVertexBuffer, 0, 0},
                   nullptr,
                   {kWindowFramebuffer, 0, 0, 0, 0},
                   0,
                   platformPumpMessages,
                   platformSwapBuffers};
// The material lives in static storage, so tearing it down means calling its destructor and
// freeing nothing.
alignas(Material) unsigned char gMaterialStorage[sizeof(Material)];

void destroyLoadingBarMaterial() {
    if (gBar.material) gBar.material->~Material();
    gBar.material = nullptr;
}

}  // namespace

LoadingBar& loadingBar() { return gBar; }

void createLoadingBarMaterial() {
    gBar.material = new (gMaterialStorage) Material();
    registerAtExit(destroyLoadingBarMaterial);
}

void initLoadingBar(GpuDevice* device, DisplayWindow* window, int32_t width, int32_t height) {
    if (!gBar.material) gBar.material = new (gMaterialStorage) Material();
    gBar.device = device;
    gBar.window = window;
    gBar.quad = buildFullScreenQuad(device);
    *gBar.material = Material();
    gBar.target = {kWindowFramebuffer, 0, 0, width, height};
    gBar.progress = 0;
    setContentTick(loadingBarStep);
}

void loadingBarStep(const ProgramSet* programs) {
    // Comes before the progress check, so a quit is still noticed after the bar is switched off.
    if (!gBar.pump(gBar.window)) exitWithCode(0);
    Material& material = *gBar.material;
    if (programs && material.program == kNoProgram)
        material.program = program(*programs, ProgramId::LoadingBar);
    if (gBar.progress < 0) return;
    ++gBar.progress;
    if (material.program != kNoProgram) {
        // The list is refilled on every step; without the reset it would grow with each one.
        material.uniforms.count = 0;
        appendScreenQuadUniforms(material.uniforms);
        // Step 45 gives about 0.495, and step 91 about 1.
        appendUniform(material.uniforms,
                      uniformFloat("_T", static_cast<float>(gBar.progress) * kLoadingBarStep));
        drawMesh(gBar.device, material, gBar.target, kStateOverlay, gBar.quad);
    }
    gBar.swap(gBar.window);
}

void switchOffLoadingBar() { gBar.progress = -1; }
