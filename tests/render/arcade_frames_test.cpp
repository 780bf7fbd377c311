// Frames of scene 3, the arcade (shots 4 to 7), through the frame driver.
#include <gtest/gtest.h>

#include <string>

#include "render/particles.h"
#include "render/scenes/arcade.h"
#include "surface_fixture.h"

namespace {

// One show build per test process: every shot of the scene in one test.
TEST(ArcadeFrames, EveryShotIsLitAndTheLastMatchesItsReference) {
    const struct {
        int32_t t;
        const char* what;
    } frames[] = {{62000, "shot 4: the group's lamps coming down the path"},
                  {70000, "shot 5: the camera sinking beside the arcade"},
                  {77000, "shot 6: the late mote cloud"},
                  {79500, "shot 7: the arcade's piers"}};
    ArcadeScene* scene = showScene<ArcadeScene>(3);
    for (const auto& f : frames) {
        // The motes carry on from the frame before; the reference starts them afresh, so it
        // does not depend on what ran before.
        const bool reference = f.t == 79500;
        if (reference) resetParticles(scene->particles);
        const Frame frame = renderShowFrame(f.t, false);
        expectLitFrame(frame, f.what);
        if (reference) expectMatchesReference(frame, "arcade_79500");
    }
    // The lamps follow the group.
    EXPECT_NEAR(scene->lights.lights[2].placement.translation.y,
                scene->groupPlacement.translation.y - 1.48f, 1e-3f);
}

}  // namespace
