#version 330
// Loading bar: a thin grey line, bright left of the progress _T, fading out towards the end.
uniform float _T;
in vec2 _x;
layout(location = 0) out vec4 _O;
// smoothstep that also runs downhill (edge0 > edge1), as the bar's edges need.
float ss(float a, float b, float x)
{
    float t = clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
void main()
{
    float a = ss(0.667, 0.666, abs(2.0 * _x.x - 1.0));
    float b = ss(0.006, 0.005, abs(2.0 * _x.y - 0.9));
    float p = clamp((_x.x - 1.0 / 6.0) / (2.0 / 3.0), 0.0, 1.0);
    float f = ss(_T, _T - 0.005, p);
    float i = max(min(0.7 * a * b, f), 0.1 * a * b) * ss(1.0, 0.8, _T);
    _O = vec4(i);
}
