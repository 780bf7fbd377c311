#version 330
// Volumetric light at half resolution: march the view ray through each light's cone, far to
// near with a per-pixel jitter, and gather cookie x hard shadow, the inverse-square falloff,
// the Henyey-Greenstein phase and the absorption of the medium on both legs.
#include "noise.glsl"
#include "lighting.glsl"
#include "shadow.glsl"
in vec2 _x;
layout(location = 0) out vec4 fragColour;
uniform mat4 _y;      // inverse view-projection
uniform vec3 _e;      // camera position
uniform vec2 a_;      // size in pixels
uniform float A_;
uniform vec4 _E[5];   // light positions
uniform vec3 _B[5];   // light colours, zero when off
uniform float _C[5];  // cos of the half cone angle
uniform int _F[5];    // cookie kinds
uniform mat4 _J[5];   // light view-projections
uniform sampler2D e_[5];
uniform vec3 _H;      // fog colour
uniform float _I;     // fog density
uniform sampler2D _i; // scene depth
uniform sampler2D _V; // noise
uniform float _s;     // phase anisotropy
uniform float d_;     // intensity
uniform int _G;       // steps

vec3 unproject(vec2 ndc, float z)
{
    vec4 h = _y * vec4(ndc, z, 1.0);
    return h.xyz / h.w;
}

// Segment [t0, t1] of the ray o + t d inside the forward cone (apex c, unit axis v, cos k).
bool coneSegment(vec3 c, vec3 v, float k, vec3 o, vec3 d, out float t0, out float t1)
{
    vec3 w = o - c;
    float dv = dot(d, v), wv = dot(w, v), k2 = k * k;
    float a = dv * dv - k2;
    float b = 2.0 * (dv * wv - dot(d, w) * k2);
    float e = wv * wv - dot(w, w) * k2;
    float disc = b * b - 4.0 * a * e;
    if (disc < 0.0) return false;
    float sq = sqrt(disc);
    float tm = (-b - sq) / (2.0 * a);
    float tp = (-b + sq) / (2.0 * a);
    bool cm = dot(o + tm * d - c, v) >= 0.0;
    bool cp = dot(o + tp * d - c, v) >= 0.0;
    if (!cm && !cp) return false;
    if (cm && cp && disc > 0.0) {
        if (tm < 0.0 && tp < 0.0) return false;
        t0 = tm;
        t1 = tp;
        return true;
    }
    float r = cm ? tm : tp;
    bool inside = wv >= length(w) * k;
    if (!inside && r < 0.0) return false;
    t0 = inside ? 0.0 : r;
    t1 = ((r >= 0.0) == inside) ? r : 1000000.0;
    return true;
}

vec3 marchLight(int i, sampler2D map, vec3 p0, vec3 dir, float len, float jitter)
{
    if (_B[i] == vec3(0.0)) return vec3(0.0);
    vec3 apex = _E[i].xyz;
    mat4 m = _J[i];
    vec3 axis = normalize(vec3(m[0][2], m[1][2], m[2][2]));
    float ta = 0.0, tb = len;
    if (_C[i] > 0.0 && !coneSegment(apex, axis, _C[i], p0, dir, ta, tb)) return vec3(0.0);
    float t0 = min(max(0.0, min(ta, tb)), len);
    float t1 = min(max(ta, tb), len);
    t1 = min(t1, t0 + 80.0);
    if (t0 == t1) return vec3(0.0);

    float steps = float(_G);
    float delta = (t1 - t0) / steps;
    vec4 clip0 = m * vec4(p0 + t0 * dir, 1.0);
    vec4 clip1 = m * vec4(p0 + t1 * dir, 1.0);
    vec3 sum = vec3(0.0);
    for (float k = jitter; k < steps; k += 1.0) {
        float u = k / steps;
        float t = mix(t1, t0, u);
        vec3 p = p0 + t * dir;
        vec4 lightClip = mix(clip1, clip0, u);
        float visibility = cookie(lightClip, _F[i], A_) * hardShadow(map, lightClip, 0.0);
        vec3 toLight = apex - p;
        float r = length(toLight);
        vec3 radiance = delta * visibility / (1.0 + r * r) * _B[i] * transmittance(_H, _I * r);
        sum += radiance * phaseHG(dot(toLight / max(r, 1e-6), dir), _s) * transmittance(_H, _I * t);
    }
    return sum;
}

void main()
{
    float z = texture(_i, _x).r;
    vec2 ndc = _x * 2.0 - 1.0;
    vec3 p0 = unproject(ndc, -1.0);
    vec3 p1 = unproject(ndc, 2.0 * z - 1.0);
    float jitter = noise(_V, a_ * _x);
    float len = length(p1 - p0);
    vec3 dir = (p1 - p0) / max(len, 1e-6);
    vec3 sum = marchLight(0, e_[0], p0, dir, len, jitter) + marchLight(1, e_[1], p0, dir, len, jitter)
             + marchLight(2, e_[2], p0, dir, len, jitter) + marchLight(3, e_[3], p0, dir, len, jitter)
             + marchLight(4, e_[4], p0, dir, len, jitter);
    fragColour = vec4(d_ * sum, 0.05);
}
