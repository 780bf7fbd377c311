#version 330
// Lit mesh (full vertex layout) for the programs with the fixed cut-out, which read the
// object position.
#include "lit_vertex.glsl"
layout(location = 0) in vec3 D_;
layout(location = 1) in vec3 C_;
layout(location = 2) in vec4 E_;
layout(location = 3) in vec2 F_;
void main() { emitLit(D_, C_, E_, F_); }
