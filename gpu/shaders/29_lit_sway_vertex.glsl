#version 330
// Lit mesh bent by the current: value noise over world position and time, growing with the
// height of the vertex, pushed along a fixed world direction.
#include "noise.glsl"
#include "lit_vertex.glsl"
layout(location = 0) in vec3 D_;
layout(location = 1) in vec3 C_;
layout(location = 2) in vec4 E_;
layout(location = 3) in vec2 F_;
uniform float A_;
uniform sampler2D _V;
void main()
{
    vec3 world = (_K * vec4(D_, 1.0)).xyz;
    float n = valueNoise(_V, 0.25 * A_ + 0.05 * world);
    float y = D_.y;
    float a = mix(n, sin(5.0 * A_ - y) + 1.0, 0.03) * y * (1.0 - exp(-0.1 * y));
    vec3 push = transpose(mat3(_K)) * vec3(0.4, 0.0, 1.0);
    emitLit(D_ + a * push, C_, E_, F_);
}
