#version 330
// Flat-colour lit surface with an emissive colour added to the ambient.
#include "lit_fragment.glsl"
uniform vec3 _j; // albedo
uniform vec3 j_; // specular colour
uniform float b_; // roughness
uniform vec3 _n; // emissive
void main()
{
    vec3 v = eyeVector();
    vec3 n = normalize(vNormal);
    vec3 c = mix(_j * _b, _b, fresnel(j_, v, n)) + _n + shadeLights(n, v, _j, j_, b_);
    fragColour = vec4(viewAbsorption(c), 1.0);
}
