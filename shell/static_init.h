// Static construction: a table of functions run in table order before the main sequence.
#pragma once

using StaticConstructor = void (*)();

// Calls each entry in order; null entries are skipped.
void runStaticConstructors(const StaticConstructor* table, int count);

// The show's table (static_table.cpp). A subsystem adds its global set-up as one line there.
extern const StaticConstructor kStaticConstructors[];
extern const int kStaticConstructorCount;
