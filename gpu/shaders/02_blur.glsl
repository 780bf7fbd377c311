#version 330
// Separable Gaussian blur of s_: nine taps along the step _m (texture-coordinate units).
uniform sampler2D s_;
uniform vec2 _m;
in vec2 _x;
layout(location = 0) out vec4 _O;
void main()
{
    const float w[5] = float[5](0.227027, 0.194595, 0.121622, 0.0540541, 0.0162162);
    vec4 c = texture(s_, _x) * w[0];
    for (int k = 1; k < 5; ++k) {
        c += texture(s_, _x + float(k) * _m) * w[k];
        c += texture(s_, _x - float(k) * _m) * w[k];
    }
    _O = c;
}
