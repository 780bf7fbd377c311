#version 330
// Textured, normal- and parallax-mapped lit surface.
#include "lit_fragment.glsl"
void main()
{
    vec3 v = eyeVector();
    Surface s = texturedSurface(true, v);
    vec3 c = mix(s.albedo.rgb * _b, _b, fresnel(s.f0, v, s.n))
           + shadeLights(s.n, v, s.albedo.rgb, s.f0, s.roughness);
    fragColour = vec4(viewAbsorption(c), s.albedo.a);
}
