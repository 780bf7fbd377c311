#include "render/scenes/object_group.h"

#include "render/loader.h"
#include "render/scenes/scene_helpers.h"

namespace {

Quat aboutX(float a) { return quatFromAxisAngle(a, 1.0f, 0.0f, 0.0f); }
Quat aboutY(float a) { return quatFromAxisAngle(a, 0.0f, 1.0f, 0.0f); }

}  // namespace

ObjectGroup& initObjectGroup(ObjectGroup& group, const ProgramSet& programs) {
    group.parts[0] = {&meshSlot(MeshId::RoundedBody),
                      texturedMaterial(programs, ProgramId::LitTextured, ProgramId::Moments,
                                       TextureSetId::Body, 0.01f)};
    SurfaceMaterial tubes;
    setSpecularGrey(tubes, 0.5f);
    setRoughness(tubes, 0.8f);
    tubes.colourProgram = program(programs, ProgramId::LitFlat);
    group.parts[1] = {&meshSlot(MeshId::Tubes), tubes};
    SurfaceMaterial lit = texturedMaterial(programs, ProgramId::LitEmissive, TextureSetId::Lamps);
    setEmissiveTexture(lit, textureSetTexture(TextureSetId::Lamps, TextureOutput::Emissive));
    group.parts[2] = {&meshSlot(MeshId::TurnedParts), lit};
    return group;
}

// The side lamps' rotations are products read as written (the small turn about y first), so the
// two beams splay a little outwards; applied the other way round they toed in and crossed
// about 27 units ahead of the group.
RigidTransform objectGroupLamp(GroupLamp lamp) {
    switch (lamp) {
        case GroupLamp::A:
            return {{0.0f, -1.48f, 3.15f}, aboutX(3.2986722f)};
        case GroupLamp::B:
            return {{-1.7f, 0.45f, 2.2f}, aboutX(3.4557521f) * aboutY(0.0628319f)};
        default:
            return {{1.7f, 0.45f, 2.2f}, aboutX(3.4557521f) * aboutY(-0.0628319f)};
    }
}
