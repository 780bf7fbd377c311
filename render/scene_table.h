// The scene table: each of the seven scenes once, with its constructor, its initialiser and its
// places in the two orders of the content build. Adding a scene is a row here and its own files.
#pragma once
#include <cstdint>

#include "render/scene.h"

constexpr int32_t kSceneCount = 7;

struct SceneTableRow {
    int32_t number;              // 1..7, by first appearance in the shot list
    const char* name;
    int32_t constructionRank;    // 0 is constructed first
    int32_t initialisationRank;  // 0 is initialised first
    Scene* (*construct)();       // a new heap object of the scene's class
    void (*initialise)(Scene& scene);  // after shareSceneResources
};

// The row of scene number 1..7.
const SceneTableRow& sceneTableRow(int32_t number);
// The row constructed (initialised) at rank 0..6.
const SceneTableRow& sceneConstructedAt(int32_t rank);
const SceneTableRow& sceneInitialisedAt(int32_t rank);
