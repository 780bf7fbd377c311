// One case per scene: a scene's issue replaces its stand-in here with its class and initialiser.
#include "render/scene_slots.h"

#include <new>

#include "core/memory.h"
#include "render/scenes/arcade.h"
#include "render/scenes/block.h"
#include "render/scenes/city.h"
#include "render/scenes/columns.h"
#include "render/scenes/descent.h"
#include "render/scenes/rising_city.h"
#include "render/scenes/surface.h"
#include "render/stand_in.h"

// T() value-initialises: for a class without a constructor of its own, a member with no default
// initialiser starts at zero instead of an indeterminate value.
template <typename T>
static T* newScene() {
    return new (heapAllocate(sizeof(T))) T();
}

// The concrete type is lost in the returned base pointer; the scene number is the only record of
// it here, so the caller must keep the number for initScene.
Scene* constructScene(int32_t sceneNumber, GpuDevice* device) {
    switch (sceneNumber) {
        case 1:
            return newScene<SurfaceScene>();
        case 2:
            return newScene<DescentScene>();
        case 3:
            return newScene<ArcadeScene>();
        case 4:
            return newScene<ColumnsScene>();
        case 5:
            return newScene<CityScene>();
        case 6:
            return newScene<BlockScene>();
        case 7:
            return newScene<RisingCityScene>();
        default: {
            StandInScene* scene = newScene<StandInScene>();
            scene->device = device;
            return scene;
        }
    }
}

// static_cast does no check at run time, so scene must come from constructScene with the same
// number; another number would write through the wrong class, which is undefined behaviour.
void initScene(int32_t sceneNumber, Scene* scene, const SceneInit& init) {
    switch (sceneNumber) {
        case 1:
            initSurfaceScene(*static_cast<SurfaceScene*>(scene), init);
            break;
        case 2:
            initDescentScene(*static_cast<DescentScene*>(scene), init);
            break;
        case 3:
            initArcadeScene(*static_cast<ArcadeScene*>(scene), init);
            break;
        case 4:
            initColumnsScene(*static_cast<ColumnsScene*>(scene), init);
            break;
        case 5:
            initCityScene(*static_cast<CityScene*>(scene), init);
            break;
        case 6:
            initBlockScene(*static_cast<BlockScene*>(scene), init);
            break;
        case 7:
            initRisingCityScene(*static_cast<RisingCityScene*>(scene), init);
            break;
        default:
            static_cast<StandInScene*>(scene)->device = init.device;
            break;
    }
}
