#version 330
// Instanced particle sprites: instance i reads its state texel (i mod width, i div width) and
// becomes a quad facing the camera, sized by the state's w (size factor or activity) and a
// per-particle factor between 0.5 and 1.5. Sprites smaller on screen than "_k" pixels are drawn
// at that size and pass the part they really cover on as vCoverage.
layout(location = 0) in vec2 D_;
layout(location = 1) in vec2 F_;
uniform sampler2D s_; // particle state
uniform ivec2 _h;     // state texture width and rows
uniform float _R;     // base size
uniform float _k;     // smallest on-screen diameter in pixels (0: none)
uniform vec2 a_;      // target size in pixels
uniform mat4 _K;      // model: translation to the particle volume
uniform mat4 G_;      // view
uniform mat4 _U;      // projection
uniform mat4 _L;      // view x model
uniform vec4 _g;      // clip plane in view space
uniform mat4 _J[5];   // light view-projection x model

out vec3 vWorld;
out vec3 vView;
out vec2 vDisc;       // -1..1 across the sprite
out vec3 vRight;      // camera axes in world space: the sprite's tangent frame
out vec3 vUp;
out vec3 vForward;    // towards the camera
out vec4 vLightClip[5];
out vec2 vDepth;      // clip depth of the sprite's centre and its half size in view units
out float vCoverage;  // area of the particle over the area drawn (1 unless enlarged)

void main()
{
    int i = gl_InstanceID;
    vec4 state = texelFetch(s_, ivec2(i % _h.x, i / _h.x), 0);
    // A normalised index: 10000 i alone is a whole number and would give every sprite one size.
    float k = fract(10000.0 * float(i) / float(_h.x * _h.y));
    float size = state.w * _R * mix(0.5, 1.5, k);
    vec4 centre = _L * vec4(state.xyz, 1.0);
    float pixels = size * _U[1][1] * 0.5 * a_.y / max(-centre.z, 1e-4);
    float s = max(size, size * _k / max(pixels, 1e-6));
    vCoverage = s > 0.0 ? (size / s) * (size / s) : 0.0;
    vec2 offset = (D_ - 0.5) * s;

    vRight = vec3(G_[0][0], G_[1][0], G_[2][0]);
    vUp = vec3(G_[0][1], G_[1][1], G_[2][1]);
    vForward = vec3(G_[0][2], G_[1][2], G_[2][2]);
    vec3 object = state.xyz + offset.x * vRight + offset.y * vUp;
    vec4 view = centre + vec4(offset, 0.0, 0.0);
    vWorld = (_K * vec4(object, 1.0)).xyz;
    vView = view.xyz;
    vDisc = 2.0 * D_ - 1.0;
    for (int j = 0; j < 5; ++j) vLightClip[j] = _J[j] * vec4(object, 1.0);
    gl_Position = _U * view;
    gl_ClipDistance[0] = dot(view.xyz, _g.xyz) - _g.w;
    vDepth = vec2(gl_Position.z / gl_Position.w, 0.5 * s);
}
