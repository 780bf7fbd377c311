/*
 * Turns the shared leading command-line arguments into a built show; lookArguments must succeed
 * before its result goes to buildLookShow.
 */
#include "tools/headless/look_show.h"

#include <cstdio>
#include <cstdlib>

#include "gpu/program.h"
#include "tools/headless/headless_show.h"

bool lookArguments(int argc, char** argv, int32_t minimumOwn, const char* ownUsage,
                   LookArguments* arguments) {
    // argv[0] is counted too, so a minimumOwn of 1 needs an argc of at least 6.
    if (argc < LookArguments::kFirstOwn + minimumOwn) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT QUALITY OUT_PREFIX %s\n", argv[0], ownUsage);
        return false;
    }
    arguments->width = std::atoi(argv[1]);
    arguments->height = std::atoi(argv[2]);
    arguments->quality = std::atoi(argv[3]);
    arguments->outPrefix = argv[4];
    return true;
}

LookShow buildLookShow(const LookArguments& arguments) {
    LookShow look;
    look.window = openHeadlessWindow(arguments.width, arguments.height);
    look.device = createHeadlessDevice();
    // Comes before buildShow so that the checks are already on while the content is built.
    setShaderChecks(true);
    const DisplayConfig config =
        windowedConfig(arguments.width, arguments.height, arguments.quality);
    look.show = buildShow(look.device, config);
    return look;
}
