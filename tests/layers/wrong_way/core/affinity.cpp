// Wrong twice: an operating-system header, and a C library header that is no part of C++'s.
#include <sched.h>
#include <stdint.h>
#include <cstdint>
