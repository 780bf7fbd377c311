#version 330
// Motes: small discs that scatter the five lights towards the eye (Henyey-Greenstein phase),
// each light shaped by its cookie, shadowed and absorbed on its way.
#include "particle_fragment.glsl"
uniform vec3 _j;  // colour
uniform float _P; // opacity

vec3 scatterLight(int i, sampler2D map, vec3 v)
{
    if (_B[i] == vec3(0.0)) return vec3(0.0);
    vec3 lv = _E[i].xyz - _E[i].w * vWorld;
    float d = length(lv);
    float visibility = cookie(vLightClip[i], _F[i], A_) * shadow(map, vLightClip[i]);
    vec3 l = lv / max(d, 1e-6);
    // Light travels along -l and leaves towards the eye along v.
    return visibility / (1.0 + d * d) * _B[i] * transmittance(_H, _I * d) * phaseHG(dot(-l, v), _s);
}

void main()
{
    float r2 = discRadius2();
    float r = sqrt(r2);
    vec3 v = eyeVector();
    vec3 c = scatterLight(0, e_[0], v) + scatterLight(1, e_[1], v) + scatterLight(2, e_[2], v)
           + scatterLight(3, e_[3], v) + scatterLight(4, e_[4], v);
    float k = 1.0 - r2;
    fragColour = vec4(viewAbsorption(c * _j), _P * mix(1.0, k * k * k, r));
}
