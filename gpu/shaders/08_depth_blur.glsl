#version 330
// Depth-aware blur: the nine Gaussian taps along _m, each side tap weakened by its distance
// in linear depth from the centre, so light does not bleed across depth edges.
in vec2 _x;
layout(location = 0) out vec4 fragColour;
uniform sampler2D s_; // image
uniform sampler2D _i; // scene depth
uniform vec2 _m;      // step
uniform float L_;     // near
uniform float K_;     // far
uniform float f_;     // sharpness

float linearDepth(vec2 p)
{
    float z = texture(_i, p).r;
    return 2.0 * L_ / (L_ + mix(K_, L_, z));
}

void main()
{
    const float g[5] = float[5](0.227027, 0.194595, 0.121622, 0.0540541, 0.0162162);
    float centre = linearDepth(_x);
    vec4 sum = g[0] * texture(s_, _x);
    float total = g[0];
    for (int k = 1; k < 5; ++k) {
        for (int side = -1; side <= 1; side += 2) {
            vec2 p = _x + float(side * k) * _m;
            float w = g[k] / (1.0 + f_ * abs(centre - linearDepth(p)));
            sum += w * texture(s_, p);
            total += w;
        }
    }
    fragColour = sum / total;
}
