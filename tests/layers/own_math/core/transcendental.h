// Fixture for check_own_math: the implementation itself is not checked.
inline double reference(double x) { return std::sin(x); }
