// The lighting model shared by every lit program: Fresnel terms, the response of one light,
// wrap diffuse, phase functions and the transmittance of the medium.
float pow5(float x) { float x2 = x * x; return x2 * x2 * x; }
vec3 pow5(vec3 x) { vec3 x2 = x * x; return x2 * x2 * x; }

// Schlick's approximation.
vec3 fresnel(vec3 f0, vec3 v, vec3 h) { return f0 + (1.0 - f0) * pow5(1.0 - clamp(dot(v, h), 0.0, 1.0)); }

// Between media of indices ni (incident side) and nt; 1 on total reflection.
float fresnelMedia(float ni, float nt, vec3 v, vec3 h)
{
    float r = (ni - nt) / (ni + nt);
    float f0 = r * r;
    float c = clamp(dot(v, h), 0.0, 1.0);
    if (ni > nt) {
        float q = ni / nt;
        float s2 = q * q * (1.0 - c * c);
        if (s2 >= 1.0) return 1.0;
        c = sqrt(1.0 - s2);
    }
    return f0 + (1.0 - f0) * pow5(1.0 - c);
}
// Per channel; the red channel decides which side is denser.
vec3 fresnelMedia(vec3 ni, vec3 nt, vec3 v, vec3 h)
{
    vec3 r = (ni - nt) / (ni + nt);
    vec3 f0 = r * r;
    vec3 c = vec3(clamp(dot(v, h), 0.0, 1.0));
    if (ni.r > nt.r) {
        vec3 q = ni / nt;
        vec3 s2 = clamp(q * q * (1.0 - c * c), 0.0, 1.0);
        c = sqrt(1.0 - s2);
    }
    return f0 + (1.0 - f0) * pow5(1.0 - c);
}

// One light: normalised Blinn-Phong specular blended with the albedo by the Fresnel term.
vec3 lightResponse(vec3 n, vec3 v, vec3 l, vec3 lightColour, vec3 albedo, vec3 f0, float r)
{
    vec3 h = normalize(v + l);
    float s = 1.0 + 2048.0 * (1.0 - r) * (1.0 - r);
    float specular = pow(clamp(dot(h, n), 0.0, 1.0), s) * (s + 4.0) / 8.0;
    return clamp(dot(n, l), 0.0, 1.0) * lightColour * mix(albedo, vec3(specular), fresnel(f0, v, h));
}

vec3 wrapDiffuse(vec3 l, vec3 n, float w, vec3 lightColour, vec3 albedo)
{
    float k = (dot(l, n) + w) / ((1.0 + w) * (1.0 + w));
    return clamp(k, 0.0, 1.0) * lightColour * albedo;
}

float phaseHG(float cosTheta, float g)
{
    float d = 1.0 + g * g - 2.0 * g * cosTheta;
    return 0.25 * (1.0 - g * g) / (d * sqrt(d));
}
float phaseRayleigh(float cosTheta) { return 0.375 * (1.0 + cosTheta * cosTheta); }

// colour^d per channel; exactly 1 for d <= 0 (a clear medium costs no pow).
vec3 transmittance(vec3 colour, float d) { return d > 0.0 ? pow(colour, vec3(d)) : vec3(1.0); }
