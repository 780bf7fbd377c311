#version 330
// Lit mesh, compact vertex layout: position, normal, texture coordinate (no tangent).
#include "lit_vertex.glsl"
layout(location = 0) in vec3 D_;
layout(location = 1) in vec3 C_;
layout(location = 2) in vec2 F_;
void main() { emitLit(D_, C_, vec4(0.0), F_); }
