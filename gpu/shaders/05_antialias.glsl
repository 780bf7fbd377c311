#version 330
// Edge antialiasing on the luma in alpha (FXAA 3.11, quality variant: subpixel 0.75, edge
// threshold 0.166, minimum 0.0625, 12 search steps), then an animated dither.
#include "noise.glsl"
in vec2 _x;
layout(location = 0) out vec4 fragColour;
uniform sampler2D s_; // composite, luma in alpha
uniform sampler2D _V; // noise
uniform float A_;
uniform vec2 a_;      // size in pixels
uniform vec2 _z;      // one texel

const float subpixQuality = 0.75;
const float edgeThreshold = 0.166;
const float edgeThresholdMin = 0.0625;
const float searchStep[12] = float[12](1.0, 1.5, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 4.0, 8.0);

vec4 sampleAt(vec2 p) { return textureLod(s_, p, 0.0); }
float lumaAt(vec2 p) { return sampleAt(p).a; }
// Texel offsets must be constant expressions, hence a macro.
#define lumaOff(p, o) textureLodOffset(s_, p, 0.0, o).a

// Where to sample the pixel at posM: moved across the edge it lies on, or unchanged.
vec2 antialiasPosition(vec2 posM)
{
    vec4 rgbyM = sampleAt(posM);
    float lumaM = rgbyM.a;
    float lumaS = lumaOff(posM, ivec2(0, 1));
    float lumaE = lumaOff(posM, ivec2(1, 0));
    float lumaN = lumaOff(posM, ivec2(0, -1));
    float lumaW = lumaOff(posM, ivec2(-1, 0));
    float rangeMax = max(max(lumaN, lumaW), max(lumaE, max(lumaS, lumaM)));
    float rangeMin = min(min(lumaN, lumaW), min(lumaE, min(lumaS, lumaM)));
    float range = rangeMax - rangeMin;
    if (range < max(edgeThresholdMin, rangeMax * edgeThreshold)) return posM;

    float lumaNW = lumaOff(posM, ivec2(-1, -1));
    float lumaSE = lumaOff(posM, ivec2(1, 1));
    float lumaNE = lumaOff(posM, ivec2(1, -1));
    float lumaSW = lumaOff(posM, ivec2(-1, 1));
    float lumaNS = lumaN + lumaS;
    float lumaWE = lumaW + lumaE;
    float lumaNESE = lumaNE + lumaSE;
    float lumaNWNE = lumaNW + lumaNE;
    float lumaNWSW = lumaNW + lumaSW;
    float lumaSWSE = lumaSW + lumaSE;
    float edgeHorz = abs(-2.0 * lumaW + lumaNWSW) + 2.0 * abs(-2.0 * lumaM + lumaNS)
                   + abs(-2.0 * lumaE + lumaNESE);
    float edgeVert = abs(-2.0 * lumaS + lumaSWSE) + 2.0 * abs(-2.0 * lumaM + lumaWE)
                   + abs(-2.0 * lumaN + lumaNWNE);
    bool horzSpan = edgeHorz >= edgeVert;
    float subpixA = 2.0 * (lumaNS + lumaWE) + lumaNWSW + lumaNESE;
    if (!horzSpan) {
        lumaN = lumaW;
        lumaS = lumaE;
    }
    float lengthSign = horzSpan ? _z.y : _z.x;
    float subpixB = subpixA * (1.0 / 12.0) - lumaM;
    float gradientN = lumaN - lumaM;
    float gradientS = lumaS - lumaM;
    float lumaNN = lumaN + lumaM;
    float lumaSS = lumaS + lumaM;
    bool pairN = abs(gradientN) >= abs(gradientS);
    float gradient = max(abs(gradientN), abs(gradientS));
    if (pairN) lengthSign = -lengthSign;
    float subpixC = clamp(abs(subpixB) / range, 0.0, 1.0);

    vec2 posB = posM;
    vec2 offNP = horzSpan ? vec2(_z.x, 0.0) : vec2(0.0, _z.y);
    if (horzSpan) posB.y += lengthSign * 0.5;
    else posB.x += lengthSign * 0.5;

    if (!pairN) lumaNN = lumaSS;
    float gradientScaled = gradient * 0.25;
    bool lumaMLTZero = lumaM - lumaNN * 0.5 < 0.0;

    vec2 posN = posB - offNP * searchStep[0];
    vec2 posP = posB + offNP * searchStep[0];
    float lumaEndN = lumaAt(posN) - lumaNN * 0.5;
    float lumaEndP = lumaAt(posP) - lumaNN * 0.5;
    bool doneN = abs(lumaEndN) >= gradientScaled;
    bool doneP = abs(lumaEndP) >= gradientScaled;
    if (!doneN) posN -= offNP * searchStep[1];
    if (!doneP) posP += offNP * searchStep[1];
    for (int i = 2; i < 12 && !(doneN && doneP); ++i) {
        if (!doneN) lumaEndN = lumaAt(posN) - lumaNN * 0.5;
        if (!doneP) lumaEndP = lumaAt(posP) - lumaNN * 0.5;
        doneN = abs(lumaEndN) >= gradientScaled;
        doneP = abs(lumaEndP) >= gradientScaled;
        if (!doneN) posN -= offNP * searchStep[i];
        if (!doneP) posP += offNP * searchStep[i];
    }

    float dstN = horzSpan ? posM.x - posN.x : posM.y - posN.y;
    float dstP = horzSpan ? posP.x - posM.x : posP.y - posM.y;
    bool goodSpanN = (lumaEndN < 0.0) != lumaMLTZero;
    bool goodSpanP = (lumaEndP < 0.0) != lumaMLTZero;
    bool directionN = dstN < dstP;
    float dst = min(dstN, dstP);
    bool goodSpan = directionN ? goodSpanN : goodSpanP;
    float pixelOffset = -dst / (dstP + dstN) + 0.5;
    float subpixF = (-2.0 * subpixC + 3.0) * subpixC * subpixC;
    float subpixH = subpixF * subpixF * subpixQuality;
    float offset = max(goodSpan ? pixelOffset : 0.0, subpixH);
    if (horzSpan) posM.y += offset * lengthSign;
    else posM.x += offset * lengthSign;
    return posM;
}

void main()
{
    // Sampled once, outside the branches of the edge search.
    vec3 c = sampleAt(antialiasPosition(_x)).rgb;
    float n = noise(_V, a_ * _x, 120.0 * A_);
    c += 10.0 * mix(-1.0 / 255.0, 1.0 / 255.0, n);
    fragColour = vec4(c, 1.0);
}
