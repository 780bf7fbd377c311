// Common part of the lit fragment shaders: the inputs of lit_vertex.glsl, the material, fog
// and light uniforms, the surface read from the material's textures (normal map, parallax)
// and the sum over the five lights.
#include "lighting.glsl"
#include "shadow.glsl"
in vec3 vWorld;
in vec3 vView;
in vec3 vNormal;
in vec3 vTangent;
in vec2 vUv;
in vec4 vObject;
in vec4 vLightClip[5];
in vec2 vDepth;

layout(location = 0) out vec4 fragColour;

uniform float A_;     // time in seconds
uniform vec3 _e;      // camera position
uniform vec3 _H;      // fog colour, the per-unit transmittance of the medium
uniform float _I;     // fog density
uniform vec3 _b;      // ambient light
uniform vec4 _E[5];   // light positions
uniform vec3 _B[5];   // light colours, zero when off
uniform int _F[5];    // cookie kinds
uniform sampler2D e_[5];

uniform sampler2D _l; // albedo (alpha is the output alpha)
uniform sampler2D h_; // specular colour, roughness in alpha
uniform sampler2D _N; // normal, height in alpha
uniform float _Q;     // parallax depth

vec3 eyeVector() { return normalize(_e - vWorld); }

// Light arriving from light i: cookie x shadow, inverse-square falloff, absorption on the way.
vec3 shadeLight(int i, sampler2D map, vec3 n, vec3 v, vec3 albedo, vec3 f0, float r)
{
    if (_B[i] == vec3(0.0)) return vec3(0.0);
    vec3 lv = _E[i].xyz - _E[i].w * vWorld;
    float d = length(lv);
    float visibility = cookie(vLightClip[i], _F[i], A_) * shadow(map, vLightClip[i]);
    vec3 colour = visibility / (1.0 + d * d) * _B[i] * transmittance(_H, _I * d);
    return lightResponse(n, v, lv / max(d, 1e-6), colour, albedo, f0, r);
}

// The loop over the five slots is written out: sampler arrays take constant indices only.
vec3 shadeLights(vec3 n, vec3 v, vec3 albedo, vec3 f0, float r)
{
    return shadeLight(0, e_[0], n, v, albedo, f0, r) + shadeLight(1, e_[1], n, v, albedo, f0, r)
         + shadeLight(2, e_[2], n, v, albedo, f0, r) + shadeLight(3, e_[3], n, v, albedo, f0, r)
         + shadeLight(4, e_[4], n, v, albedo, f0, r);
}

// Absorption along the view ray.
vec3 viewAbsorption(vec3 c) { return c * transmittance(_H, _I * abs(vView.z)); }

// A vertex whose faces cancel keeps a zero normal and tangent; near it the interpolated vectors
// vanish, and normalising them would fill the pixels with NaN (llvmpipe also stalls for minutes
// on the NaN texture derivatives that follow). Those pixels take a fixed frame instead.
vec3 unitOr(vec3 v, vec3 fallback)
{
    float l = dot(v, v);
    return l > 1e-12 ? v * inversesqrt(l) : fallback;
}

mat3 tangentFrame()
{
    vec3 n = unitOr(vNormal, vec3(0.0, 1.0, 0.0));
    vec3 t = unitOr(vTangent, vec3(1.0, 0.0, 0.0));
    return mat3(t, cross(n, t), n);
}

// Steep parallax over 16 layers of the height in _N's alpha, refined between the two layers
// around the hit.
vec2 parallax(mat3 tbn, vec3 v)
{
    vec3 tv = transpose(tbn) * v;
    // Bounded at grazing views: an unbounded offset gives infinite texture derivatives.
    vec2 o = _Q * tv.xy / max(tv.z, 0.05);
    // Explicit gradients: the loop leaves uniform control flow.
    vec2 dx = dFdx(vUv), dy = dFdy(vUv);
    vec2 previous = vUv + o;
    float previousHeight = textureGrad(_N, previous, dx, dy).a;
    for (int k = 1; k < 16; ++k) {
        float h = 1.0 - float(k) / 16.0;
        vec2 p = vUv + h * o;
        float height = textureGrad(_N, p, dx, dy).a;
        if (height > h) {
            float w = (height - h) / (height - previousHeight + 1.0 / 16.0);
            return mix(p, previous, w);
        }
        previous = p;
        previousHeight = height;
    }
    return vUv;
}

struct Surface {
    vec2 uv;
    vec4 albedo;
    vec3 f0;
    float roughness;
    vec3 n;
};

// The textured surface of a material built with a texture set (albedo, specular and
// roughness, normal and height).
Surface texturedSurface(bool withParallax, vec3 v)
{
    mat3 tbn = tangentFrame();
    Surface s;
    s.uv = withParallax ? parallax(tbn, v) : vUv;
    s.albedo = texture(_l, s.uv);
    vec4 specular = texture(h_, s.uv);
    s.f0 = specular.rgb;
    s.roughness = specular.a;
    s.n = normalize(tbn * normalize(2.0 * texture(_N, s.uv).rgb - 1.0));
    return s;
}
