#include "render/scenes/water.h"

CameraMatrices scaledCamera(const CameraMatrices& camera, float sy) {
    CameraMatrices c = camera;
    c.view = camera.view * mat4Scaling(1.0f, sy, 1.0f);
    c.world = inverse(c.view);
    c.viewProjection = c.projection * c.view;
    return c;
}

Vec4 waterClipPlane(const CameraMatrices& camera, float sign) {
    // A view-space point v is the world point world x v, so the plane p = (0, sign, 0, 0)
    // becomes world^T p; world maps back to the unscaled world.
    const float* w = camera.world.m;
    const Vec4 p = {0.0f, sign, 0.0f, 0.0f};
    Vec4 v;
    v.x = p.x * w[0] + p.y * w[1] + p.z * w[2] + p.w * w[3];
    v.y = p.x * w[4] + p.y * w[5] + p.z * w[6] + p.w * w[7];
    v.z = p.x * w[8] + p.y * w[9] + p.z * w[10] + p.w * w[11];
    v.w = p.x * w[12] + p.y * w[13] + p.z * w[14] + p.w * w[15];
    return {v.x, v.y, v.z, -v.w};
}

WaterMedia waterMedia(SplineId airSpline, SplineId waterSpline, float airVolumetric, int32_t t) {
    WaterMedia media;
    float air[4];
    readFirstKey(staticSpline(airSpline), air);
    media.above = {{air[0], air[1], air[2]}, 0.0f, airVolumetric, 0.0f};
    const Vec4 water = evaluateVec4(staticSpline(waterSpline), static_cast<float>(t));
    media.below = {{water.x, water.y, water.z}, water.w * water.w, 0.006f, 0.8f};
    return media;
}
