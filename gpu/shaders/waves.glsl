// The wave surface the water programs share (the first scene's water, the open sea): the
// slope of 16 octaves of crested waves and the reflection and refraction images read through
// it. The program declares A_ (time), L_ and K_ (near and far plane) and _V (noise) first.
const vec3 kWater = vec3(1.325, 1.33, 1.335);

float crest(float x) { return mix(0.5 + 0.5 * cos(x), 1.0 - abs(sin(0.5 * x)), 0.5); }

// Fades a pattern out where a pixel covers more than half its wavelength, so distant water
// does not alias into moire.
float resolved(float footprint, float frequency)
{
    return sstep(0.5, 0.25, footprint * frequency / 6.2831853);
}

// Slope of 16 octaves of crested waves in random directions; footprint is the pixel's size.
vec2 octaves(vec2 p, float footprint)
{
    vec2 g = vec2(0.0);
    float amplitude = 1.0;
    float frequency = 1.2;
    for (int i = 0; i < 16; ++i) {
        float angle = 6.2831853 * noise(_V, float(i + 8) / 255.0);
        vec2 dir = vec2(cos(angle), sin(angle));
        float x = frequency * dot(dir, p) + sqrt(9.801 * frequency) * A_;
        // Central differences at +-0.01 in the plane: +-0.01 x frequency along the wave.
        vec2 h = 0.01 * frequency * dir;
        g += amplitude * resolved(footprint, frequency)
           * vec2(crest(x + h.x) - crest(x - h.x), crest(x + h.y) - crest(x - h.y));
        amplitude *= 0.9;
        frequency *= 1.2;
    }
    return g;
}

// Eye distance of a stored depth.
float eyeDepth(float z) { return 2.0 * L_ * K_ / (K_ + L_ - (2.0 * z - 1.0) * (K_ - L_)); }

// Colour of an image shifted by the normal where what it shows lies behind the water.
vec3 shifted(sampler2D colour, sampler2D depth, vec2 s, vec2 offset, float waterDepth)
{
    float behind = eyeDepth(texture(depth, s + offset).r) - waterDepth;
    return texture(colour, s + offset * sstep(0.0, 0.01, behind / K_)).rgb;
}
