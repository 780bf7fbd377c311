#include "common.glsl"
// The fixed cut-out of programs 14 and 15, in object coordinates.
bool cutAway(vec3 q)
{
    float z = q.z / 25.0;
    return q.y / 9.0 > mix(0.3, 0.6 + 0.15 * z * z, sstep(0.2, 0.1, z));
}
