#version 330
// Final composite: scene plus bloom and streaks, vignette, filmic curve (white point 11.2),
// gamma 2.2, then saturation, lift, gain and gamma. The luma goes to alpha for the
// antialiasing pass.
in vec2 _x;
layout(location = 0) out vec4 fragColour;
uniform sampler2D s_; // scene
uniform sampler2D t_; // bloom
uniform sampler2D u_; // horizontal streak
uniform sampler2D v_; // vertical streak
uniform float _q;     // exposure
uniform float H_;     // vignette strength
uniform float c_;     // saturation
uniform vec3 _d;      // bloom weight
uniform vec3 p_;      // streak weight
uniform vec3 _A;      // lift
uniform vec3 _u;      // gamma
uniform vec3 _t;      // gain
uniform vec2 _f;      // image centre

vec3 filmic(vec3 x)
{
    const float A = 0.15, B = 0.5, C = 0.1, D = 0.2, E = 0.02, F = 0.3;
    return (x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F) - E / F;
}

void main()
{
    vec3 c = texture(s_, _x).rgb + texture(t_, _x).rgb * _d
           + texture(u_, _x).rgb * p_ + texture(v_, _x).rgb * p_;
    vec2 d = _x - _f;
    float k = H_ * H_ * 3.16 * dot(d, d);
    c /= 1.0 + k * k;
    c = filmic(max(c, 0.0) * _q) / filmic(vec3(11.2));
    c = pow(max(c, 0.0), vec3(1.0 / 2.2));
    float y = dot(clamp(c, 0.0, 1.0), vec3(0.2126, 0.7152, 0.0722));
    c = mix(vec3(y), c, c_);
    c = pow(max(_t * (_A * (1.0 - c) + c), 0.0), 1.0 / _u);
    fragColour = vec4(c, dot(c, vec3(0.299, 0.587, 0.114)));
}
