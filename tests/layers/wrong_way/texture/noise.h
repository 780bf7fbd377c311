#pragma once
#include "core/math.h"
