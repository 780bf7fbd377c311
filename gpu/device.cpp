#include "gpu/device.h"

#include <cstring>

#include "platform/platform.h"

float anisotropyLimitOf(const char* renderer) {
    if (renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe")))
        return 1.0f;
    return 1e9f;
}

GpuDevice* resetDeviceCache(GpuDevice* device) {
    for (int32_t& v : device->viewport) v = -1;
    device->renderState = {0, GL_LEQUAL, false, false};
    device->blend = kBlendOff;
    device->polygonMode = GL_FILL;
    device->currentVertexBuffer = -1;
    for (int32_t& t : device->boundTextures) t = -1;
    device->currentProgram = -1;
    device->currentFramebuffer = -1;
    for (bool& e : device->attributeEnabled) e = false;
    return device;
}

GpuDevice* setupDevice(GpuDevice* device, GlLookup lookup) {
    if (!glLoadEntryPoints(lookup)) platformFatal("Could not load OpenGL extensions.");
    arrayCreate(device->vertexBuffers, kGpuTableCapacity);
    arrayCreate(device->textures, kGpuTableCapacity);
    arrayCreate(device->programs, kGpuTableCapacity);
    arrayCreate(device->framebuffers, kGpuTableCapacity);
    device->anisotropyLimit =
        anisotropyLimitOf(reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER)));
    return resetDeviceCache(device);
}

GpuDevice* setupDevice(GpuDevice* device) { return setupDevice(device, platformGLProc); }

void releaseDevice(GpuDevice* device) {
    arrayRelease(device->vertexBuffers);
    arrayRelease(device->textures);
    arrayRelease(device->programs);
    arrayRelease(device->framebuffers);
}
