#version 330
// Light streaks: one pass of a two-sided directional streak. Level k reaches 4^k texels per
// tap; the tint q fades each tap per channel. A negative level marks the last pass, whose
// first output is the average of both sides.
in vec2 _x;
layout(location = 0) out vec4 forwardOut;
layout(location = 1) out vec4 backwardOut;
uniform sampler2D s_; // first input (forward side)
uniform sampler2D t_; // second input (backward side)
uniform vec2 _m;      // one texel along the streak
uniform vec3 q_;      // tint
uniform int _S;       // level
// A tap past the image's edge reads the picture mirrored at that edge: the border would darken
// the outer pixels, and repeating the edge texel would carry a bright edge across the frame
// (the longest taps reach three widths past it).
vec2 mirrored(vec2 uv)
{
    return 1.0 - abs(1.0 - mod(uv, 2.0));
}
void main()
{
    int k = abs(_S);
    float c = pow(4.0, float(k));
    vec3 forward = vec3(0.0), backward = vec3(0.0), total = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        vec3 w = pow(q_, vec3(0.25 * c * float(i)));
        forward += w * texture(s_, mirrored(_x + c * float(i) * _m)).rgb;
        backward += w * texture(t_, mirrored(_x - c * float(i) * _m)).rgb;
        total += w;
    }
    forward /= total;
    backward /= total;
    forwardOut = vec4(_S < 0 ? 0.5 * (forward + backward) : forward, 1.0);
    backwardOut = vec4(backward, 1.0);
}
