// Common part of the particle sprite shaders: the outputs of the sprite vertex program, the
// light and fog uniforms, the disc of the sprite with its sphere normal.
#include "lighting.glsl"
#include "shadow.glsl"
in vec3 vWorld;
in vec3 vView;
in vec2 vDisc;
in vec3 vRight;
in vec3 vUp;
in vec3 vForward;
in vec4 vLightClip[5];
in vec2 vDepth;

layout(location = 0) out vec4 fragColour;

uniform float A_;     // time in seconds
uniform vec3 _e;      // camera position
uniform vec3 _H;      // fog colour, the per-unit transmittance of the medium
uniform float _I;     // fog density
uniform vec4 _E[5];   // light positions
uniform vec3 _B[5];   // light colours, zero when off
uniform int _F[5];    // cookie kinds
uniform sampler2D e_[5];
uniform float _s;     // phase anisotropy

// r^2 across the sprite; fragments outside the unit disc are dropped.
float discRadius2()
{
    float r2 = dot(vDisc, vDisc);
    if (r2 > 1.0) discard;
    return r2;
}

// The sprite seen as a sphere facing the camera.
vec3 sphereNormal(float r2)
{
    return normalize(vDisc.x * vRight + vDisc.y * vUp + sqrt(max(1.0 - r2, 0.0)) * vForward);
}

vec3 eyeVector() { return normalize(_e - vWorld); }

vec3 viewAbsorption(vec3 c) { return c * transmittance(_H, _I * abs(vView.z)); }
