// Fixture for check_own_math.
inline float angle(float y, float x) { return atan2(y, x) - arctan2(y, x) + my::atan2(y, x); }
