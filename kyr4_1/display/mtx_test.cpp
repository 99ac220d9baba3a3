// The 3D maths: its conventions (row vectors, Z then X then Y), the projection, the
// inverse of a rotation, directions and angles, and the random cone.
#include "kyr4_1/display/mtx.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/crand.h"

using namespace kyr::mtx;

namespace {
void expectVec(const Vec3& a, const Vec3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Mtx, QuarterTurnsFollowTheConventions) {
  struct Case {
    void (*rot)(Matrix4*, float);
    Vec3 in, out;
  } cases[] = {{MTXrotateZ, {1, 0, 0}, {0, 1, 0}}, {MTXrotateX, {0, 1, 0}, {0, 0, 1}}, {MTXrotateY, {0, 0, 1}, {1, 0, 0}}};
  for (const Case& c : cases) {
    Matrix4 m;
    c.rot(&m, kHalfPi);
    Vec3 p;
    MTXtransformPoint(&p, c.in, m);
    expectVec(p, c.out);
  }
  // Translation in the fourth row; a product applies its left matrix first.
  Matrix4 t, r, tr;
  MTXtranslate(&t, {1, 2, 3});
  MTXrotateZ(&r, kHalfPi);
  MTXmultiply(&tr, t, r);
  Vec3 p{0, 0, 0};
  MTXtransformPoint(&p, p, tr);  // out may be the input
  expectVec(p, {-2, 1, 3});
  // Z, then X, then Y, the same as turning about a pivot at the origin.
  Vec3 angles{0.3f, -1.1f, 0.7f}, q{1, 2, 3}, viaMatrix;
  Matrix4 xyz;
  MTXrotateXYZ(&xyz, angles);
  MTXtransformPoint(&viaMatrix, q, xyz);
  MTXrotateAboutPivot({0, 0, 0}, &q, angles);
  expectVec(q, viaMatrix);
  Vec3 turned{2, 2, 3};
  MTXrotateAboutPivot({1, 0, 0}, &turned, {0, 0, kHalfPi});
  expectVec(turned, {-1, 1, 3});
}

TEST(Mtx, MultiplyInPlaceAndAxisTurns) {
  Matrix4 a, b, sep, in;
  MTXrotateXYZ(&a, {0.5f, 0.2f, -0.4f});
  MTXtranslate(&b, {4, 5, 6});
  MTXmultiply(&sep, a, b);
  in = a;
  MTXmultiply(&in, in, b);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(in.m[i], sep.m[i]);
  in = b;
  MTXmultiply(&in, a, in);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(in.m[i], sep.m[i]);
  // About (0, 0, 1) the axis turn is the Z turn by -a, also through the general formula.
  Matrix4 axis, z;
  MTXrotateAxis(&axis, {0, 0, 5}, 0.8f);
  MTXrotateZ(&z, -0.8f);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(axis.m[i], z.m[i], 1e-6f);
  MTXrotateAxis(&axis, {0, 0, -1}, 0.8f);
  MTXrotateZ(&z, 0.8f);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(axis.m[i], z.m[i], 1e-6f);
  MTXrotateAxis(&axis, {1, 0, 0}, 0.8f);
  MTXrotateX(&z, -0.8f);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(axis.m[i], z.m[i], 1e-6f);
}

TEST(Mtx, InverseOfARotationIsItsAdjugate) {
  Matrix4 r, inv, prod;
  MTXrotateXYZ(&r, {0.9f, -0.3f, 2.1f});
  r.m[12] = 7, r.m[3] = 2;
  inv = r;
  MTXinvertRotation(&inv);
  EXPECT_EQ(inv.m[3], 0.0f);
  EXPECT_EQ(inv.m[12], 0.0f);
  EXPECT_EQ(inv.m[15], 1.0f);
  r.m[12] = 0, r.m[3] = 0;
  MTXmultiply(&prod, r, inv);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(prod.m[4 * i + j], i == j ? 1.0f : 0.0f, 1e-5f);
  // A rotation scaled by 2 gives 4 times the rotation's inverse.
  Matrix4 s = r, rInv = r;
  for (int i = 0; i < 11; i++) s.m[i] *= 2;
  MTXinvertRotation(&s);
  MTXinvertRotation(&rInv);
  for (int i = 0; i < 11; i++) EXPECT_NEAR(s.m[i], 4 * rInv.m[i], 1e-5f);
}

TEST(Mtx, PerspectiveMapsNearAndFarToZeroAndOne) {
  Matrix4 p;
  MTXperspective(&p, 1, 5000, 2 * std::atan(1.0f));  // 90 degrees
  EXPECT_NEAR(p.m[0], std::cos(0.7853982f), 1e-6f);
  Vec3 a, b;
  MTXprojectPoint(&a, {0, 0, 1}, p);
  MTXprojectPoint(&b, {0, 0, 5000}, p);
  EXPECT_NEAR(a.z, 0.0f, 1e-6f);
  EXPECT_NEAR(b.z, 1.0f, 1e-6f);
  Vec3 c;
  MTXprojectPoint(&c, {2, 1, 4}, p);
  EXPECT_NEAR(c.x, 0.5f, 1e-6f);  // cos / sin = 1 at 90 degrees
  EXPECT_NEAR(c.y, 0.25f, 1e-6f);
}

TEST(Mtx, DirectionsAnglesAndLengths) {
  struct Case {
    Vec3 dir;
    float ax, ay;
  } cases[] = {{{0, 1, 0}, 3 * kHalfPi, 0}, {{1, 0, 0}, 0, kHalfPi}, {{0, 0, 1}, 0, 0}, {{0, -1, 0}, kHalfPi, 0},
               {{-1, 0, 0}, 0, 3 * kHalfPi}};
  for (const Case& c : cases) {
    Vec3 a{9, 9, 9};
    MTXdirectionToAngles(c.dir, &a);
    EXPECT_NEAR(a.x, c.ax, 1e-5f) << c.dir.x << c.dir.y << c.dir.z;
    EXPECT_NEAR(a.y, c.ay, 1e-5f);
    EXPECT_EQ(a.z, 0.0f);
  }
  EXPECT_FLOAT_EQ(MTXlength({3, 4, 12}), 13.0f);
  Vec3 v{3, 0, 4};
  MTXnormalize(&v);
  expectVec(v, {0.6f, 0, 0.8f});
  Vec3 zero{0, 0, 0};
  MTXnormalize(&zero);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);
}

TEST(Mtx, RandomNumbersRepeatAndTheConeSpreads) {
  plat::crtSrand(1);
  // The generator of the programs' C runtime from seed 1.
  EXPECT_EQ(plat::crtRand(), 41);
  EXPECT_EQ(plat::crtRand(), 18467);
  plat::crtSrand(1);
  EXPECT_FLOAT_EQ(MTXrandom(), 41.0f / 32767.0f);
  Vec3 angles{0.4f, 1.2f, 0.3f}, out, want;
  Matrix4 r;
  MTXrotateXYZ(&r, angles);
  MTXtransformPoint(&want, {0, 0, 1}, r);
  MTXrandomCone(&out, 0, angles);
  EXPECT_EQ(out.x, want.x);
  EXPECT_EQ(out.y, want.y);
  EXPECT_EQ(out.z, want.z);
  for (int i = 0; i < 50; i++) {
    MTXrandomCone(&out, 0.5f, {0, 0, 0});
    EXPECT_NEAR(MTXlength(out), 1.0f, 1e-5f);
    EXPECT_GE(out.z, std::cos(0.5f) - 1e-5f);
  }
}
