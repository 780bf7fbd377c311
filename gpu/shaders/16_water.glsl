#version 330
// Water surface shading: a detailed normal (16 wave octaves, the travelling ripple, the splash
// ring and the rain rings), the reflection and refraction images read through it, mixed by the
// Fresnel term of air against water (total reflection seen from below), a glow at grazing
// angles under the surface and the absorption along the view.
#include "noise.glsl"
#include "lighting.glsl"
#include "common.glsl"
in vec3 vWorld;
in vec3 vView;
in vec3 vNormal;
in vec2 vLocal;
in vec4 vClip;

layout(location = 0) out vec4 fragColour;

uniform float A_;     // time in seconds
uniform vec3 _e;      // camera position
uniform vec3 _H;      // fog colour
uniform float _I;     // fog density
uniform float L_;     // near plane
uniform float K_;     // far plane
uniform float n_;     // strength of the rain
uniform float o_;     // radius of the rain area
uniform float _a;     // 1 above the water, 0 below
uniform sampler2D _V; // noise
uniform sampler2D _W; // reflection colour
uniform sampler2D _X; // reflection depth
uniform sampler2D _Y; // refraction colour
uniform sampler2D _Z; // refraction depth

const float kPi = 3.14159265;
#include "waves.glsl"

// Unit direction from the nearest point of a centre line, and the distance d to it.
vec2 radial(vec2 p, vec2 nearest, out float d)
{
    vec2 r = p - nearest;
    d = length(r);
    return d > 1e-5 ? r / d : vec2(0.0);
}

// A ripple running out from the line (0, -12)-(0, 20).
vec2 ripple(vec2 p, float footprint)
{
    float d;
    vec2 dir = radial(p, vec2(0.0, clamp(p.y, -12.0, 20.0)), d);
    return dir * sin(10.0 * (d - 3.0 * A_ / 5.0)) * exp(-0.5 * d) * resolved(footprint, 10.0);
}

// The ring around the hull's outline while it plunges in.
vec2 splashRing(vec2 p)
{
    float t = (A_ - 22.1) / 0.9;
    if (t < 0.0 || t > 1.0) return vec2(0.0);
    float d;
    vec2 dir = radial(p, vec2(0.0, clamp(p.y, -2.25, 2.25)), d);
    float e = (d - 0.3 - 4.0 * t) * 6.0;
    return dir * sin(clamp(e, -kPi, kPi)) * (1.0 - t) * 0.8;
}

// Rings of rain drops: a drop in every other cell of half a unit, repeating at its own phase,
// looked up in the cells within three of the pixel's; only drops inside the rain area fall.
vec2 rain(vec2 p, float footprint)
{
    if (n_ <= 0.0 || resolved(footprint, 20.0) <= 0.0) return vec2(0.0);
    const float cell = 0.5;
    vec2 base = floor(p / cell);
    vec2 g = vec2(0.0);
    for (int j = -3; j <= 3; ++j) {
        for (int i = -3; i <= 3; ++i) {
            vec2 c = base + vec2(i, j);
            vec4 h = noiseTexel(_V, c + 128.0);
            vec2 drop = (c + h.xy) * cell;
            // Half the cells stay dry, so the rings read as rings.
            if (h.w < 0.5 || length(drop) > o_) continue;
            float age = fract(0.8 * A_ + h.z);
            float d;
            vec2 dir = radial(p, drop, d);
            float e = (d - 1.5 * age) * 20.0;
            float fade = (1.0 - age) * (1.0 - age);
            g += dir * sin(clamp(e, -kPi, kPi)) * fade;
        }
    }
    return 0.5 * n_ * resolved(footprint, 20.0) * g;
}

void main()
{
    vec2 p = vLocal;
    float footprint = max(length(dFdx(p)), length(dFdy(p)));
    vec3 tn = vec3(0.0, 0.0, 1.0);
    tn.xy -= 0.6 * octaves(vWorld.xz, footprint) + 0.5 * ripple(p, footprint) + splashRing(p)
           + rain(p, footprint);
    tn = normalize(tn);

    // Tangent frame of the displaced surface: x and z of the plane, the wave normal.
    vec3 nv = normalize(vNormal);
    vec3 tx = normalize(vec3(1.0, 0.0, 0.0) - nv * nv.x);
    vec3 tz = cross(tx, nv);
    vec3 n = normalize(tx * tn.x + tz * tn.y + nv * tn.z);

    vec2 s = vClip.xy / vClip.w * 0.5 + 0.5;
    vec2 offset = 0.08 * vec2(0.5625, 1.0) * tn.xy;
    float waterDepth = -vView.z;
    vec3 reflection = shifted(_W, _X, s, offset, waterDepth);
    vec3 refraction = shifted(_Y, _Z, s, offset, waterDepth);

    vec3 v = normalize(_e - vWorld);
    bool above = _a > 0.5;
    vec3 c;
    if (above) {
        vec3 f = fresnelMedia(vec3(1.0), kWater, v, n);
        c = mix(refraction, reflection, f);
    } else {
        n = -n;
        vec3 f = fresnelMedia(kWater, vec3(1.0), v, n);
        if (fresnelMedia(kWater.g, 1.0, v, n) >= 1.0) f = vec3(1.0);
        c = mix(refraction, reflection, f);
        float grazing = 1.0 - clamp(dot(v, n), 0.0, 1.0);
        c += vec3(0.15, 0.75, 1.0) * pow(grazing, 4.0);
    }
    fragColour = vec4(c * transmittance(_H, _I * abs(vView.z)), 1.0);
}
