/*
 * Computes sixteen procedural textures texel by texel and drives the generation of whole images. A
 * recipe function turns one texel's position into its channels, mostly by mixing noise, cell and
 * brick patterns into a SurfaceRecord that writeSurface lays out. The table ties each function to
 * a size, a channel count and a post pass. generateRecipe first fills every texel through the pool
 * and only then runs the pass, because the pass reads neighbouring texels. An image must be
 * created and generated with the same recipe index, or its channel count may not fit the function.
 */
#include "texture/recipes.h"

#include <cmath>

#include "core/math.h"
#include "core/random.h"
#include "texture/image.h"
#include "texture/noise.h"
#include "texture/shapes.h"

namespace {

constexpr Vec3 kWhite = {1.0f, 1.0f, 1.0f};
constexpr Vec3 kBlack = {0.0f, 0.0f, 0.0f};
constexpr Vec3 kYellow = {0.9f, 0.9f, 0.05f};

inline Vec2 uvOf(const TexelContext& c) { return {c.u, c.v}; }

inline float pow4(float x) {
    const float x2 = x * x;
    return x2 * x2;
}
inline float pow8(float x) {
    const float x4 = pow4(x);
    return x4 * x4;
}

// Channels 0..7 and 11 of a surface; the normal (8..10) and any unused channels up to the
// image's count are zeroed so the image never depends on what a worker's scratch held.
void writeSurface(float* out, const SurfaceRecord& s, int32_t channels) {
    out[0] = s.albedo.x;
    out[1] = s.albedo.y;
    out[2] = s.albedo.z;
    out[3] = s.alpha;
    out[4] = s.specular.x;
    out[5] = s.specular.y;
    out[6] = s.specular.z;
    out[7] = s.roughness;
    out[8] = out[9] = out[10] = 0.0f;
    // Index 11 is kHeightChannel, the one input of normalPass.
    out[11] = s.height;
    for (int32_t i = 12; i < channels; ++i) out[i] = 0.0f;
}

inline SurfaceRecord surface(Vec3 albedo, Vec3 specular, float roughness, float height) {
    return {albedo, 1.0f, specular, roughness, height};
}

// 1 - sqrt(1 - x^2) over rounded grooves: |2 fract - 1| stretched by 38/33 and clamped.
inline float flute(float x) {
    // Whole x gives 1, the ridge, and x = 0.5 gives 0, the groove's bottom. The clamp makes a flat
    // ridge within about 0.066 of each whole x and keeps the square root's argument from going
    // negative.
    const float t = saturate(std::fabs(2.0f * fract(x) - 1.0f) * 1.1515151f);
    return 1.0f - std::sqrt(1.0f - t * t);
}

}  // namespace

// Channels 0, 1 and 3 hash the integer texel position, not u and v, so they are tied to the pixel
// grid; the table keeps this recipe's size unscaled.
void recipe0Texel(const TexelContext& c, float* out) {
    uint8_t bytes[12];
    storeLittleEndian(bytes, static_cast<uint32_t>(c.x));
    storeLittleEndian(bytes + 4, static_cast<uint32_t>(c.y));
    float a = 0.0f, sum = 0.0f;
    for (int32_t k = 0; k < 16; ++k) {
        storeLittleEndian(bytes + 8, static_cast<uint32_t>(k));
        a = hashUnitFromBits(hashData(bytes, 12));
        sum += a;
    }
    // As unsigned this is 4294967281, a key outside the loop's 0..15, so b does not repeat a term
    // of the sum.
    storeLittleEndian(bytes + 8, static_cast<uint32_t>(-15));
    const float b = hashUnitFromBits(hashData(bytes, 12));
    // After the loop a holds the hash for k = 15, which is also the last term of the sum.
    out[0] = a;
    out[1] = b;
    out[2] = (noise2D(uvOf(c) * 8.0f, 8.0f) + 1.0f) * 0.5f;
    // The mean of sixteen values, so it gathers around 0.5 where channels 0 and 1 spread evenly.
    out[3] = sum * 0.0625f;
}

// Red-and-black painted tiles with a thin white line pattern near u = 0.8.
void recipe1Texel(const TexelContext& c, float* out) {
    const float u = c.u, v = c.v;
    const float bev = tileBevel({13.0f * u, 9.0f * v});
    const float A = bandNoise(6.0f * v + 0.2f, uvOf(c));
    const float P = cellGrain(uvOf(c), 20.0f, 2.0f, 0.3f);
    // Edges given high to low make a falling step, so the second factor keeps only the strip u =
    // 0.79..0.81.
    float L = linstep(0.9f, 0.91f, std::fabs(2.0f * fract(40.0f * v) - 1.0f)) *
              linstep(0.011f, 0.01f, std::fabs(u - 0.8f));
    // The two v masks do not overlap, so their sum stays within 1: lines show below v = 0.06 and
    // above 0.8.
    L = (linstep(0.06f, 0.05f, v) + linstep(0.8f, 0.81f, v)) * L;
    const float M = maxf(L, v < 0.01f ? 1.0f : 0.0f);
    const Vec3 base = v < 0.5f ? Vec3{0.8f, 0.1f, 0.05f} : vec3(0.01f);
    writeSurface(out,
                 surface(lerp(base, kWhite, M), vec3(0.04f), 0.55f,
                         0.5f * A + 0.4f * bev + 0.1f * P),
                 12);
}

// Pale panels with dark rounded slots sunk into them, a dark band above v = 0.87.
void recipe2Texel(const TexelContext& c, float* out) {
    const float u = c.u, v = c.v;
    // A cell is 1/6 wide and 1/4 high, a ratio of 1.5; stretching y by that keeps the slots'
    // rounded corners circular.
    const Vec2 g = {fract(6.0f * u), 1.5f * fract(4.0f * v)};
    // The switch to wide slots at v = 0.8 cuts none of them: the third row's slot ends near v =
    // 0.723 and the fourth's starts near 0.887.
    const float a = v < 0.8f ? 0.18f : 0.42f;
    const float b = v < 0.8f ? 0.1f : 0.05f;
    const Vec2 e = abs(g - Vec2{0.5f, 1.08f}) - Vec2{a - b, 0.26f - b};
    // Distance to a box shrunk by the corner radius b, less b: negative inside the slot, and never
    // below -b because both excesses are clamped at zero.
    const float dist = length(Vec2{maxf(e.x, 0.0f), maxf(e.y, 0.0f)}) - b;
    const float T1 = linstep(0.87f, 0.871f, v);
    const float T2 = linstep(0.01f, 0.0f, dist);
    const float P = cellGrain(uvOf(c), 50.0f, 5.0f, 0.2f);
    const float raised = 0.1f * tileBevel({6.0f * u, 4.0f * v}) + lerpf(0.25f, 0.26f, P);
    // The slot colour is mixed last so that it also covers the dark band.
    const Vec3 albedo = lerp(lerp(vec3(0.8f), vec3(0.01f), T1), vec3(0.03f), T2);
    // Height stays 0 up to dist = 0.02 while the dark colour ends at 0.01, so the sunken area
    // reaches a little past the paint.
    writeSurface(out,
                 surface(albedo, vec3(0.04f), lerpf(0.6f, 0.2f, T2),
                         lerpf(0.0f, raised, linstep(0.02f, 0.025f, dist))),
                 12);
}

// Plain pale tiles, 6 x 4.
void recipe3Texel(const TexelContext& c, float* out) {
    // The same height formula as raised in recipe2Texel, without the slots.
    const float height = lerpf(0.25f, 0.26f, cellGrain(uvOf(c), 50.0f, 5.0f, 0.2f)) +
                         0.1f * tileBevel({6.0f * c.u, 4.0f * c.v});
    writeSurface(out, surface(vec3(0.8f), vec3(0.04f), 0.6f, height), 12);
}

// Yellow tiles with a dark blue band along the top and bottom edges (one band across the
// seam), broken by slanted yellow stripes.
void recipe4Texel(const TexelContext& c, float* out) {
    const float u = c.u, v = c.v;
    const float A = bandNoise(4.0f * v + 0.2f, uvOf(c));
    const float P = cellGrain(uvOf(c), 30.0f, 5.0f, 0.1f);
    const float bev = tileBevel({5.0f * u, 7.0f * v});
    // The half shift puts the jump of fract at v = 0.5, where S1 is 0, so the stripes run on
    // across the seam. Over u from 0 to 1, w changes by exactly 1, which keeps them tiling
    // sideways too.
    const float w = 0.6f * fract(v + 0.5f) + (3.0f - u);
    // 1 within 0.0325 of the top and bottom edges, 0 from 0.035 inwards.
    const float S1 = smoothstep(0.07f, 0.065f, 1.0f - 2.0f * std::fabs(v - 0.5f));
    const float S2 = smoothstep(0.32f, 0.34f, std::fabs(2.0f * fract(40.0f * w) - 1.0f));
    const float S3 = smoothstep(0.86f, 0.85f, std::fabs(2.0f * fract(w) - 1.0f));
    // S3 is 1 except within about 0.07 of a whole w, so the yellow gaps of S2 show only there:
    // 0.14 x 40, between five and six stripes in a group.
    const float M = maxf(S3, S2) * S1;
    writeSurface(out,
                 surface(lerp(kYellow, Vec3{0.0f, 0.015f, 0.25f}, M), vec3(0.04f),
                         lerpf(0.6f, 0.5f, M), 0.5f * A + 0.4f * bev + 0.1f * P),
                 12);
}

// Yellow below v = 0.85, a glowing white strip above.
void recipe5Texel(const TexelContext& c, float* out) {
    const float s = smoothstep(0.85f, 0.86f, c.v);
    writeSurface(out, surface(lerp(kYellow, kBlack, s), vec3(lerpf(0.04f, 0.7f, s)),
                              lerpf(1.0f, 0.8f, s), 0.0f),
                 16);
    // Must follow writeSurface, which zeroes channels 12..15 of a 16-channel surface.
    out[12] = out[13] = out[14] = s;
    out[15] = 1.0f;
}

// Height field for the gradient pass and a cellular mask.
void recipe6Texel(const TexelContext& c, float* out) {
    out[0] = out[1] = 0.0f;  // the gradient pass fills these
    // Gain 8 favours the early octaves: frequencies 1, 3, 9, 27 and 81 weigh 4096, 512, 64, 8 and
    // 1.
    out[2] = (fbm(uvOf(c), 1.0f, 3.0f, 8.0f, 5) + 1.0f) * 0.5f;
    // A floor of 1 makes the per-cell scale 1 everywhere, leaving the plain f2 - f1 contrast.
    out[3] = 1.0f - cellFbm(uvOf(c), 5.0f, 3, 1.8f, 1.0f);
}

// Pale marble bricks, 8 x 11, domed.
void recipe7Texel(const TexelContext& c, float* out) {
    const Vec2 uv = uvOf(c);
    // Each row shifts by 0.125 x 0.25 = 0.03125, a quarter of a brick that is 1/8 wide.
    const BrickResult b = brickLayout(8, 11, 0.125f, uv);
    const float height =
        lerpf(0.0f, 0.2f * stoneDome(uv, b), smoothstep(0.002f, 0.004f, b.edge));
    writeSurface(out, stoneSurface(uv, height, b.random, true, 0.0f), 12);
}

// Brown cellular ground with grey pebbles.
void recipe8Texel(const TexelContext& c, float* out) {
    const Vec2 uv = uvOf(c);
    const CellResult r = cellNoise(uv * 48.0f, 48.0f, 1.0f, 1.0f);
    // Clamped before the power, since the noise is only roughly within -1..1 and a negative base
    // has no real power of 1.5.
    const float P =
        power(saturate((noise2D({8.0f * c.u, 16.0f * c.v}, 8.0f) + 1.0f) * 0.5f), 1.5f);
    const float X = lerpf(r.f2, P, 0.6f);
    const float Y = lerpf(smoothstep(0.2f, 0.5f, r.f2), P, 0.95f);
    // Pebbles need f1 + P below 0.25, so they appear only where the broad noise P is low.
    const float T = smoothstep(0.25f, 0.1f, r.f1 + P);
    const float H = hashToUnit(uv);
    const Vec3 albedo =
        lerp(lerp(Vec3{0.27f, 0.21f, 0.18f}, Vec3{0.48f, 0.4f, 0.29f}, X), vec3(0.4f), T);
    writeSurface(out,
                 surface(albedo, vec3(0.04f), 1.0f - 0.6f * T, lerpf(Y, H, 0.02f) + 3.0f * T * P),
                 12);
}

// Grey flagstones in cells with mortar joints. Its fourth output is unused: 12..15 stay 0.
void recipe9Texel(const TexelContext& c, float* out) {
    const Vec2 uv = uvOf(c);
    const CellResult r1 = cellNoise(uv * 32.0f, 32.0f, 0.5f, 1.0f);
    const float id1 = idUnit(r1);
    // The offset by the cell's id gives each stone its own piece of the pattern. With floor -0.5,
    // the sub-cells whose id is below 1/3 get a negative scale and are turned inside out.
    const float CF = cellFbm(uv + vec2(id1), 40.0f, 4, 2.857143f, -0.5f);
    const float a = saturate(1.1f - (r1.f2 - r1.f1));
    // Flat on top and falling steeply at the joint: f2 - f1 up to 0.1 gives E = 0, and 0.35
    // already gives 1 - 0.75^8, about 0.9.
    const float E = 1.0f - pow8(a);
    const float stone = lerpf(lerpf(E, CF, 0.75f), id1, 0.3f);
    const float N = (noise2D(uv * 128.0f, 128.0f) + 1.0f) * 0.5f;
    // 0 in the joint and 1 on the stone; the noise mixed into the border distance roughens the
    // outline.
    const float Q = smoothstep(0.0f, 0.2f, lerpf(r1.border, N, 0.15f));
    const CellResult r2 = cellNoise(uv * 300.0f, 300.0f, 1.0f, 1.0f);
    const Vec3 albedo = lerp(vec3(0.4f), Vec3{0.25f, 0.23f, 0.24f}, lerpf(id1 * id1, N, 0.2f));
    writeSurface(out,
                 surface(albedo, vec3(0.04f), lerpf(1.0f, lerpf(0.8f, 0.95f, idUnit(r2)), Q),
                         lerpf(0.2f * N, stone, Q)),
                 16);
}

// Fluted column shaft: twenty grooves across u, a ribbed band near the top.
void recipe10Texel(const TexelContext& c, float* out) {
    const float v = c.v;
    const float fl = flute(20.0f * c.u);
    const float band = (v >= 0.97f && v <= 0.99f) ? 1.0f : 0.0f;
    // Four ribs, as 200 x 0.02 = 4, swinging k between 1.1 and 0.9; outside the band k is exactly
    // 1.
    const float k = lerpf(1.0f, 0.9f, (2.0f * fract(200.0f * v) - 1.0f) * band);
    const float e = lerpf(fl, k, smoothstep(0.94f, 0.96f, v));
    writeSurface(out,
                 surface({0.6f, 0.6f, 0.55f}, vec3(0.04f), 0.9f,
                         lerpf(1.0f, e, smoothstep(0.01f, 0.02f, v))),
                 12);
}

// Flat gold metal with fine roughness cells.
void recipe11Texel(const TexelContext& c, float* out) {
    const CellResult r = cellNoise(uvOf(c) * 400.0f, 400.0f, 1.0f, 1.0f);
    // Height 0 everywhere makes the normals flat, so the surface varies only in roughness, by
    // cell.
    writeSurface(out,
                 surface(kBlack, {1.0f, 0.766f, 0.2f}, lerpf(1.0f, 0.8f, idUnit(r)), 0.0f), 12);
}

// Squeezes v = 0..0.2 into V = 0..0.1, giving the foot's detail more texels. Both branches give
// 0.1 at v = 0.2, so there is no jump.
float recipe12V(float v) {
    return v < 0.2f ? 0.5f * v : lerpf(0.1f, 1.0f, linstep(0.2f, 1.0f, v));
}

// Column from foot to capital: mouldings and a wave band at the foot, twelve flutes up the
// shaft, a rough capital, metal inlay lines following contours of a cell pattern.
void recipe12Texel(const TexelContext& c, float* out) {
    // U runs over 0..0.5, so the 24 in flute below makes twelve grooves across the image.
    const float U = 0.5f * c.u;
    const float V = recipe12V(c.v);
    const float fl = flute(24.0f * U);
    const float wave = (saturate(sine((V + U) * 188.49556f) + 1.0f) + 1.0f) * 0.5f;
    // Four rings within V = 0.05..0.07. Outside, linstep rests at 0 or 1, fract gives 0 and ring
    // clamps to 1, which leaves band at 0.5.
    const float ring =
        saturate(std::fabs(2.0f * fract(4.0f * linstep(0.05f, 0.07f, V)) - 1.0f) * 1.1515151f);
    const float band = lerpf(0.5f, wave, smoothstep(0.51f, 0.49f, ring));
    const float base =
        smoothstep(0.025f, 0.026f, V) *
            smoothstep(0.037f, 0.036f,
                       sine(((U + U) * kPi * 24.0f) * 0.5f) * 0.003f + V) +
        band;
    const float coarse = noise2D({30.0f * U, 15.0f * V}, 10.0f);
    const float fine = noise2D({80.0f * U, 60.0f * V}, 40.0f);
    const float L = lerpf(coarse, fine, 0.25f);
    // Squared noise is small only near its zero crossings, so wall is 1 with creases down to 0.5
    // along those lines.
    float wall = lerpf(0.5f, 1.0f,
                       lerpf(saturate(20.0f * (L * L)), saturate(10.0f * (fine * fine)), 0.25f));
    // These two lines confine the roughness: wall is 1 below V = 0.92 and above 0.98.
    wall = lerpf(wall, 1.0f, smoothstep(0.95f, 0.92f, V));
    wall = lerpf(wall, 1.0f, smoothstep(0.975f, 0.98f, V));
    float h = lerpf(0.25f * base, lerpf(fl, wall, smoothstep(0.9f, 0.95f, V)),
                    smoothstep(0.095f, 0.11f, V));
    // Shallow joints where 9V is whole, at the same places where seed below changes.
    h = lerpf(h, linstep(0.0f, 0.015f, 1.0f - std::fabs(2.0f * fract(9.0f * V) - 1.0f)), 0.05f);
    float M = smoothstep(0.5f, 0.9f, base);
    // Within the shaft and most of the capital the inlay replaces the foot's metal mask.
    if (V > 0.096f && V < 0.975f) {
        const CellResult r2 = cellNoise({5.0f * U, 14.0f * V}, 5.0f, 1.0f, 1.0f);
        const float g =
            smoothstep(0.75f, 0.85f, std::fabs(2.0f * fract(7.0f * r2.f4) - 1.0f));
        // The height is fully raised at g = 0.5, where the metal only begins, so the inlay lies on
        // the raised part of the line.
        M = linstep(0.5f, 1.0f, g);
        h = 0.05f * linstep(0.0f, 0.5f, g) + h;
    }
    // One seed for each ninth of V, so the marble pattern breaks at the joints.
    const float seed = hashToUnit(truncate(9.0f * V) * 0.11111111f);
    const Vec3 tint = warpColourLight({U + seed, 1.5f * V + seed});
    const CellResult r1 = cellNoise({200.0f * U, 200.0f * V}, 100.0f, 1.0f, 1.0f);
    writeSurface(out,
                 surface(lerp(tint, kBlack, M), lerp(vec3(0.04f), Vec3{1.0f, 0.3f, 0.2f}, M),
                         lerpf(1.0f, 0.8f, M) * lerpf(0.6f, 0.8f, idUnit(r1)), h),
                 12);
}

// Weathered ochre bricks, 10 x 24, some worn down, with dark stains.
void recipe13Texel(const TexelContext& c, float* out) {
    const Vec2 uv = uvOf(c);
    // A row shifts by 0.0375, so 24 rows shift by 0.9, nine whole bricks, and the joints meet
    // across the v seam.
    const BrickResult b = brickLayout(10, 24, 0.15f, uv);
    const float e =
        maxf(std::fabs(2.0f * b.local.x - 1.0f), std::fabs(2.0f * b.local.y - 1.0f));
    const float bev = lerpf(smoothstep(1.1f, 0.9f, e), smoothstep(0.825f, 0.8f, e), 0.15f);
    const float n = fbm(uv, 16.0f, 3.0f, 1.25f, 4);
    const float r2 = hashToUnit(b.random);
    const float tilt = (b.random - 0.5f) * b.local.x + 0.5f;
    const float h0 = lerpf(lerpf(bev, n, 0.15f), lerpf(r2, tilt, 0.5f), 0.6f);
    float w = 1.0f;
    if (b.random < 0.6f) {
        // The sample point starts from the brick's own random values, so neighbouring bricks wear
        // differently.
        const float s = smoothstep(
            -0.5f, 0.2f,
            fbm({b.random + 0.1f * b.local.x, r2 + 0.15f * b.local.y}, 2.0f, 3.0f, 1.8f, 5));
        w = pow4(s);
    }
    // A fully worn brick keeps a quarter of its height. With s = 0.5, w is 0.0625 and the factor
    // about 0.3.
    const float height = lerpf(0.25f, 1.0f, w) * h0;
    const float k = lerpf(b.random, noise2D(uv * 3.0f, 3.0f), 0.4f);
    const float stain = smoothstep(0.1f, -0.435f, fbm({2.0f * c.u, c.v}, 2.0f, 4.0f, 1.4f, 5));
    // Low places darken: full brightness from height 0.4 up, 0.2 of it from 0.1 down.
    const float shade = lerpf(1.0f, 0.2f, linstep(0.4f, 0.1f, height));
    const Vec3 albedo =
        lerp(lerp(Vec3{0.75f, 0.49f, 0.22f}, Vec3{0.83f, 0.73f, 0.54f}, k),
             Vec3{0.04f, 0.08f, 0.09f}, stain) *
        shade;
    writeSurface(out,
                 surface(albedo, vec3(0.04f), lerpf(0.9f, 1.0f, linstep(0.25f, 0.0f, w)), height),
                 12);
}

// A 4 x 4 checkerboard of light and dark domed stone blocks.
void recipe14Texel(const TexelContext& c, float* out) {
    const Vec2 uv = uvOf(c);
    const BrickResult b = brickLayout(4, 4, 0.0f, uv);
    // Without stagger, row and column both stay in 0..3 for u and v in 0..1, so the remainders are
    // never negative.
    const bool light = (b.row % 2) == (b.column % 2);
    const float height =
        lerpf(0.8f * stoneDome(uv, b), 0.0f, smoothstep(0.003f, 0.0f, b.edge));
    writeSurface(out, stoneSurface(uv, height, b.random, light, 0.0f), 12);
}

// Round emblem: an eight-pointed star inside a ring of 24 glyph cells, the ink in metal.
void recipe15Texel(const TexelContext& c, float* out) {
    const Vec2 uv = uvOf(c);
    const Vec2 d = uv * 2.0f - vec2(1.0f);
    const float r = length(d);
    // The angle measured from the y axis, scaled from 0..2 pi to 0..24, so each whole step of A is
    // one glyph cell.
    const float A = (arctan2(d.x, d.y) + kPi) * 12.0f * 0.31830987f;
    const float T = linstep(0.83f, 1.0f, r);
    const float S = starEmblem(d * 0.6f);
    const float outline = smoothstep(0.005f, 0.003f, std::fabs(S));
    const float G = glyphPair({A, 0.6f * T + 0.075f});
    const float H = glyphGrid(
        {2.0f * T - 0.1f - 0.5f, std::fabs(2.0f * fract(A) - 1.0f) * 1.1f - 0.1f - 0.5f});
    // The smaller distance joins both glyph shapes. The sum with outline can pass 1; the linsteps
    // that use ink clamp it.
    const float ink = linstep(0.0025f, -0.0025f, minf(G, H)) + outline;
    const bool light = S > 0.0f && r < 0.83f;
    const float rim =
        smoothstep(0.003f, 0.0f, std::fabs(r - 1.0f)) + smoothstep(0.003f, 0.0f, std::fabs(r - 0.83f));
    // 0.4 inside the ring, sloping to 0.2 at r = 1; the rim lines drop to 0 and the ink is sunk by
    // up to 0.02.
    const float height = lerpf(lerpf(0.2f, 0.4f, linstep(1.0f, 0.83f, r)), 0.0f, rim) -
                         0.02f * linstep(0.0f, 0.5f, ink);
    writeSurface(out, stoneSurface(uv, height, 0.0f, light, linstep(0.5f, 1.0f, ink)), 12);
}

// Indexed by recipe number. The channel count must match what the function writes, and
// PostPass::Normal needs at least 12; strength is read only for that pass.
const TextureRecipe kTextureRecipes[kTextureRecipeCount] = {
    {256, false, 4, recipe0Texel, PostPass::None, 0.0f},
    {512, true, 12, recipe1Texel, PostPass::Normal, 0.0025f},
    {512, true, 12, recipe2Texel, PostPass::Normal, 0.01f},
    {512, true, 12, recipe3Texel, PostPass::Normal, 0.02f},
    {512, true, 12, recipe4Texel, PostPass::Normal, 0.01f},
    {128, true, 16, recipe5Texel, PostPass::Normal, 0.01f},
    {512, true, 4, recipe6Texel, PostPass::Gradient, 0.0f},
    {512, true, 12, recipe7Texel, PostPass::Normal, 0.02f},
    {512, true, 12, recipe8Texel, PostPass::Normal, 0.05f},
    {512, true, 16, recipe9Texel, PostPass::Normal, 0.01f},
    {512, true, 12, recipe10Texel, PostPass::Normal, 0.02f},
    {512, true, 12, recipe11Texel, PostPass::Normal, 0.02f},
    {1024, true, 12, recipe12Texel, PostPass::Normal, 0.02f},
    {512, true, 12, recipe13Texel, PostPass::Normal, 0.025f},
    {512, true, 12, recipe14Texel, PostPass::Normal, 0.02f},
    {512, true, 12, recipe15Texel, PostPass::Normal, 0.02f},
};

int32_t recipeSize(int32_t recipe, int32_t qualityUp, int32_t qualityDown) {
    const TextureRecipe& r = kTextureRecipes[recipe];
    if (!r.scaled) return r.baseSize;
    // Multiplied before dividing, so 512 at 3/4 gives 384. The lower bound catches 128 x 1 / 256,
    // which would be 0. qualityDown must not be 0.
    return maxi(1, r.baseSize * qualityUp / qualityDown);
}

// The caller owns the pixels and releases them with destroyTextureImage; they hold no defined
// values until generateRecipe runs.
TextureImage createRecipeImage(int32_t recipe, int32_t qualityUp, int32_t qualityDown) {
    const int32_t size = recipeSize(recipe, qualityUp, qualityDown);
    return createTextureImage(size, size, kTextureRecipes[recipe].channels);
}

TextureImage& generateRecipe(TextureImage& image, int32_t recipe, const TaskPool& pool) {
    const TextureRecipe& r = kTextureRecipes[recipe];
    // Must be complete before the pass below, which reads texels on adjacent rows and across the
    // wrapped edges.
    runPerTexel(pool, image, r.function);
    switch (r.post) {
        case PostPass::Normal:
            normalPass(image, r.strength, pool);
            break;
        case PostPass::Gradient:
            gradientPass(image, pool);
            break;
        case PostPass::None:
            break;
    }
    return image;
}

TextureImage& generateRecipe(TextureImage& image, int32_t recipe) {
    return generateRecipe(image, recipe, taskPoolDefault());
}
