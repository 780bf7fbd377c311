// The static construction table. Order matters: the rotation table before the camera tracks
// that index it, tracks before anything that reads them. Each subsystem adds its entry (and the
// include of the header that declares it) as one line in its place below.
#include "core/camera_tracks.h"
#include "shell/exit_list.h"
#include "shell/setup_dialog.h"
#include "shell/loading_bar.h"
#include "shell/static_init.h"

const StaticConstructor kStaticConstructors[] = {
    nullptr,  // the first entry is null
    // core: the stored rotation table, then the 34 camera-shot track triples
    buildRotationTable,
    +[] { buildCameraTracks(registerAtExit); },  // 102 destructors, in build order
    // shell: the loading bar's material
    createLoadingBarMaterial,
    // shell: the setup dialog's resolution list
    +[] { createResolutionList(); registerAtExit(destroyResolutionList); },
    // mesh: the 46 empty control-point splines and the scene and synth records
    // texture: the sqrt(2) constant of the texture generator
    // gpu: the four shared render states
};
const int kStaticConstructorCount = sizeof(kStaticConstructors) / sizeof(kStaticConstructors[0]);
