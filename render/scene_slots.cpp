// One case per scene: a scene's issue replaces its stand-in here with its class and initialiser.
#include "render/scene_slots.h"

#include <new>

#include "core/memory.h"
#include "render/scenes/descent.h"
#include "render/scenes/surface.h"
#include "render/stand_in.h"

template <typename T>
static T* newScene() {
    return new (heapAllocate(sizeof(T))) T();
}

Scene* constructScene(int32_t sceneNumber, GpuDevice* device) {
    switch (sceneNumber) {
        case 1:
            return newScene<SurfaceScene>();
        case 2:
            return newScene<DescentScene>();
        default: {
            StandInScene* scene = newScene<StandInScene>();
            scene->device = device;
            return scene;
        }
    }
}

void initScene(int32_t sceneNumber, Scene* scene, const SceneInit& init) {
    switch (sceneNumber) {
        case 1:
            initSurfaceScene(*static_cast<SurfaceScene*>(scene), init);
            break;
        case 2:
            initDescentScene(*static_cast<DescentScene*>(scene), init);
            break;
        default:
            static_cast<StandInScene*>(scene)->device = init.device;
            break;
    }
}
