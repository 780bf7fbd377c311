// noctil-render's option parser on any command line (arguments separated by zero bytes): it
// accepts, asks for help or the version, or says what is wrong; accepted options stay within
// the ranges the modes rely on.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/render/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args = {"noctil-render"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += char(data[i]);
        }
    }
    if (!current.empty()) args.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    RenderOptions o;
    std::string error;
    const ParseResult r = parseRenderOptions(int(args.size()), argv.data(), &o, &error);
    if (r == ParseResult::Error && error.empty()) std::abort();
    if (r != ParseResult::Ok) return 0;
    if (o.width < 1 || o.height < 1 || o.windowWidth < 1 || o.windowHeight < 1) std::abort();
    if (o.quality < 0 || o.quality > 2) std::abort();
    const std::vector<int32_t> times = frameTimes(o);
    for (size_t i = 0; i < times.size() && i < 4; ++i) {
        if (times[i] < 0 || times[i] > 235000) std::abort();
        (void)expandPattern(o.out, times[i], int(i));
    }
    return 0;
}
