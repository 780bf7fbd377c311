// Light shapes (cookies) and shadow-map lookups, from the light-clip position of a point.
#include "common.glsl"

// A moving web of light between 0.2 and 1.5.
float caustic(vec2 e, float t)
{
    float a = 1.5 * t;
    vec2 u = e + vec2(cos(a - e.x) + sin(a + e.y), sin(a - e.y) + cos(a + e.x));
    vec2 w = vec2(sin(u.x + a), cos(u.y + a));
    // 1 / length(1 / w), written so that a zero component gives 0 instead of 1 / inf.
    float k = abs(w.x * w.y) / max(length(w), 1e-20);
    return mix(1.5, 0.2, smoothstep(0.0, 1.0, k));
}

// kind 0: soft-edged disc; 2: caustic; anything else: flashlight with a hot rim and a halo.
float cookie(vec4 lightClip, int kind, float t)
{
    vec2 q = lightClip.xy / lightClip.w;
    float r2 = dot(q, q);
    float front = clamp(lightClip.z, 0.0, 1.0);
    if (kind == 0) return front * sstep(1.0, 0.8, r2);
    if (kind == 2) return front * caustic(20.0 * q, t);
    float e = pow(clamp(r2, 0.0, 0.25) / 0.25, 8.0);
    float bright = mix(1.0, 4.0, e);
    float dim = mix(0.01, 0.25, sstep(1.0, 0.5, r2));
    return front * mix(dim, bright, sstep(0.3, 0.2, r2));
}

// Shadow-map coordinate; false when the point is outside the light's frustum. The guarded
// divide and the clamp change nothing for a point inside; they keep the coordinates that lanes
// outside the frustum still sample finite, which software rasterisers need to stay fast.
bool shadowCoord(vec4 lightClip, out vec3 p)
{
    bool front = lightClip.w > 0.0;
    p = lightClip.xyz / (front ? lightClip.w : 1.0) * 0.5 + 0.5;
    bool inside = front && p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0;
    p.xy = clamp(p.xy, 0.0, 1.0);
    return inside;
}

// Variance shadow map with light-bleeding reduction; 1 outside the map. Every pixel samples
// (the coordinates are clamped), so the lookup stays out of divergent branches.
float shadow(sampler2D map, vec4 lightClip)
{
    vec3 p;
    bool inside = shadowCoord(lightClip, p);
    vec2 m = texture(map, p.xy).xy;
    if (!inside) return 1.0;
    float lit = p.z <= m.x ? 1.0 : 0.0;
    float variance = max(m.y - m.x * m.x, 0.000001);
    float d = p.z - m.x;
    float pmax = lstep(0.3, 1.0, variance / (variance + d * d));
    return max(lit, pmax);
}

// Plain depth test against the first moment; 1 outside the map. Level 0 explicitly: the
// volumetric march calls it inside a loop whose length differs from pixel to pixel.
float hardShadow(sampler2D map, vec4 lightClip, float bias)
{
    vec3 p;
    bool inside = shadowCoord(lightClip, p);
    float m = textureLod(map, p.xy, 0.0).x;
    if (!inside) return 1.0;
    return m >= p.z - bias ? 1.0 : 0.0;
}
