#include "render/scene_table.h"

#include <iterator>
#include <new>

#include "core/memory.h"
#include "render/scenes/arcade.h"
#include "render/scenes/block.h"
#include "render/scenes/city.h"
#include "render/scenes/columns.h"
#include "render/scenes/descent.h"
#include "render/scenes/rising_city.h"
#include "render/scenes/surface.h"

namespace {

template <typename T>
Scene* constructAs() {
    return new (heapAllocate(sizeof(T))) T();
}

template <typename T, auto initialiser>
void initialiseAs(Scene& scene) {
    initialiser(static_cast<T&>(scene));
}

// Scenes are constructed in one order and initialised in another; both are the show's own.
constexpr SceneTableRow kSceneTable[] = {
    {1, "surface", 0, 0, constructAs<SurfaceScene>, initialiseAs<SurfaceScene, initSurfaceScene>},
    {2, "descent", 2, 3, constructAs<DescentScene>, initialiseAs<DescentScene, initDescentScene>},
    {3, "arcade", 6, 6, constructAs<ArcadeScene>, initialiseAs<ArcadeScene, initArcadeScene>},
    {4, "columns", 5, 5, constructAs<ColumnsScene>, initialiseAs<ColumnsScene, initColumnsScene>},
    {5, "city", 1, 2, constructAs<CityScene>, initialiseAs<CityScene, initCityScene>},
    {6, "block", 4, 4, constructAs<BlockScene>, initialiseAs<BlockScene, initBlockScene>},
    {7, "rising city", 3, 1, constructAs<RisingCityScene>,
     initialiseAs<RisingCityScene, initRisingCityScene>},
};
// A row added without the count (or the count without a row) stops the build here.
static_assert(std::size(kSceneTable) == kSceneCount);

}  // namespace

const SceneTableRow& sceneTableRow(int32_t number) { return kSceneTable[number - 1]; }

const SceneTableRow& sceneConstructedAt(int32_t rank) {
    for (const SceneTableRow& row : kSceneTable)
        if (row.constructionRank == rank) return row;
    return kSceneTable[0];  // ranks are 0..6, each once (checked by the tests)
}

const SceneTableRow& sceneInitialisedAt(int32_t rank) {
    for (const SceneTableRow& row : kSceneTable)
        if (row.initialisationRank == rank) return row;
    return kSceneTable[0];
}

Scene& shareSceneResources(Scene& scene, const SceneResources& resources) {
    static_cast<SceneResources&>(scene) = resources;
    scene.lights.shadowMaps = resources.shadowMaps->moments;
    return scene;
}
