// Fixture for check_own_math: three calls of the C library and the right ones beside them.
#include <cmath>
float wave(float x) { return std::sin(x) + sine(x); }  // std::cos(x) in a comment is fine
float curve(float x) { return powf(x, 2.2f) * power(x, 2.2f); }
