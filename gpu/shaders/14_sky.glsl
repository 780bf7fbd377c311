#version 330
// Sky gradient between the horizon colour _r and the zenith colour g_ by the height of the
// view direction through the pixel.
#include "common.glsl"
in vec2 _x;
layout(location = 0) out vec4 fragColour;
uniform mat4 _y; // inverse view-projection
uniform vec3 _r; // horizon
uniform vec3 g_; // zenith

vec3 unproject(vec2 ndc, float z)
{
    vec4 h = _y * vec4(ndc, z, 1.0);
    return h.xyz / h.w;
}

void main()
{
    vec2 ndc = _x * 2.0 - 1.0;
    vec3 dir = normalize(unproject(ndc, 1.0) - unproject(ndc, -1.0));
    float h = pow(clamp(0.04 + dir.y, 0.0, 1.0), 0.3);
    fragColour = vec4(mix(_r, g_, sstep(0.0, 0.8, h)), 1.0);
}
