// Noise lookups: integer texel fetches of the noise texture (at least 256 x 256 texels with
// independent values in every channel), coordinates taken modulo 256. The texture is passed
// in, usually the sampler _V.
vec4 noiseTexel(sampler2D t, vec2 c) { return texelFetch(t, ivec2(c) & 255, 0); }
float noise(sampler2D t, float x) { return noiseTexel(t, vec2(255.0 * x)).r; }
float noise(sampler2D t, vec2 p) { return noiseTexel(t, 255.0 * p).r; }
float noise(sampler2D t, vec3 p)
{
    float a = noiseTexel(t, 255.0 * p.yz).r;
    return noiseTexel(t, 255.0 * vec2(p.x, a)).r;
}
// Two chained lookups (the second keyed by the first).
vec2 noisePair(sampler2D t, float x)
{
    float a = noise(t, x);
    return vec2(a, noise(t, a));
}
// Trilinear value noise over the integer lattice with smoothstep weights.
float valueNoise(sampler2D t, vec3 p)
{
    vec3 i = floor(p);
    vec3 f = smoothstep(i, i + 1.0, p);
    float n000 = noise(t, i);
    float n100 = noise(t, i + vec3(1.0, 0.0, 0.0));
    float n010 = noise(t, i + vec3(0.0, 1.0, 0.0));
    float n110 = noise(t, i + vec3(1.0, 1.0, 0.0));
    float n001 = noise(t, i + vec3(0.0, 0.0, 1.0));
    float n101 = noise(t, i + vec3(1.0, 0.0, 1.0));
    float n011 = noise(t, i + vec3(0.0, 1.0, 1.0));
    float n111 = noise(t, i + vec3(1.0, 1.0, 1.0));
    return mix(mix(mix(n000, n100, f.x), mix(n010, n110, f.x), f.y),
               mix(mix(n001, n101, f.x), mix(n011, n111, f.x), f.y), f.z);
}
// Three-lookup hash of a position and a seed.
float noise(sampler2D t, vec2 p, float s)
{
    float a = noise(t, s);
    float b = noiseTexel(t, 255.0 * p).g;
    return noiseTexel(t, 255.0 * vec2(a, b)).a;
}
