#version 330
// Screen quad: places the 0..1 quad with _U and passes its texture coordinate on as _x.
layout(location = 0) in vec2 D_;
layout(location = 1) in vec2 F_;
uniform mat4 _U;
out vec2 _x;
void main()
{
    _x = F_;
    gl_Position = _U * vec4(D_, 0.0, 1.0);
}
