// Frames of scene 4, the columns (shots 8 to 11 and 24), through the frame driver.
#include <gtest/gtest.h>

#include "render/particles.h"
#include "render/scenes/columns.h"
#include "surface_fixture.h"

namespace {

TEST(ColumnsFrames, BothVisitsAreLitAndTheSecondMatchesItsReference) {
    const struct {
        int32_t t;
        const char* what;
    } frames[] = {{82000, "shot 8: the group over the terrain"},
                  {87500, "shot 9: into the shard clusters"},
                  {89000, "shot 10: the lamps on the columns"},
                  {93000, "shot 11: among the shard clusters"},
                  {166000, "shot 24: the spot from above, columns falling"}};
    ColumnsScene* scene = showScene<ColumnsScene>(4);
    for (const auto& f : frames) {
        const bool second = f.t >= 163000;
        // The reference starts the motes afresh, so it does not depend on what ran before.
        if (second) resetParticles(scene->particles);
        const Frame frame = renderShowFrame(f.t, false);
        expectLitFrame(frame, f.what);
        // Lamps light the first visit, the spot the second.
        EXPECT_EQ(lightIsOn(scene->lights.lights[0]), second) << f.what;
        EXPECT_EQ(lightIsOn(scene->lights.lights[2]), !second) << f.what;
        if (second) expectMatchesReference(frame, "columns_166000");
    }
    // Blocks, terrain, the placed columns, 50 shard clusters, the slab and the group's three
    // parts.
    ColumnLayout layout;
    layOutColumns(layout, 0);
    EXPECT_EQ(builtShow().show->drawQueue->count, 5 + 1 + layout.count + 50 + 1 + 3);
}

}  // namespace
