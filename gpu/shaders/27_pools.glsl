#version 330
// Pools of water left on the rising city: a disc with a ragged edge cut from the pool texture,
// rippled by its slopes, reflecting the mirrored image by the Fresnel term of air against water
// and glinting in the five lights with their shadows; blended over what lies beneath.
#include "lighting.glsl"
#include "shadow.glsl"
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
uniform float _a;     // 1 above the water, 0 below
uniform mat4 _K;      // model
uniform vec3 _b;      // ambient light
uniform vec4 _E[5];   // light positions
uniform vec3 _B[5];   // light colours, zero when off
uniform int _F[5];    // cookie kinds
uniform mat4 _J[5];   // light view-projection x model
uniform sampler2D e_[5];
uniform sampler2D _W; // reflection colour
uniform sampler2D s_; // pool texture: slope (rg), height (b), cells (a)

const vec3 kWater = vec3(1.325, 1.33, 1.335);
const vec3 kTint = vec3(0.02, 0.05, 0.06);

// Glints of light i on the pool. The light-clip position is taken from the world position: the
// pool's model turns and scales, which the water's vertex stage does not undo.
vec3 glint(int i, sampler2D map, vec4 object, vec3 n, vec3 v)
{
    if (_B[i] == vec3(0.0)) return vec3(0.0);
    vec4 lightClip = _J[i] * object;
    vec3 lv = _E[i].xyz - _E[i].w * vWorld;
    float d = length(lv);
    float visibility = cookie(lightClip, _F[i], A_) * shadow(map, lightClip);
    vec3 colour = visibility / (1.0 + d * d) * _B[i] * transmittance(_H, _I * d);
    return lightResponse(n, v, lv / max(d, 1e-6), colour, kTint, vec3(0.02), 0.15);
}

void main()
{
    // The disc of radius 8 as the unit disc; its edge frayed by the texture's height and cells.
    vec2 q = vLocal / 8.0;
    vec4 cells = texture(s_, 0.5 + 0.5 * q);
    float edge = length(q) + 0.45 * (cells.b - 0.5) + 0.25 * (cells.a - 0.5);
    float alpha = sstep(0.9, 0.6, edge);
    if (alpha <= 0.0) discard;

    // Two layers of slopes drifting across each other make the ripples.
    vec2 g = texture(s_, 0.7 * q + 0.021 * A_ * vec2(1.0, 0.6)).rg
           + texture(s_, 1.3 * q.yx - 0.017 * A_ * vec2(0.5, 1.0)).rg - 1.0;
    vec3 nv = normalize(vNormal);
    vec3 n = normalize(nv + 0.12 * vec3(g.x, 0.0, g.y));
    vec3 v = normalize(_e - vWorld);
    if (_a < 0.5) n = -n;

    vec2 s = vClip.xy / vClip.w * 0.5 + 0.5;
    vec3 reflection = texture(_W, s + 0.04 * g).rgb;
    vec3 f = _a > 0.5 ? fresnelMedia(vec3(1.0), kWater, v, n) : fresnelMedia(kWater, vec3(1.0), v, n);
    vec3 c = mix(kTint * _b, reflection, f);

    vec4 object = inverse(_K) * vec4(vWorld, 1.0);
    c += glint(0, e_[0], object, n, v) + glint(1, e_[1], object, n, v) + glint(2, e_[2], object, n, v)
       + glint(3, e_[3], object, n, v) + glint(4, e_[4], object, n, v);

    float opacity = alpha * mix(0.55, 1.0, f.g);
    fragColour = vec4(c * transmittance(_H, _I * abs(vView.z)), opacity);
}
