// Built-up scenery: pedestals, posts, railings, plinths, roofs, the staircase, the building,
// the columns and the city block.
#include <cmath>
#include <initializer_list>

#include "mesh/objects/build_kit.h"
#include "mesh/objects/objects.h"
#include "texture/noise.h"

using namespace kit;

namespace {

// ---- shared parts ---------------------------------------------------------------------------

constexpr float kPedestalLifts[6][2] = {
    {0.15f, 0.8f}, {0.0f, 1.1f}, {0.5f, 1.0f}, {0.0f, 0.7f}, {0.1f, 1.0f}, {0.25f, 0.1f},
};

// Ten extrusions on face k: foot, neck, long shaft, then a head of factor e.
Mesh& baluster(Mesh& m, int32_t k, float d, float e) {
    // The first column is the only one scaled: by d in the first five rows, which sum to 0.975 d,
    // and by e in the last five, which sum to e. With d = 1 and e = 0.05 the lifts add up to
    // 1.025.
    const float steps[10][3] = {
        {0.025f * d, 1.0f, 1.0f}, {0.05f * d, 1.0f, 1.0f}, {0.1f * d, 0.5f, 0.5f},
        {0.4f * d, 1.0f, 1.0f},   {0.4f * d, 1.0f, 1.0f},  {0.1f * e, 2.0f, 1.0f},
        {0.05f * e, 1.1f, 1.0f},  {0.25f * e, 1.0f, 1.0f}, {0.45f * e, 0.4f, 0.25f},
        {0.15f * e, 0.1f, 0.1f},
    };
    return liftList3(m, k, steps, 10);
}

Vec3 tallShaftPath(float t, const void*) { return {0.0f, t, 0.0f}; }
float tallShaftRadius(float t, const void*) { return lerpf(1.923f, 1.4f, t) / 2.0f; }

constexpr float kTallCapProfile[4][2] = {{0, 80}, {40, 89}, {85, 100}, {100, 98}};

// Pulls each coordinate 95% of the way towards the target (gx, gy, gz): the sphere becomes a
// rounded box standing on y = 0.
Vertex squashTowards(Vertex v, float gx, float gy, float gz) {
    v.position.x = gx + 0.05f * (v.position.x - gx);
    v.position.y = gy + 0.05f * (v.position.y + 1.0f - gy);
    v.position.z = gz + 0.05f * (v.position.z - gz);
    return v;
}

// Tall post into post: tapered shaft 10.012 high, a flared cap and a flat rounded head.
Mesh& buildTallPost(Mesh& post, Mesh& scratch) {
    clearMesh(post);
    sweep(scratch, tallShaftPath, tallShaftRadius, 20, 1);
    appendTransformedMesh(post, scratch, S(1.0f, 10.012f, 1.0f));

    turnedProfile(scratch, kTallCapProfile, 4, 20, 5);
    // Runs before the scale because it reads y in profile units: 0 to 100 becomes v from 0.96644
    // to 1.
    mapVertices(scratch, [](Vertex v) {
        v.texCoord.y = lerpf(0.96644026f, 1.0f, 0.01f * v.position.y);
        return v;
    });
    // The cap's 100 units become 0.336 high; placed at 9.676 it ends at 10.012, the top of the
    // shaft, where the head then stands.
    scaleMesh(scratch, 0.00952f, 0.00336f, 0.00952f);
    place(post, scratch, {0.0f, 9.676f, 0.0f});

    sweepShape(scratch, sphereShape(), 8, 5);
    // An eighth of pi is half the step between eight segments. It turns vertices lying on the x or
    // z axis off it, so that the signs below can assign them to a corner.
    rotateMesh(scratch, kPi / 8.0f, 0.0f, 1.0f);
    mapVertices(scratch, [](Vertex v) {
        const Vec3 p = v.position;
        v = squashTowards(v, signTolerant(p.x) * 1.758f / 2.0f,
                          signTolerant(p.y + 1.0f) * 0.351f / 2.0f,
                          signTolerant(p.z) * 1.758f / 2.0f);
        v.texCoord.y = 0.095757924f * v.position.y + 0.96638894f;
        return v;
    });
    place(post, scratch, {0.0f, 10.012f, 0.0f});
    return post;
}

constexpr float kSmallPostProfile[15][2] = {
    {0, 60},  {6, 65},  {14, 65}, {20, 60}, {20, 57}, {22, 57}, {28, 52}, {35, 51},
    {38, 53}, {40, 53}, {40, 50}, {46, 55}, {54, 55}, {60, 50}, {60, 45},
};

// Small post into post, about 1 high: a flat foot, a moulded base, a tapering shaft and the
// same moulding turned over at the top.
Mesh& buildSmallPost(Mesh& post, Mesh& scratch, int32_t segments, int32_t rings) {
    clearMesh(post);
    sweepShape(scratch, sphereShape(), 8, 5);
    rotateMesh(scratch, kPi / 8.0f, 0.0f, 1.0f);
    mapVertices(scratch, [](Vertex v) {
        const Vec3 p = v.position;
        return squashTowards(v, signTolerant(p.x), 0.1f * signTolerant(p.y + 1.0f),
                             signTolerant(p.z));
    });
    scaleMesh(scratch, 0.09f);
    appendMesh(post, scratch);

    Mesh& profile = scratch;
    turnedProfile(profile, kSmallPostProfile, 15, segments, rings);
    // Together 0.02 / 17 per profile unit: the 60 units become 0.0706 high. Standing on 0.025, the
    // moulding ends at 0.0956, where the shaft is placed.
    scaleMesh(profile, 0.02f);
    scaleMesh(profile, 1.0f / 17.0f);
    place(post, profile, {0.0f, 0.025f, 0.0f});
    // A half turn about x with the foot at 1 makes this copy reach down to 0.9294. That is also
    // the top of the shaft, 0.09558824 + 0.8338235, so the pieces meet.
    appendTransformedMesh(post, profile, T(0.0f, 1.0f, 0.0f) * RX(kPi));

    sweepShape(scratch, cylinderShape(), segments, 1);
    mapVertices(scratch, [](Vertex v) {
        const float taper = lerpf(1.0f, 0.85f, v.position.y);
        v.position.x *= taper;
        v.position.z *= taper;
        return v;
    });
    scaleMesh(scratch, 1.0f / 17.0f, 0.8338235f, 1.0f / 17.0f);
    place(post, scratch, {0.0f, 0.09558824f, 0.0f});

    mapVertices(post, [](Vertex v) {
        const float y = v.position.y;
        v.texCoord.x = 2.0f * v.texCoord.x;
        v.texCoord.y = 0.95f * y + 0.05f;
        // The later tests override the earlier ones, so their order matters: y = 0.05 ends with v
        // = 0.1, while y = 0.02 passes through 0.069 and 0.04 to 0.03.
        if (y < 0.1f) v.texCoord.y = 2.0f * y;
        if (y < 0.0275f) v.texCoord.y = 1.5f * y;
        return v;
    });
    return post;
}

// Roof slabs and a gable whose ridge runs along z, recessed at one end.
Mesh& appendRoof(Mesh& target, Mesh& scratch) {
    facesBoxScaled(scratch, kAllFaces, {30.9f, 1.362f, 69.6f});
    appendMesh(target, scratch);
    facesBoxScaled(scratch, kAllFaces, {30.4f, 1.362f, 69.1f});
    place(target, scratch, {0.25f, 1.362f, 0.25f});

    boxScaled(scratch, {0.5f, 0.5f, 1.0f});
    extrude(scratch, kFaceX1, T(0.5f, 0.0f, 0.0f));
    // Vertices 5 and 6 are the upper edge where the box meets its extruded half; raising them
    // forms the ridge at 0.5 + 4.495 = 4.995. The numbers depend on the build order, so a step
    // inserted before this point could change what they name.
    scratch.vertices.items[5].position.y += 4.495f;
    scratch.vertices.items[6].position.y += 4.495f;
    // Each half of the gable end is shrunk to 75% and pushed inwards; 0.00625 becomes 0.438 deep
    // once z is scaled by 70.1. Slot 32 is face 8, which exists only because the extrusion above
    // added faces to the box's six.
    extrude(scratch, kFaceZ1, S(0.75f));
    extrude(scratch, kFaceZ1, T(0.0f, 0.0f, -0.00625f));
    extrude(scratch, 32, S(0.75f));
    extrude(scratch, 32, T(0.0f, 0.0f, -0.00625f));
    scaleMesh(scratch, 31.4f, 1.0f, 70.1f);
    unweldVertices(scratch);
    return place(target, scratch, {-0.25f, 2.724f, -0.25f});
}

// ---- tall column ----------------------------------------------------------------------------

// An arm out of face k along x (direction -1 or +1); returns the face slot at its end that the
// pendant hangs from (b picks the side face of the last extrusion that points down).
int32_t columnArm(Mesh& m, int32_t k, int32_t b, float direction) {
    extrudeQuad(m, k);
    const float steps[5][3] = {{0.5f, 0, 0.5f}, {5, 2, 1}, {5, -0.5f, 1}, {0, 0, 1}, {5, 1, 2}};
    for (const auto& s : steps)
        extrude(m, k, T(s[0] * direction, s[1], 0.0f) * S(1.0f, 1.0f, s[2]));
    // Read straight after the last step, because it counts back from the end of the index array
    // and the pendant's own extrusions add further faces. The slot itself stays valid, so the same
    // face can be extruded twice and returned.
    const int32_t pendant = m.indices.count - b;
    extrude(m, pendant, T(0.0f, -3.0f, 0.0f) * S(0.4f, 1.0f, 0.6f));
    extrude(m, pendant, T(0.0f, -1.0f, 0.0f) * S(0.1f, 1.0f, 0.1f));
    return pendant;
}

void buildTallColumn(Mesh& output, MeshPool& pool, float shaftLength) {
    Mesh& c = takeScratchMesh(pool);
    box(c, {-0.5f, 0.0f, -0.5f}, {5.6f, 5.25f, 5.6f});
    baluster(c, kFaceY1, 30.0f, 17.0f);
    const int32_t left = columnArm(c, kFaceX0, 16, -1.0f);
    // Two faces on from the pendant in the ring of four sides lies the opposite one, which carries
    // an upward baluster. The right arm counts from the other end of the ring, hence minus 8.
    baluster(c, left + 8, 24.0f, 12.0f);
    const int32_t right = columnArm(c, kFaceX1, 4, 1.0f);
    baluster(c, right - 8, 24.0f, 12.0f);
    const float lifts[9][2] = {
        {-2.5f, 1.0f},  {-0.25f, 1.0f}, {-1.5f, 0.75f},        {-15.0f, 1.5f}, {-0.25f, 1.0f},
        {-1.0f, 0.8f},  {-0.25f, 0.75f}, {-shaftLength, 0.75f}, {-5.0f, 0.5f},
    };
    liftList(c, kFaceY0, lifts, 9);
    subdivide(c);
    scaleMesh(c, 0.05f);

    // Keep the z >= 0 half, mapped by (x, y), and mirror it for the other half.
    for (int32_t k = c.indices.count - 4; k >= 0; k -= 4) {
        // One corner at negative z is enough to drop the whole face, so the cut needs mesh edges
        // lying on z = 0. Going backwards means removeQuad fills slot k with a face already
        // checked.
        for (int32_t n = 0; n < 4; ++n) {
            Vertex& v = c.vertices.items[c.indices.items[k + n]];
            if (v.position.z < 0.0f) {
                removeQuad(c, k);
                break;
            }
            v.texCoord = Vec2{v.position.x, v.position.y};
        }
    }
    appendMesh(output, c);
    // A half turn, not a reflection, so the winding stays intact: (x, y, z) goes to (-x, y, -z).
    // It swaps the two arms, which is why they must be built alike.
    appendTransformedMesh(output, c, RY(kPi));
    finish(output);
}

// ---- city block grid ------------------------------------------------------------------------

constexpr int32_t kCityRows = 20;
constexpr int32_t kCityColumns = 8;

struct CityGrid {
    float z[kCityRows];
    float x[kCityColumns];
};

CityGrid cityGrid() {
    CityGrid g;
    g.z[0] = 12.7889f;
    for (int32_t a = 0; a + 1 < kCityRows; ++a) {
        // Gaps 0, 1, 17 and 18 are wide and the other 15 narrow, which puts the last row at
        // 12.7889 + 4 * 5.8928 + 15 * 5.2197 = 114.6556. The column gaps end at 60.1218 in the
        // same way. buildCityBlock repeats both figures for its beams, so they have to change
        // together.
        const bool wide = a < 2 || a >= 17;
        g.z[a + 1] = g.z[a] + (wide ? 5.8928f : 5.2197f);
    }
    const float dx[kCityColumns - 1] = {5.8928f, 6.2103f, 7.1628f, 8.7503f,
                                        7.1628f, 6.2103f, 5.8928f};
    g.x[0] = 12.8397f;
    for (int32_t i = 0; i + 1 < kCityColumns; ++i) g.x[i + 1] = g.x[i] + dx[i];
    return g;
}

constexpr float kTowerProfile[20][2] = {
    {0, 100},  {14, 100}, {15, 100}, {16, 90}, {17, 90}, {19, 90}, {20, 90},
    {21, 80},  {22, 80},  {82, 80},  {83, 80}, {85, 90}, {86, 90}, {96, 90},
    {97, 90},  {98, 100}, {99, 100}, {100, 99}, {100, 90}, {100, 1},
};

// Each placement turns the post's texture a random 0..23 twenty-fourths further round.
void shiftU(Mesh& post, Rng& rng) {
    // The shift is added to the post itself and so accumulates over placements. One number is
    // drawn per call, which ties each post's offset to the order of the calls.
    const float shift = float(rngNextBelow(rng, 24)) / 24.0f;
    mapVertices(post, [shift](Vertex v) {
        v.texCoord.x += shift;
        return v;
    });
}

}  // namespace

Mesh& buildPedestal(Mesh& part) {
    // The lifts add 1 to the unit box, so the pedestal is 2 high; appendRailing relies on that
    // when it scales by half the height. Rows with lift 0 only change the width, which makes
    // ledges.
    box(part, {-0.5f, 0.0f, -0.5f}, {1.0f, 1.0f, 1.0f}, kNoBottom);
    liftList(part, kTopNoBottom, kPedestalLifts, 6);
    return unweldVertices(part);
}

float appendSteppedPlinth(Mesh& target, Mesh& scratch, int32_t levels, float levelHeight,
                          float inset, float width, float depth) {
    for (int32_t n = levels - 1; n >= 0; --n) {
        // Level n is inset n times on all four sides and starts at n level heights. With three
        // levels of 0.512 and inset 0.7, a width of 33.9 shrinks to 31.1 at the top, and 1.536 is
        // returned as the height on which the next part goes.
        const float q = inset * float(n);
        facesBoxScaled(scratch, kNoBottom, {width - 2.0f * q, levelHeight, depth - 2.0f * q});
        translateMesh(scratch, q, levelHeight * float(n), q);
        appendMesh(target, scratch);
    }
    return levelHeight * float(levels);
}

int32_t railingBalusterCount(float length, float width) {
    // Four balusters per unit of clear length between the pedestals, rounded down: length 8 and
    // width 0.4 give floor(30.4) = 30.
    return int32_t(std::floor((length - width) * 4.0f));
}

Mesh& appendRailing(Mesh& target, Mesh& scratch, float length, float height, float width,
                    float balusterD, float balusterE, bool endPedestal) {
    const float a = length, b = height, w = width;
    const int32_t k = railingBalusterCount(a, w);
    box(scratch, {-0.5f, 0.0f, -0.5f}, vec3(0.07f));
    baluster(scratch, kFaceY1, balusterD, balusterE);
    // Spaced 0.25 apart and centred on the length: for length 8 and 30 balusters, x runs from
    // 0.375 to 7.625.
    for (int32_t j = 0; j < k; ++j)
        place(target, scratch, {(a + 0.25f + 0.25f * float(2 * j - k)) / 2.0f, 0.0f, 0.0f});

    buildPedestal(scratch);
    scaleMesh(scratch, w, b / 2.0f, w);
    appendMesh(target, scratch);
    if (endPedestal) place(target, scratch, {a, 0.0f, 0.0f});

    facesBox(scratch, kAllFaces, {0.0f, 0.0f, -0.5f}, {a, 0.15f, 0.8f * w});
    appendMesh(target, scratch);
    facesBox(scratch, kAllFaces, {0.0f, -1.0f, -0.5f}, {a + w, 0.45f * b, w});
    return place(target, scratch, {-w / 2.0f, 0.0f, 0.0f});
}

void buildStackedPedestal(Mesh& output, MeshPool&) {
    box(output, {-0.5f, 0.0f, -0.5f}, {4.0f, 1.0f, 4.0f}, kNoBottom);
    const float lifts[10][2] = {
        {0.5f, 0.8f},    {0.2f, 1.1f}, {2.0f, 1.0f},    {0.25f, 0.91f}, {0.05f, 1.0f},
        {0.125f, 1.1f},  {0.125f, 1.0f}, {0.125f, 0.95f}, {17.0f, 0.65f}, {2.0f, 0.0625f},
    };
    liftList(output, kTopNoBottom, lifts, 10);
    unweldVertices(output);
    finishBoxMapped(output, 0.15f);
}

void buildColumn(Mesh& output, MeshPool& pool) {
    const float profile[11][2] = {
        {1, 0}, {0, 60}, {15, 50}, {20, 50}, {22, 42}, {35, 40},
        {48, 42}, {48, 45}, {55, 42}, {60, 42}, {60, 0},
    };
    Mesh& a = takeScratchMesh(pool);
    turnedProfile(a, profile, 11, 24, 20);
    scaleMesh(a, 0.0251f);
    appendMesh(output, a);
    appendTransformedMesh(output, a, T(0.0f, 12.0f, 0.0f) * RX(kPi));
    sweepShape(a, cylinderShape(), -18, 2);
    appendTransformedMesh(output, a, S(1.0f, 12.0f, 1.0f));
    finishBoxMapped(output, 0.1f);
}

void buildSlab(Mesh& output, MeshPool&) {
    facesBox(output, kNoBottom, {0.0f, 0.0f, -0.5f}, {21.0f, 0.06f, 33.0f});
    computeNormals(output);
    boxMapTexCoords(output, 0.11904763f);
    // Moved only after texture mapping, so the mapping follows the slab's own coordinates;
    // tangents come last because they need the normals and the texture coordinates.
    translateMesh(output, 26.0f, 4.0f, 63.5f);
    computeTangents(output);
}

void buildRailing(Mesh& output, MeshPool& pool) {
    appendRailing(output, takeScratchMesh(pool), 8.0f, 0.6f, 0.4f, 1.0f, 0.05f, true);
    finishBoxMapped(output, 0.05f);
}

void buildRailingRow(Mesh& output, MeshPool& pool) {
    Mesh& scratch = takeScratchMesh(pool);
    for (int32_t r = 0; r < 4; ++r) {
        // Pushes what exists 6 units on and builds the next railing at the origin, so the first
        // one ends up furthest out, at x = 18. Only that one needs an end pedestal; the others run
        // up to the start pedestal of their neighbour.
        translateMesh(output, 6.0f, 0.0f, 0.0f);
        appendRailing(output, scratch, 6.0f, 2.0f, 0.6f, 1.6f, 0.3f, r == 0);
    }
    Rng rng = {0};
    displaceRandomly(output, rng, 0.000125f);
    finishBoxMapped(output, 0.05f);
}

void buildPostRectangle(Mesh& output, MeshPool& pool) {
    Mesh& post = takeScratchMesh(pool);
    buildTallPost(post, takeScratchMesh(pool));
    computeNormals(post);
    float z = 2.5f;
    for (int32_t i = 0; i <= 16; ++i) {
        float x = 2.5f;
        for (int32_t j = 0; j <= 7; ++j) {
            // Of the 17 by 8 positions only the border is filled, 46 posts. x and z advance at
            // skipped places too, with the shorter gap 3.7485 at both ends.
            if (i == 0 || i == 16 || j == 0 || j == 7) place(output, post, {x, 1.536f, z});
            x += (j == 0 || j == 6) ? 3.7485f : 4.3f;
        }
        z += (i == 0 || i == 15) ? 3.7485f : 4.3f;
    }
    computeTangents(output);
}

void buildSteppedPlatform(Mesh& output, MeshPool& pool) {
    const float steps[7][2] = {{0, 60}, {30, 60}, {30, 57}, {60, 57}, {60, 54}, {90, 54}, {90, 0}};
    const float bowl[11][2] = {
        {120, 0}, {70, 40}, {0, 45},  {0, 50},   {10, 60}, {60, 60},
        {80, 55}, {95, 55}, {120, 54}, {210, 30}, {250, 0},
    };
    Mesh& a = takeScratchMesh(pool);
    turnedProfile(a, steps, 7, 36, 6);
    scaleMesh(a, 1.0f / 7.0f, 1.0f / 70.0f, 1.0f / 7.0f);
    unweldVertices(a);
    appendMesh(output, a);
    turnedProfile(a, bowl, 11, 32, 21);
    scaleMesh(a, 0.123333335f, 0.011333333f, 0.123333335f);
    place(output, a, {0.0f, 6.3f, 0.0f});
    // Done before the posts are added: they bring their own normals and texture coordinates, which
    // these two calls would overwrite.
    computeNormals(output);
    boxMapTexCoords(output, 0.25f);

    Mesh& post = takeScratchMesh(pool);
    buildSmallPost(post, a, 12, 10);
    scaleMesh(post, 5.0f);
    computeNormals(post);
    for (int32_t i = 0; i < 26; ++i) {
        const float angle = 2.0f * kPi * float(i) / 26.0f;
        appendTransformedMesh(output, post,
                              T(6.5f * cosine(angle), 1.28f, 6.5f * sine(angle)) * RY(-angle));
    }
    computeTangents(output);
}

void buildBuilding(Mesh& output, MeshPool& pool) {
    Mesh& scratch = takeScratchMesh(pool);
    Mesh& part = takeScratchMesh(pool);
    const float h1 = appendSteppedPlinth(output, scratch, 3, 0.512f, 0.7f, 33.9f, 72.6f);
    clearMesh(part);
    const float h2 = appendSteppedPlinth(part, scratch, 2, 0.35f, 0.42f, 19.9f, 58.6f);
    place(output, part, {7.0f, h1, 7.0f});
    // Its height leaves out h2, so the top lands at h1 + 10.443 = 11.979, where the roof is
    // placed.
    facesBoxScaled(scratch, 243, {18.7f, 10.443f - h2, 50.6f});
    place(output, scratch, {7.6f, h1 + h2, 11.0f});
    clearMesh(part);
    appendRoof(part, scratch);
    place(output, part, {1.5f, h1 + 10.443f, 1.5f});
    finishBoxMapped(output, 0.1f);
}

void buildStaircase(Mesh& output, MeshPool& pool) {
    Mesh& a = takeScratchMesh(pool);
    facesBoxScaled(a, 24, {2.3333333f, 0.21f, 0.26f});
    // 150 steps of 0.21 by 0.26 climb 31.5 over a depth of 39, and six blocks of 2.3333 fill the
    // width of 14. The walls, the landing and the second flight below reuse these totals.
    for (int32_t i = 0; i < 150; ++i)
        for (int32_t j = 0; j < 6; ++j)
            place(output, a, {14.0f * float(j) / 6.0f, 0.21f * float(i), 0.26f * float(i)});

    // Side walls whose tops follow the flight.
    box(a, {-1.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 39.0f}, kNoBottom);
    // Raises the two top corners at the far end from 1 to 32.5, the climb of the flight, so the
    // wall top runs parallel to the steps, one unit above their base line.
    a.vertices.items[2].position.y += 31.499998f;
    a.vertices.items[6].position.y += 31.499998f;
    unweldVertices(a);
    appendMesh(output, a);
    place(output, a, {14.0f, 0.0f, 0.0f});

    // The second flight continues from the landing.
    Mesh& flight = takeScratchMesh(pool);
    // The copy is taken before the pedestals are added, so the second flight has none. It starts
    // at z = 47, which leaves a landing from 39 to 47.
    clearMesh(flight);
    appendMesh(flight, output);
    place(output, flight, {0.0f, 31.499998f, 47.0f});

    buildPedestal(a);
    place(output, a, {-0.25f, 0.0f, 0.0f});
    place(output, a, {13.75f, 0.0f, 0.0f});

    facesBoxScaled(a, kNoBottom, {14.0f, 31.499998f, 47.0f});
    place(output, a, {0.0f, 0.0f, 39.0f});
    facesBox(a, kNoBottom, {-1.0f, 0.0f, 0.0f}, {0.5f, 32.5f, 47.0f});
    place(output, a, {0.0f, 0.0f, 39.0f});
    place(output, a, {14.0f, 0.0f, 39.0f});

    rotateMesh(output, kPi, 0.0f, 1.0f);
    // Worn, uneven steps.
    mapVertices(output, [](Vertex v) {
        // Both offsets use the position before displacement. Since they depend on position alone,
        // coinciding vertices of neighbouring faces move together.
        const Vec3 p = v.position;
        v.position.y = p.y + 0.2f * noise2D(Vec2{0.03f * p.x, 0.5f * p.y}, 100.0f);
        v.position.z = p.z + 0.15f * noise2D(Vec2{0.1f * p.x, p.z}, 100.0f);
        return v;
    });
    finishBoxMapped(output, 0.5f);
}

void buildTallColumnShort(Mesh& output, MeshPool& pool) { buildTallColumn(output, pool, 100.0f); }
void buildTallColumnLong(Mesh& output, MeshPool& pool) { buildTallColumn(output, pool, 180.0f); }

void buildCityBlock(Mesh& output, MeshPool& pool) {
    Mesh& a = takeScratchMesh(pool);
    Mesh& part = takeScratchMesh(pool);
    const Vec3 centred = {-0.5f, 0.0f, -0.5f};

    // Ten levels of 0.4 bring the top to y = 4, the base height of the walls, gates and posts.
    appendSteppedPlinth(output, a, 10, 0.4f, 0.6f, 72.9615f, 127.4445f);

    // Walls and gates.
    box(a, centred, {2.0f, 25.0f, 81.0f});
    place(output, a, {25.0f, 4.0f, 64.0f});
    place(output, a, {48.0f, 4.0f, 64.0f});

    clearMesh(part);
    box(a, {0.0f, 0.0f, -0.5f}, {7.5f, 25.0f, 2.0f});
    // The gate is centred on x = 0, with a 6 wide opening between its side pieces. Placed at x =
    // 36.5, its outer edges at 26 and 47 touch the inner faces of the walls.
    place(part, a, {-10.5f, 0.0f, 0.0f});
    place(part, a, {3.0f, 0.0f, 0.0f});
    box(a, {-0.5f, -0.5f, -0.5f}, {2.0f, 2.0f, 1.0f});
    appendTransformedMesh(part, a, T(3.0f, 10.0f, 0.0f) * RZ(kPi / 4.0f));
    appendTransformedMesh(part, a, T(-3.0f, 10.0f, 0.0f) * RZ(kPi / 4.0f));
    box(a, centred, {6.0f, 15.0f, 2.0f});
    place(part, a, {0.0f, 10.0f, 0.0f});
    place(output, part, {36.5f, 4.0f, 33.0f});
    place(output, part, {36.5f, 4.0f, 46.0f});
    place(output, part, {36.5f, 4.0f, 93.0f});

    box(a, centred, {14.0f, 25.0f, 2.0f});
    place(output, a, {36.5f, 4.0f, 81.0f});
    box(a, centred, {1.0f, 25.0f, 7.0f});
    place(output, a, {30.5f, 4.0f, 76.5f});
    place(output, a, {42.5f, 4.0f, 76.5f});
    box(a, centred, {1.5f, 25.0f, 1.5f});
    place(output, a, {30.5f, 4.0f, 73.0f});
    place(output, a, {42.5f, 4.0f, 73.0f});

    // Bands round the walls at two heights.
    const float bandHeights[2] = {14.625f, 27.125f};
    struct Band {
        float length, z, x0, x1;
    };
    const Band bands[3] = {{25.25f, 47.0f, 42.5f, 30.5f}, {11.0f, 34.0f, 40.5f, 32.5f},
                           {10.0f, 82.0f, 40.5f, 32.5f}};
    for (const Band& band : bands) {
        // The large posts of buildCityBlockPosts reach from 4 to 14.625; this band is 1.875 high
        // and ends at 16.5, where the second tier stands. That tier ends at 27.125, and the upper
        // band closes at 29, the top of the walls.
        box(a, {-0.5f, 0.0f, 0.0f}, {2.0f, 1.8750001f, band.length});
        for (float x : {band.x0, band.x1})
            for (float y : bandHeights) place(output, a, {x, y, band.z});
    }

    // Tower: an octagonal turned stack pulled out into a rectangle, with its door.
    turnedProfile(a, kTowerProfile, 20, -8, 19);
    // Height 100 becomes 3.5, so this base ends at 4 + 3.5 = 7.5, the height at which the parts
    // after it are placed.
    scaleMesh(a, 0.01f, 0.035f, 0.01f);
    rotateMesh(a, kPi / 8.0f, 0.0f, 1.0f);
    mapVertices(a, [](Vertex v) {
        v.position.x += 2.5f * signTolerant(v.position.x);
        v.position.z += 3.2f * signTolerant(v.position.z);
        return v;
    });
    place(output, a, {36.5f, 4.0f, 71.0f});
    box(a, centred, {6.0f, 13.5f, 1.0f});
    extrude(a, kFaceY1, T(0.0f, 1.5f, 0.0f) * S(0.01f, 1.0f, 1.0f));
    place(output, a, {36.5f, 7.5f, 74.2f});
    box(a, centred, {1.0f, 5.8f, 4.8f});
    place(output, a, {34.0f, 7.5f, 71.3f});
    place(output, a, {39.0f, 7.5f, 71.3f});
    box(a, centred, {4.0f, 2.8f, 4.0f});
    place(output, a, {36.5f, 7.5f, 71.7f});

    // Long beams on the colonnades.
    box(a, {-0.5f, 0.0f, 0.0f}, {4.0f, 2.0f, 97.8667f});
    // 20.98625 is 4 plus the post height of 16.98625. The beams lie in two layers, 2 and 3 high,
    // so the roofs start at 25.98625.
    place(output, a, {12.8397f, 20.98625f, 14.7889f});
    place(output, a, {60.1218f, 20.98625f, 14.7889f});
    box(a, {-0.5f, 0.0f, 0.0f}, {1.5f, 3.0f, 100.3667f});
    place(output, a, {12.8397f, 22.98625f, 13.5389f});
    place(output, a, {60.1218f, 22.98625f, 13.5389f});
    box(a, {0.0f, 0.0f, -0.5f}, {51.2821f, 2.0f, 4.0f});
    place(output, a, {10.8397f, 20.98625f, 12.7889f});
    place(output, a, {10.8397f, 20.98625f, 114.6556f});
    box(a, {0.0f, 0.0f, -0.5f}, {48.7821f, 3.0f, 1.5f});
    place(output, a, {12.0897f, 22.98625f, 12.7889f});
    place(output, a, {12.0897f, 22.98625f, 114.6556f});

    // Roofs: a gable across x, recessed at its z = 0 end.
    boxScaled(a, {25.7f, 0.5f, 1.0f});
    translateMesh(a, -0.2f, 0.0f, 0.0f);
    extrude(a, kFaceX1, T(25.7f, 0.0f, 0.0f));
    a.vertices.items[5].position.y = 8.0f;
    a.vertices.items[6].position.y = 8.0f;
    extrude(a, kFaceZ0, S(0.67f));
    extrude(a, kFaceZ0, T(0.0f, 0.0f, 0.00625f));
    extrude(a, 24, S(0.67f));
    extrude(a, 24, T(0.0f, 0.0f, 0.00625f));
    unweldVertices(a);
    appendTransformedMesh(output, a, T(11.0f, 25.98625f, 10.8f) * S(1.0f, 1.0f, 35.7f));
    appendTransformedMesh(output, a, T(11.0f, 25.98625f, 72.0f) * S(1.0f, 1.0f, 44.7f));

    unweldVertices(output);

    // Window ledges along the colonnades.
    const CityGrid grid = cityGrid();
    facesBoxScaled(a, kAllFaces, {14.0f, 5.0f, 2.0f});
    for (int32_t row = 1; row <= 18; ++row) {
        place(output, a, {11.8397f, 20.98625f, grid.z[row] - 1.0f});
        place(output, a, {47.1218f, 20.98625f, grid.z[row] - 1.0f});
    }
    facesBox(a, kAllFaces, {-0.5f, 0.0f, 0.0f}, {2.0f, 5.0f, 14.0f});
    place(output, a, {40.8559f, 20.98625f, 12.2889f});
    place(output, a, {32.3215f, 20.98625f, 12.2889f});
    place(output, a, {40.8559f, 20.98625f, 101.6556f});
    place(output, a, {32.3215f, 20.98625f, 101.6556f});
    finishBoxMapped(output, 0.1f);
}

void buildCityBlockPosts(Mesh& output, MeshPool& pool) {
    Mesh& scratch = takeScratchMesh(pool);
    Mesh& slim = takeScratchMesh(pool);
    Mesh& fine = takeScratchMesh(pool);
    buildSmallPost(slim, scratch, 12, 10);
    scaleMesh(slim, 16.98625f);
    computeNormals(slim);
    buildSmallPost(fine, scratch, 24, 18);
    scaleMesh(fine, 16.98625f);
    computeNormals(fine);

    const CityGrid grid = cityGrid();
    Rng rng = {0};
    for (int32_t a = 0; a < kCityRows; ++a) {
        for (int32_t i = 0; i < kCityColumns; ++i) {
            // Two posts deep on all sides, plus four single posts at columns 3 and 4 in rows 2 and
            // 17: 100 in all.
            const bool stands = i < 2 || i > 5 || a < 2 || a > 17 ||
                                ((i == 3 || i == 4) && (a == 2 || a == 17));
            if (!stands) continue;
            Mesh& post = a < 3 ? fine : slim;
            shiftU(post, rng);
            place(output, post, {grid.x[i], 4.0f, grid.z[a]});
        }
    }

    // Reuses the slim mesh, whose copies are already in the output; buildSmallPost clears it,
    // accumulated texture shifts included.
    Mesh& large = slim;
    buildSmallPost(large, scratch, 24, 18);
    scaleMesh(large, 10.625f);
    computeNormals(large);
    const float pairs[9][2] = {
        {4, -27}, {4, -23}, {6, -13.5f}, {6, -9}, {6, -4.5f}, {6, 0}, {6, 4.5f}, {4, 20.8f}, {4, 24.8f},
    };
    Rng second = {0};
    for (const auto& pair : pairs) {
        for (int32_t k = 0; k < 4; ++k) {
            shiftU(large, second);
            // An odd k picks the far side, and k >= 2 the upper tier, 12.5 above the first. A pair
            // holds the distance from the axis x = 36.5 and the offset from z = 64, so nine pairs
            // give 36 posts.
            const float side = (k % 2 == 0) ? -pair[0] : pair[0];
            place(output, large, {36.5f + side, 4.0f + (k >= 2 ? 12.5f : 0.0f), pair[1] + 64.0f});
        }
    }
    computeTangents(output);
}
