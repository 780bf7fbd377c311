#version 330
// Depth moments of the surfaces with the fixed cut-out (shadow pass of program 14).
#include "cutout.glsl"
in vec4 vObject;
in vec2 vDepth;
layout(location = 0) out vec4 fragColour;
void main()
{
    float d = vDepth.x / vDepth.y * 0.5 + 0.5;
    float dx = dFdx(d), dy = dFdy(d);
    if (cutAway(vObject.xyz)) discard;
    fragColour = vec4(d, d * d + 0.25 * (dx * dx + dy * dy), 0.0, 1.0);
}
