#version 330
// Textured, normal- and parallax-mapped lit surface with an emissive texture _p whose alpha
// is its weight, tinted by _o.
#include "lit_fragment.glsl"
uniform sampler2D _p; // emissive colour, weight in alpha
uniform vec3 _o;      // emissive tint
void main()
{
    vec3 v = eyeVector();
    Surface s = texturedSurface(true, v);
    vec4 emissive = texture(_p, s.uv);
    // The weight divides the colour; a texel of weight 0 emits nothing instead of 0/0.
    vec3 glow = emissive.a > 0.0 ? _o * emissive.rgb / emissive.a : vec3(0.0);
    vec3 c = mix(s.albedo.rgb * _b, _b, fresnel(s.f0, v, s.n)) + glow + s.albedo.rgb * _b
           + shadeLights(s.n, v, s.albedo.rgb, s.f0, s.roughness);
    fragColour = vec4(viewAbsorption(c), s.albedo.a);
}
