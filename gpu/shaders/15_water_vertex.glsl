#version 330
// Water surface: the flat grid displaced by eight Gerstner waves and the ring of the splash in
// its own space, then by the waves once more at its world position; the normal comes from
// finite differences of the displaced surface.
#include "noise.glsl"
#include "common.glsl"
layout(location = 0) in vec3 D_;
layout(location = 1) in vec3 C_;
layout(location = 2) in vec2 F_;
uniform mat4 _K;      // model
uniform mat4 _U;      // projection
uniform mat4 G_;      // view
uniform vec4 _g;      // clip plane in view space
uniform mat4 _J[5];   // light view-projection x model
uniform sampler2D _V; // noise
uniform float A_;     // time in seconds
uniform vec4 J_;      // smallest and largest amplitude, wavelength per amplitude, steepness
uniform float r_;     // height of the object that falls in

out vec3 vWorld;
out vec3 vView;
out vec3 vNormal;
out vec2 vLocal;      // grid position in the surface's own plane
out vec4 vClip;
out vec4 vLightClip[5];

// Sum of the eight waves at a point of the plane: (horizontal x, height, horizontal z).
vec3 gerstner(vec2 p)
{
    vec3 s = vec3(0.0);
    for (int k = 0; k < 8; ++k) {
        vec2 n = noisePair(_V, float(k) / 255.0);
        float angle = 6.2831853 * n.x;
        vec2 dir = vec2(cos(angle), sin(angle));
        float a = 0.5 * mix(J_.x, J_.y, n.y);
        float lambda = a * J_.z;
        float w = 6.2831853 / lambda;
        float q = J_.w / (w * a);
        // Deep-water dispersion, g = 9.801.
        float theta = w * dot(dir, p) + sqrt(19.602 * 3.14159265 / lambda) * A_;
        s += vec3(q * a * dir.x * cos(theta), a * sin(theta), q * a * dir.y * cos(theta));
    }
    return s;
}

// The ring thrown up around the hull's outline, segment (0, -2.25)-(0, 2.25), while the
// object plunges in (22 to 24.5 s); it grows only once the object is in the water.
float splash(vec2 p)
{
    float t = A_ - 22.0;
    if (t < 0.0 || t > 2.5) return 0.0;
    float d = length(p - vec2(0.0, clamp(p.y, -2.25, 2.25)));
    float radius = 1.0 + 3.0 * t;
    float e = d - radius;
    float fade = sstep(0.0, 0.15, t) * sstep(2.5, 0.8, t) * sstep(1.0, -1.0, r_);
    return 0.6 * fade * exp(-4.0 * e * e);
}

vec3 surfacePoint(vec2 q, float h)
{
    vec3 p = vec3(q.x, h, q.y) + gerstner(q) + vec3(0.0, splash(q), 0.0);
    vec3 w = (_K * vec4(p, 1.0)).xyz;
    return w + gerstner(w.xz);
}

void main()
{
    const float e = 0.05;
    vec3 world = surfacePoint(D_.xz, D_.y);
    vec3 dx = surfacePoint(D_.xz + vec2(e, 0.0), D_.y) - surfacePoint(D_.xz - vec2(e, 0.0), D_.y);
    vec3 dz = surfacePoint(D_.xz + vec2(0.0, e), D_.y) - surfacePoint(D_.xz - vec2(0.0, e), D_.y);
    vNormal = normalize(cross(dz, dx));
    vWorld = world;
    vLocal = D_.xz;
    vec4 view = G_ * vec4(world, 1.0);
    vView = view.xyz;
    // The light-clip matrices carry the model; undo it for the world position.
    vec4 object = vec4(world - _K[3].xyz, 1.0);
    for (int i = 0; i < 5; ++i) vLightClip[i] = _J[i] * object;
    gl_Position = _U * view;
    vClip = gl_Position;
    gl_ClipDistance[0] = dot(view.xyz, _g.xyz) - _g.w;
}
