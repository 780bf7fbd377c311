#version 330
// One 16 ms step of the bubbles that the sinking object leaves in the water: while its spawn
// level is above the surface every bubble waits, re-seeded in a box around the hull; once the
// level is below, bubbles above it are released and rise, drawn in towards the hull's keel line
// and wobbling, until they reach the surface. w is the activity, which also sizes the sprite.
#include "noise.glsl"
#include "common.glsl"
in vec2 _x;
layout(location = 0) out vec4 fragColour;
uniform sampler2D s_; // state before the step: position, activity
uniform sampler2D _V; // noise
uniform vec2 a_;      // state texture size
uniform float A_;     // time of the step, seconds
uniform float _w;     // 1 until the first step has run
uniform float _v;     // spawn level: height of the object
uniform vec2 m_;      // unused here: the default step's sway and rise

// Nearest point of the keel line (0, 2)-(0, -2) in the horizontal plane.
vec2 keelPoint(vec2 q) { return vec2(0.0, clamp(q.y, -2.0, 2.0)); }

void main()
{
    vec2 uv = _x;
    vec4 n = noiseTexel(_V, 255.0 * a_ * uv);
    vec3 p = texelFetch(s_, ivec2(gl_FragCoord.xy), 0).xyz;
    if (_v > 0.0 || _w > 0.5) {
        p = mix(vec3(-2.0, 0.0, -3.5), vec3(2.0, -5.0, 3.5), n.xyz);
        // Deeper bubbles stay closer to the hull.
        vec2 k = keelPoint(p.xz);
        p.xz = k + (p.xz - k) * (1.0 + 2.0 / (1.0 - p.y));
    }
    vec2 k = keelPoint(p.xz);
    float d = length(p.xz - k) / (1.0 + 2.0 / (1.0 - p.y));
    float a = (clamp((d - 2.0) / -1.5, 0.0, 1.0) + mix(-0.25, 0.25, n.w))
            * sstep(_v - 2.0, _v + 1.0, p.y) * clamp(-p.y, 0.0, 1.0);
    // A negative activity would sink the bubble and draw it mirrored: such bubbles just wait.
    a = max(a, 0.0);
    if (a > 0.0) {
        float phase = 20.0 * A_ + 6.2831853 * uv.x;
        p.y += 0.003 * a;
        p.xz = mix(p.xz, k, 0.001);
        p.xz += 0.01 * a * vec2(sin(phase), cos(phase));
    }
    fragColour = vec4(p, a);
}
