/*
 * Checks the scalar, vector, quaternion, matrix and rigid-transform helpers, either against worked
 * values or by computing one result along two routes. Matrices are stored by columns and multiply
 * column vectors, so the right operand of a product acts first; quaternion products and the
 * composition of rigid transforms follow the same order. Many inputs are chosen so that swapped
 * operands or a wrong sign would give a visibly different result. The tests share no state and can
 * run in any order.
 */
#include "core/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The tolerance is absolute, not relative, so products with larger elements need a looser one.
void expectMat(const Mat4& a, const Mat4& b, float tol = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}
void expectVec(Vec3 a, Vec3 b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

struct ScalarCase {
    const char* name;
    float got;
    float want;
};

// Collects the conventions where these helpers differ from their library or shader namesakes, so
// replacing one with a standard function can break callers that rely on the edge cases.
TEST(Scalar, EdgeBehaviour) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Remainders truncate toward zero and keep the sign of the first argument: modulo(-5, 3) is -5
    // + 3 = -2, where a floor-based version gives 1. With equal edges linstep becomes a step, 0 up
    // to the edge and 1 above it, instead of dividing by zero. A zero base gives 0 even for
    // exponents 0 and -1, where std::pow returns 1 and infinity. The tolerant sign is 0 inside its
    // dead zone, but 0.0001 itself already counts as positive.
    const ScalarCase cases[] = {
        {"trunc(-0.7)", truncate(-0.7f), 0.0f},
        {"trunc(2.9)", truncate(2.9f), 2.0f},
        {"trunc(-2.9)", truncate(-2.9f), -2.0f},
        {"fract(-1.25)", fract(-1.25f), -0.25f},
        {"fract(1.25)", fract(1.25f), 0.25f},
        {"mod(-5, 3)", modulo(-5.0f, 3.0f), -2.0f},
        {"mod(5, -3)", modulo(5.0f, -3.0f), 2.0f},
        {"mod(7.5, 2)", modulo(7.5f, 2.0f), 1.5f},
        {"linstep(2, 2, 2)", linstep(2.0f, 2.0f, 2.0f), 0.0f},
        {"linstep(2, 2, 3)", linstep(2.0f, 2.0f, 3.0f), 1.0f},
        {"linstep(2, 2, 1)", linstep(2.0f, 2.0f, 1.0f), 0.0f},
        {"linstep int(2, 2, 2)", linstep(2, 2, 2), 0.0f},
        {"linstep int(2, 2, 3)", linstep(2, 2, 3), 1.0f},
        {"linstep int(0, 1000, 250)", linstep(0, 1000, 250), 0.25f},
        {"linstep(0, 4, -1) clamps", linstep(0.0f, 4.0f, -1.0f), 0.0f},
        {"linstep(0, 4, 9) clamps", linstep(0.0f, 4.0f, 9.0f), 1.0f},
        {"linstep(4, 0, 1) reversed", linstep(4.0f, 0.0f, 1.0f), 0.75f},
        {"pow(0, 2)", power(0.0f, 2.0f), 0.0f},
        {"pow(0, 0)", power(0.0f, 0.0f), 0.0f},
        {"pow(0, -1)", power(0.0f, -1.0f), 0.0f},
        {"pow(2, 10)", power(2.0f, 10.0f), 1024.0f},
        {"pow(9, 0.5)", power(9.0f, 0.5f), 3.0f},
        {"acos(1)", arccos(1.0f), 0.0f},
        {"acos(-1)", arccos(-1.0f), kPi},
        {"acos(0)", arccos(0.0f), kPi / 2},
        {"saturate(-0.5)", saturate(-0.5f), 0.0f},
        {"saturate(1.5)", saturate(1.5f), 1.0f},
        {"saturate(0.3)", saturate(0.3f), 0.3f},
        {"smooth(0.5)", smooth(0.5f), 0.5f},
        {"smooth(0.25)", smooth(0.25f), 0.15625f},
        {"smoothstep(0, 2, 0.5)", smoothstep(0.0f, 2.0f, 0.5f), 0.15625f},
        {"smoother(0.25)", smoother(0.25f), 0.103515625f},
        {"smoother(1)", smoother(1.0f), 1.0f},
        {"lerp(2, 6, 0.25)", lerpf(2.0f, 6.0f, 0.25f), 3.0f},
        {"minf(1, 2)", minf(1.0f, 2.0f), 1.0f},
        {"minf(NaN, 2) gives the second", minf(nan, 2.0f), 2.0f},
        {"maxf(NaN, 2) gives the second", maxf(nan, 2.0f), 2.0f},
        {"maxf(3, 2)", maxf(3.0f, 2.0f), 3.0f},
        {"sign(0.00005)", signTolerant(0.00005f), 0.0f},
        {"sign(-0.00005)", signTolerant(-0.00005f), 0.0f},
        {"sign(-0.001)", signTolerant(-0.001f), -1.0f},
        {"sign(0.0001)", signTolerant(0.0001f), 1.0f},
    };
    // Near 1024 neighbouring floats are further apart than 1e-6, so that row demands an exact
    // result. A NaN result fails the comparison as well.
    for (const ScalarCase& c : cases) EXPECT_NEAR(c.got, c.want, 1e-6f) << c.name;
}

// An expression such as a < b ? a : b behaves this way: ties and NaN both make the comparison
// false and select the second argument. std::min returns the first on a tie, so it is no drop-in
// replacement.
TEST(Scalar, MinMaxEqualArgumentsReturnSecond) {
    // -0 and +0 compare equal, so the sign shows which argument came back.
    EXPECT_TRUE(std::signbit(minf(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(minf(-0.0f, 0.0f)));
    EXPECT_TRUE(std::signbit(maxf(0.0f, -0.0f)));
}

TEST(Scalar, PositiveModulo) {
    struct Case {
        int32_t a, b, want;
    } cases[] = {{-1, 5, 4}, {-5, 5, 0}, {-6, 5, 4}, {0, 5, 0}, {7, 5, 2}, {-10, 3, 2}};
    // The C++ remainder keeps the dividend's sign: -6 % 5 is -1, and adding 5 gives 4. Exact
    // multiples such as -5 must give 0, not 5.
    for (const Case& c : cases) EXPECT_EQ(positiveMod(c.a, c.b), c.want) << c.a << " mod " << c.b;
    EXPECT_EQ(mini(-3, 2), -3);
    EXPECT_EQ(maxi(-3, 2), 2);
}

TEST(Vector, Operations) {
    Vec3 a = {1, 2, 3}, b = {4, -5, 6};
    expectVec(a + b, {5, -3, 9});
    expectVec(a - b, {-3, 7, -3});
    expectVec(a * 2.0f, {2, 4, 6});
    expectVec(a / 2.0f, {0.5f, 1, 1.5f});
    expectVec(-a, {-1, -2, -3});
    // 1 * 4 - 2 * 5 + 3 * 6 = 12.
    EXPECT_FLOAT_EQ(dot(a, b), 12.0f);
    expectVec(cross(Vec3{1, 0, 0}, Vec3{0, 1, 0}), {0, 0, 1});
    EXPECT_FLOAT_EQ(length(Vec3{3, 4, 0}), 5.0f);
    expectVec(normalize(Vec3{0, 0, -7}), {0, 0, -1});
    expectVec(power(Vec3{4, 0, 1}, 0.5f), {2, 0, 1});
    Vec2 f = fract(Vec2{-1.25f, 2.5f});
    EXPECT_FLOAT_EQ(f.x, -0.25f);
    EXPECT_FLOAT_EQ(f.y, 0.5f);
    Vec2 m = modulo(Vec2{-5, 5}, 3.0f);
    EXPECT_FLOAT_EQ(m.x, -2.0f);
    EXPECT_FLOAT_EQ(m.y, 2.0f);
    EXPECT_FLOAT_EQ(abs(Vec2{-2, 3}).x, 2.0f);
}

TEST(Vector, FromBytesNormalisesAndKeepsZero) {
    Vec4 v = vec4FromBytes(0, -1, 0, 1);
    EXPECT_NEAR(v.y, -0.70710678f, 1e-6f);
    EXPECT_NEAR(v.w, 0.70710678f, 1e-6f);
    EXPECT_NEAR(length(v), 1.0f, 1e-6f);
    // Dividing by a zero length would give NaN, so the zero vector passes through unchanged;
    // callers cannot assume that the result has unit length.
    Vec4 z = vec4FromBytes(0, 0, 0, 0);
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.w, 0.0f);
    EXPECT_FALSE(std::isnan(z.x));
}

TEST(Quaternion, RotationFollowsRightHandRule) {
    // A quarter turn about +z takes +x to +y.
    Quat q = quatFromAxisAngle(kPi / 2, 0, 0, 1);
    expectVec(rotate(q, {1, 0, 0}), {0, 1, 0});
    // The product applies the right operand first.
    Quat qx = quatFromAxisAngle(kPi / 2, 1, 0, 0);
    // The operand order shows here: qx takes +y to +z, which q leaves alone. Applied the other way
    // round, q would take +y to -x and qx would leave it there.
    expectVec(rotate(q * qx, {0, 1, 0}), rotate(q, rotate(qx, {0, 1, 0})));
    // The conjugate undoes a rotation only for a unit quaternion, which an axis-angle with a unit
    // axis gives.
    Quat c = conjugate(q);
    expectVec(rotate(c, {0, 1, 0}), {1, 0, 0});
}

TEST(Quaternion, Slerp) {
    Quat a = quatFromAxisAngle(0.3f, 0, 1, 0);
    Quat b = quatFromAxisAngle(1.3f, 0, 1, 0);
    // Opposite signs are the same rotation: the shorter arc makes them meet.
    Quat h = slerp(a, -a, 0.5f);
    // The result carries the sign of a, so it is the second operand that gets negated when the dot
    // product is negative.
    EXPECT_NEAR(h.y, a.y, 1e-6f);
    EXPECT_NEAR(h.w, a.w, 1e-6f);
    Quat mid = slerp(a, b, 0.5f);
    // Both inputs turn about the same axis, so halfway is the mean angle, (0.3 + 1.3) / 2 = 0.8.
    Quat want = quatFromAxisAngle(0.8f, 0, 1, 0);
    EXPECT_NEAR(mid.y, want.y, 1e-5f);
    EXPECT_NEAR(mid.w, want.w, 1e-5f);
    // Ends, out of range and NaN t.
    EXPECT_EQ(slerp(a, b, 0.0f).w, a.w);
    EXPECT_EQ(slerp(a, b, -1.0f).w, a.w);
    // Every comparison with NaN is false, so the range test has to be written such that a failed
    // comparison selects the first end.
    EXPECT_EQ(slerp(a, b, std::numeric_limits<float>::quiet_NaN()).w, a.w);
    EXPECT_EQ(slerp(a, b, 1.0f).w, b.w);
    EXPECT_EQ(slerp(a, b, 2.0f).w, b.w);
    // Near-parallel inputs blend linearly, unnormalised, and stay finite.
    Quat c = quatFromAxisAngle(0.3001f, 0, 1, 0);
    // The quaternions are only 0.00005 rad apart, half the rotation angle, and that cosine rounds
    // to 1 in float. The usual division by the sine of the angle would then be 0 / 0.
    Quat n = slerp(a, c, 0.5f);
    EXPECT_FALSE(std::isnan(n.w));
    EXPECT_NEAR(n.w, 0.5f * (a.w + c.w), 1e-7f);
}

TEST(Matrix, RotationMatchesQuaternionMatrix) {
    Vec3 axis = {1, 2, -0.5f};
    float angle = 0.9f;
    Vec3 n = normalize(axis);
    // Takes the axis unnormalised and has to scale it itself, while the quaternion route below is
    // given unit components.
    Mat4 r = mat4Rotation(angle, axis);
    Mat4 q = mat4FromQuat(quatFromAxisAngle(angle, n.x, n.y, n.z), {0, 0, 0});
    expectMat(r, q);
    Vec3 p = {0.3f, -2, 5};
    expectVec(rotateVector(r, p), rotate(quatFromAxisAngle(angle, n.x, n.y, n.z), p));
}

// Post-multiplying makes the new operation act before the existing transform, in its local space.
// The base both turns and shifts, so multiplying on the wrong side would show.
TEST(Matrix, InPlaceOperationsPostMultiply) {
    Mat4 base = mat4FromQuat(quatFromAxisAngle(0.7f, 0, 0, 1), {1, 2, 3});
    Mat4 m = base;
    expectMat(translateInPlace(m, 4, 5, 6), base * mat4Translation(4, 5, 6));
    // The previous call changed m, so each check starts again from the base.
    m = base;
    expectMat(scaleInPlace(m, 2, 3, 4), base * mat4Scaling(2, 3, 4));
    m = base;
    expectMat(scaleInPlace(m, 2), base * mat4Scaling(2, 2, 2));
    m = base;
    expectMat(rotateInPlace(m, 0.4f, {0, 1, 1}), base * mat4Rotation(0.4f, {0, 1, 1}));
    // A * B applies B first.
    Vec3 p = {1, 0, 0};
    Mat4 ab = mat4Translation(10, 0, 0) * mat4Scaling(2, 2, 2);
    // Scaling first gives 1 * 2 + 10 = 12; the opposite order would give (1 + 10) * 2 = 22.
    expectVec(transformPoint(ab, p), {12, 0, 0});
}

TEST(Matrix, Inverses) {
    // Normalised first, because the rigid inverse holds only for a pure rotation plus a
    // translation.
    Mat4 rigid = mat4FromQuat(normalize(Quat{0.2f, -0.4f, 0.1f, 0.9f}), {3, -7, 12});
    expectMat(rigidInverse(rigid), inverse(rigid));
    expectMat(rigid * rigidInverse(rigid), kMat4Identity);
    // The projection makes this matrix non-rigid, so only the general inverse applies, and its
    // larger rounding error needs the wider tolerance.
    Mat4 general = mat4Perspective(1.1f, 1.5f, 0.5f, 100.0f) * rigid;
    expectMat(general * inverse(general), kMat4Identity, 1e-4f);
    Mat4 t = transpose(general);
    // An element sits at 4 * column + row, so index 11 of the transpose must equal index 14 of the
    // source.
    EXPECT_EQ(t.m[4 * 2 + 3], general.m[4 * 3 + 2]);
}

TEST(Matrix, BasisAndAxes) {
    Mat4 b = mat4FromBasis({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    EXPECT_EQ(b.m[0], 7.0f);  // third argument is column 0
    EXPECT_EQ(b.m[4], 4.0f);
    EXPECT_EQ(b.m[8], 1.0f);
    EXPECT_EQ(b.m[15], 1.0f);
    // The lengths 2 and 3 must drop out, and the third axis is derived from the two given ones.
    Mat4 a = mat4FromAxes({2, 0, 0}, {0, 3, 0});
    expectMat(a, kMat4Identity);
}

TEST(Matrix, TransformPlaneByRigidMatrix) {
    // The plane y = 2 (normal +y, distance 2), turned a quarter about z and lifted by x + 1:
    // it becomes x = -2 + 1 (normal -x), distance dot(p', n') = 1.
    Mat4 m = mat4Translation(1, 0, 0) * mat4Rotation(kPi / 2, {0, 0, 1});
    // The plane stores w = dot(n, p) without a minus sign. The normal turns to (-1, 0, 0), and w
    // gains the dot product of the new normal and the translation: 2 + (-1) * 1 = 1.
    Vec4 p = transformPlane(m, {0, 1, 0, 2});
    EXPECT_NEAR(p.x, -1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 0.0f, 1e-6f);
    EXPECT_NEAR(p.w, 1.0f, 1e-6f);
}

TEST(Matrix, FrustumAndPerspective) {
    // Symmetric bounds: the classic OpenGL frustum.
    float l = -2, r = 2, b = -1, t = 1, n = 1, f = 9;
    Mat4 gl = {};
    gl.m[0] = 2 * n / (r - l);
    gl.m[5] = 2 * n / (t - b);
    gl.m[8] = (r + l) / (r - l);
    gl.m[9] = (t + b) / (t - b);
    gl.m[10] = -(f + n) / (f - n);
    gl.m[11] = -1;
    gl.m[14] = -2 * f * n / (f - n);
    expectMat(mat4Frustum(l, r, b, t, n, f), gl);
    // Off-centre bounds lose their shift terms.
    Mat4 off = mat4Frustum(0, 4, 0, 2, n, f);
    // The OpenGL formula would give (4 + 0) / (4 - 0) = 1 here. Only the extents count in this
    // version, which leaves 2 * 1 / 4 = 0.5 for the x scale.
    EXPECT_EQ(off.m[8], 0.0f);
    EXPECT_EQ(off.m[9], 0.0f);
    EXPECT_FLOAT_EQ(off.m[0], 0.5f);
    // Perspective: a point on the top edge of the near plane lands on clip y = w, z = -w.
    float fov = 1.0f, aspect = 1.6f;
    Mat4 p = mat4Perspective(fov, aspect, n, f);
    // The field of view is vertical and in radians: the half height at the near plane is tan(0.5)
    // * 1, about 0.546, and the aspect ratio widens it for x.
    float e = std::tan(fov / 2) * n;
    Vec4 c = p * Vec4{e * aspect, e, -n, 1};
    EXPECT_NEAR(c.x / c.w, 1.0f, 1e-6f);
    EXPECT_NEAR(c.y / c.w, 1.0f, 1e-6f);
    EXPECT_NEAR(c.z / c.w, -1.0f, 1e-6f);
    Vec4 farPoint = p * Vec4{0, 0, -f, 1};
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);
}

TEST(Matrix, ScreenQuadCorners) {
    // Maps the unit square with y pointing down to clip space with y pointing up: x becomes 2x - 1
    // and y becomes 1 - 2y, so the centre lands on 0, 0.
    Mat4 s = mat4ScreenQuad();
    struct Case {
        float x, y, cx, cy;
    } cases[] = {{0, 0, -1, 1}, {1, 1, 1, -1}, {1, 0, 1, 1}, {0, 1, -1, -1}, {0.5f, 0.5f, 0, 0}};
    for (const Case& c : cases) {
        Vec4 v = s * Vec4{c.x, c.y, 0, 1};
        EXPECT_FLOAT_EQ(v.x, c.cx) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(v.y, c.cy) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(v.w, 1.0f);
    }
}

TEST(Rigid, ComposeMatchesMatrices) {
    RigidTransform a = rigidFromTranslation({1, 2, 3});
    rotateAbout(a, 0.5f, 0, 1, 0);
    RigidTransform b = rigidFromAxisAngle(0.25f, 1, 0, 0);
    // A translation in b makes the order matter: the rotation of a has to turn (0, 0, 4) to about
    // (1.918, 0, 3.510) before its own translation is added.
    b.translation = {0, 0, 4};
    // Taken before the call, because compose overwrites a with the product.
    Mat4 before = toMatrix(a) * toMatrix(b);
    compose(a, b);
    expectMat(toMatrix(a), before);
    Vec3 p = {0.5f, -1, 2};
    expectVec(apply(a, p), transformPoint(before, p));
}

}  // namespace
