#version 330
// Open sea around the rising city: the water of the first scene without its local ripples,
// splash and rain. A detailed normal from 16 wave octaves, the reflection and refraction images
// read through it where they show what lies behind the water, mixed by the Fresnel term of air
// against water (total reflection seen from below), a glow at grazing angles under the surface
// and the absorption along the view.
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
uniform float _a;     // 1 above the water, 0 below
uniform sampler2D _V; // noise
uniform sampler2D _W; // reflection colour
uniform sampler2D _X; // reflection depth
uniform sampler2D _Y; // refraction colour
uniform sampler2D _Z; // refraction depth

const vec3 kWater = vec3(1.325, 1.33, 1.335);

float crest(float x) { return mix(0.5 + 0.5 * cos(x), 1.0 - abs(sin(0.5 * x)), 0.5); }

// Fades a pattern out where a pixel covers more than half its wavelength, so distant water
// does not alias into moire.
float resolved(float footprint, float frequency)
{
    return sstep(0.5, 0.25, footprint * frequency / 6.2831853);
}

// Slope of 16 octaves of crested waves in random directions; footprint is the pixel's size.
vec2 octaves(vec2 p, float footprint)
{
    vec2 g = vec2(0.0);
    float amplitude = 1.0;
    float frequency = 1.2;
    for (int i = 0; i < 16; ++i) {
        float angle = 6.2831853 * noise(_V, float(i + 8) / 255.0);
        vec2 dir = vec2(cos(angle), sin(angle));
        float x = frequency * dot(dir, p) + sqrt(9.801 * frequency) * A_;
        vec2 h = 0.01 * frequency * dir;
        g += amplitude * resolved(footprint, frequency)
           * vec2(crest(x + h.x) - crest(x - h.x), crest(x + h.y) - crest(x - h.y));
        amplitude *= 0.9;
        frequency *= 1.2;
    }
    return g;
}

// Eye distance of a stored depth.
float eyeDepth(float z) { return 2.0 * L_ * K_ / (K_ + L_ - (2.0 * z - 1.0) * (K_ - L_)); }

// Colour of an image shifted by the normal where what it shows lies behind the water.
vec3 shifted(sampler2D colour, sampler2D depth, vec2 s, vec2 offset, float waterDepth)
{
    float behind = eyeDepth(texture(depth, s + offset).r) - waterDepth;
    return texture(colour, s + offset * sstep(0.0, 0.01, behind / K_)).rgb;
}

void main()
{
    float footprint = max(length(dFdx(vLocal)), length(dFdy(vLocal)));
    vec3 tn = vec3(0.0, 0.0, 1.0);
    tn.xy -= 0.6 * octaves(vWorld.xz, footprint);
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
    vec3 c;
    if (_a > 0.5) {
        c = mix(refraction, reflection, fresnelMedia(vec3(1.0), kWater, v, n));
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
