#version 330
// One 16 ms step of the drifting motes, one texel per particle: the first step scatters them
// through the box, later steps lift them, sway them sideways and wrap them around the box.
#include "noise.glsl"
in vec2 _x;
layout(location = 0) out vec4 fragColour;
uniform sampler2D s_; // state before the step: position, size factor
uniform sampler2D _V; // noise
uniform vec2 a_;      // state texture size
uniform float A_;     // time of the step, seconds
uniform float _w;     // 1 until the first step has run
uniform float _c;     // sway rate
uniform vec2 m_;      // sway amplitude, rise per step
uniform vec3 I_;      // half-size of the box

// Past a face of the box a particle comes back in at the opposite face.
float wrap(float p, float e) { return abs(p) > e ? -sign(p) * e : p; }

void main()
{
    vec2 uv = _x;
    vec3 p;
    if (_w > 0.5) {
        vec3 r = vec3(1.0 - uv.y, noiseTexel(_V, 255.0 * a_ * uv).xy + uv / 64.0);
        p = I_ * (2.0 * r - 1.0);
    } else {
        p = texelFetch(s_, ivec2(gl_FragCoord.xy), 0).xyz;
        float phase = _c * A_ + 6.2831853 * uv.x;
        p.y += m_.y;
        p.x += m_.x * sin(phase);
        p.z += m_.x * cos(phase);
    }
    p.y = wrap(p.y, I_.y);
    p.z = wrap(p.z, I_.z);
    fragColour = vec4(p, 1.0);
}
