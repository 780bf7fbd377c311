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

#include "waves.glsl"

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
