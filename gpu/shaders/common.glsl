// Scalar helpers of the shaders. The show's curves use smoothsteps with reversed edges
// (smoothstep(1, 0.8, x) falls from 1 to 0), which GLSL leaves undefined; sstep is defined
// for both directions. lstep is the clamped linear ramp.
float lstep(float a, float b, float x) { return clamp((x - a) / (b - a), 0.0, 1.0); }
float sstep(float a, float b, float x) { float t = lstep(a, b, x); return t * t * (3.0 - 2.0 * t); }
