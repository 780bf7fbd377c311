#version 330
// Bubbles: air spheres in water lit by light 0 from above the surface. The light is absorbed
// only on its way down through the water (the bubble's depth), more strongly than the view;
// the sphere reflects it on its upper side and scatters it tinted by the water, weighted by the
// Fresnel term of water against air, which also makes the rim opaque.
#include "particle_fragment.glsl"
in float vCoverage;

// Light 0 seen from the depth of the bubble: the light hangs 67 units from the water it lights.
vec3 bubbleLight()
{
    if (_B[0] == vec3(0.0)) return vec3(0.0);
    float visibility = cookie(vLightClip[0], _F[0], A_) * shadow(e_[0], vLightClip[0]);
    return visibility / (1.0 + 67.0 * 67.0) * _B[0] * transmittance(_H, 12.0 * _I * abs(vWorld.y));
}

void main()
{
    float r2 = discRadius2();
    vec3 n = sphereNormal(r2);
    vec3 v = eyeVector();
    vec3 lit = bubbleLight();
    vec3 l = normalize(_E[0].xyz - _E[0].w * vWorld);
    vec3 scattered = lit * phaseHG(dot(-l, v), _s);
    vec3 f = fresnelMedia(vec3(1.325, 1.33, 1.335), vec3(1.0), v, n);
    vec3 c = mix(scattered * _H, lit * sstep(-0.25, 0.0, n.y), f);
    // An enlarged sprite fades to nothing at its rim (2(1 - r^2) averages 1 over the disc), so a
    // bubble smaller than a pixel lands as a soft dot whatever its position between pixels.
    float footprint = vCoverage * mix(2.0 * (1.0 - r2), 1.0, vCoverage);
    fragColour = vec4(viewAbsorption(c), mix(f.r, 1.0 - r2, 0.4) * footprint);
}
