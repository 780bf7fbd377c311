#version 330
// Textured, normal- and parallax-mapped surface with the fixed cut-out; plain ambient.
#include "cutout.glsl"
#include "lit_fragment.glsl"
void main()
{
    if (cutAway(vObject.xyz)) discard;
    vec3 v = eyeVector();
    Surface s = texturedSurface(true, v);
    vec3 c = s.albedo.rgb * _b + shadeLights(s.n, v, s.albedo.rgb, s.f0, s.roughness);
    fragColour = vec4(viewAbsorption(c), s.albedo.a);
}
