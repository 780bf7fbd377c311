#version 330
// Plain copy of s_.
uniform sampler2D s_;
in vec2 _x;
layout(location = 0) out vec4 _O;
void main()
{
    _O = texture(s_, _x);
}
