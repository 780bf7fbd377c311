// Wrong: core sees the operating system.
#include <windows.h>
