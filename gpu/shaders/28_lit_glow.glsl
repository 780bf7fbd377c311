#version 330
// Textured, normal- and parallax-mapped lit surface whose bright parts start to glow from
// 10 s of scene time, rising from below, until 40 s.
#include "noise.glsl"
#include "lit_fragment.glsl"
uniform sampler2D _V;
void main()
{
    vec3 v = eyeVector();
    Surface s = texturedSurface(true, v);
    vec3 c = mix(s.albedo.rgb * _b, _b, fresnel(s.f0, v, s.n))
           + shadeLights(s.n, v, s.albedo.rgb, s.f0, s.roughness);
    c = viewAbsorption(c);

    float t = A_;
    vec3 P = vWorld;
    vec3 Q = vObject.xyz;
    float a = clamp((t - 10.0) / 12.0, 0.0, 1.0);
    float f = 1.1 * a - 0.1 * noise(_V, P.xz / 25.6);
    // The front rises through world height: at most 35.2 units, so it climbs the block interior's
    // posts and trident but never reaches the city's block, which stands 61.5 units up.
    float G = sstep(1.0, 0.0, P.y - 32.0 * f) * a * a * sstep(40.0, 39.0, t);
    if (texture(h_, s.uv).r > max(0.3, mix(1.0, 0.3, G))) {
        float r = length(vec3(36.5, 10.0, 71.0) - Q);
        float e = abs(fract(r - t) * 2.0 - 1.0);
        e = mix(e * e, sstep(3.5, 18.0, Q.y), 0.8);
        float w = valueNoise(_V, 50.0 * P - vec3(0.0, 2.0 * t, 0.0)) * 2.0 - 1.0;
        float x = G * mix(abs(fract(w + 1.5 * t) * 2.0 - 1.0), e, 0.6);
        c += vec3(1.0, 0.028, 0.002) * (exp(3.0 * x) - 1.0);
    }
    fragColour = vec4(c, s.albedo.a);
}
