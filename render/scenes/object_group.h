// The three-part object group (body, tubes, turned parts with their lamps) that travels through
// scenes 1 to 5, and its three lamps in its own frame.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "gpu/program.h"
#include "render/queue.h"

// Body: rounded body mesh, lit textured with shadows, texture set Body; tubes: lit flat, no
// shadow; turned parts: lit emissive, no shadow, texture set Lamps with its emissive texture.
ObjectGroup& initObjectGroup(ObjectGroup& group, const ProgramSet& programs);

// The group's three lamps: A forward under the hull, B and C at the sides.
enum class GroupLamp : int32_t { A, B, C };
constexpr int32_t kGroupLampCount = 3;

// A lamp's placement in the group's own frame.
RigidTransform objectGroupLamp(GroupLamp lamp);
// The same by position (0..2), for loops over the three.
inline RigidTransform objectGroupLamp(int32_t lamp) {
    return objectGroupLamp(static_cast<GroupLamp>(lamp));
}
constexpr float kLampConeA = 0.87266463f;
constexpr float kLampConeSide = 1.0471976f;
