// Control-point splines: keys of a parameter followed by stride - 1 values, interpolated
// linearly, by smoothstep or Catmull-Rom. The one curve type: sweep profiles and tube paths, and
// the show's 46 animation curves (parameters in milliseconds of show time).
#pragma once

#include <cstdint>

#include "core/math.h"

struct Spline {
    const float* data = nullptr;  // key table, not owned
    int32_t stride = 0;           // floats per key, parameter included
    int32_t keyCount = 0;
    int32_t mode = 1;             // 2 Catmull-Rom, 1 smoothstep, anything else linear
};

constexpr int32_t kSplineLinear = 0;
constexpr int32_t kSplineSmooth = 1;
constexpr int32_t kSplineCatmullRom = 2;

Spline& initSpline(Spline& spline, int32_t stride, const float* data, int32_t keyCount,
                   int32_t mode);

// table[i] = i / (N - s) for i = 0, s, 2s, ... < N: key k of n gets k / (n - 1).
void setUniformParameters(float* table, int32_t floatCount, int32_t stride);

// Writes n values (callers pass n = stride - 1).
void evaluateSpline(const Spline& spline, float x, int32_t n, float* out);
// The mode-2 interpolation on a raw table of stride m + 1; writes m values.
void evaluateCatmullRom(const float* table, int32_t keyCount, int32_t m, float x, float* out);

float evaluateScalar(const Spline& spline, float x);
Vec2 evaluateVec2(const Spline& spline, float x);
Vec3 evaluateVec3(const Spline& spline, float x);
Vec4 evaluateVec4(const Spline& spline, float x);
// Values (r, g, b, e): (10^(5e) - 1) * (r, g, b).
Vec3 evaluateColour(const Spline& spline, float x);
// The first stride floats unchanged, parameter slot included (constant curves).
void readFirstKey(const Spline& spline, float* out);

// ---- the show's animation curves ------------------------------------------------------------

constexpr int32_t kStaticSplineCount = 46;

struct StaticSplineRow {
    int32_t stride;
    int32_t keyCount;
    int32_t mode;
};

// The packed table the curves are built from: rows consume the pool in order.
const StaticSplineRow* staticSplineRows();  // kStaticSplineCount rows
const float* staticSplinePool();
int32_t staticSplinePoolSize();             // floats in the pool

// Builds the 46 curves from the packed table; the loader calls it once before anything
// evaluates them. Calling it again rebuilds the same curves.
void buildStaticSplines();
// Curve i (0..45) after buildStaticSplines.
const Spline& staticSpline(int32_t i);

// The curves by name (the row numbers of the static spline table), by scene.
enum class SplineId : int32_t {
    SkyHorizon, SkyZenith,  // 0-1: colours of the sky (scenes 1 and 7)
    // Scene 1, the water surface.
    SurfacePoleTurn, SurfaceGroupHeight, SurfaceGroupPath, SurfaceAir, SurfaceWater,  // 2-6
    SurfaceAmbient, SurfaceLightA, SurfaceLightB, SurfaceLamps,                     // 7-10
    // Scene 2, the descent.
    DescentWater, DescentCaustic, DescentLamps,  // 11-13
    // Scene 3, the arcade.
    ArcadeWater, ArcadeVolumetric, ArcadeSpot, ArcadeLamps, ArcadeGroupPath,  // 14-18
    // Scene 4, the columns.
    ColumnsSpot, ColumnsLamps, ColumnsWater, ColumnsGroupPath,  // 19-22
    // Scene 5, the city.
    CityWater, CityWideSpot, CityNarrowSpot, CityLamps, CityMotes, CityGroupPath,  // 23-28
    // Scene 6, the block interior.
    BlockWater, BlockOpeningLight, BlockSearchlight, BlockSearchlightStrength, BlockFlicker,  // 29-33
    // Scene 7, the rising city.
    RisingAmbient, RisingLightA, RisingLightC, RisingLightE, RisingLightsBD,  // 34-38
    RisingAir, RisingWater,                                                 // 39-40
    // The show-wide post parameters.
    StreakTintH, StreakTintV, BloomWeight, StreakWeight, Fade,  // 41-45
};
static_assert(static_cast<int32_t>(SplineId::Fade) + 1 == kStaticSplineCount);
inline const Spline& staticSpline(SplineId id) { return staticSpline(static_cast<int32_t>(id)); }
