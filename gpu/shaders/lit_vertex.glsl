// Common outputs of the lit vertex shaders: world, view and object position, world normal and
// tangent, texture coordinate, the five light-clip positions and the clip depth for the shadow
// pass. Light and eye vectors are affine in the world position, so the fragment stage derives
// them from the interpolated world position.
uniform mat4 _K;    // model
uniform mat4 _U;    // projection
uniform mat4 _L;    // view x model
uniform vec4 _g;    // clip plane in view space
uniform mat4 _J[5]; // light view-projection x model

out vec3 vWorld;
out vec3 vView;
out vec3 vNormal;
out vec3 vTangent;
out vec2 vUv;
out vec4 vObject;
out vec4 vLightClip[5];
out vec2 vDepth;

void emitLit(vec3 p, vec3 n, vec4 t, vec2 uv)
{
    vec4 object = vec4(p, 1.0);
    vec4 view = _L * object;
    vWorld = (_K * object).xyz;
    vView = view.xyz;
    vNormal = mat3(_K) * n;
    vTangent = mat3(_K) * (t.xyz * t.w);
    vUv = uv;
    vObject = object;
    for (int i = 0; i < 5; ++i) vLightClip[i] = _J[i] * object;
    gl_Position = _U * view;
    gl_ClipDistance[0] = dot(view.xyz, _g.xyz) - _g.w;
    vDepth = gl_Position.zw;
}
