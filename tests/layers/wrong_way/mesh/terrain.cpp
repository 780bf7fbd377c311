// Right: the noise header; wrong: a recipe.
#include "texture/noise.h"
#include "texture/recipes.h"
