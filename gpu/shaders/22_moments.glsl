#version 330
// Depth moments for variance shadow maps: depth and depth squared plus a slope term.
in vec2 vDepth;
layout(location = 0) out vec4 fragColour;
void main()
{
    float d = vDepth.x / vDepth.y * 0.5 + 0.5;
    float dx = dFdx(d), dy = dFdy(d);
    fragColour = vec4(d, d * d + 0.25 * (dx * dx + dy * dy), 0.0, 1.0);
}
