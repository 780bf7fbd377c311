// What every compiler error must be, whatever the source: one line of the source (or the line
// after the last, for what is missing at the end) and a cause.
#pragma once
#include <cstdlib>
#include <string>

#include "tools/synth/asset_text.h"

inline void checkAssetError(const std::string& text, const AssetError& error) {
    int lines = 1;
    for (char c : text) lines += c == '\n';
    if (error.cause.empty() || error.line < 1 || error.line > lines) std::abort();
}
