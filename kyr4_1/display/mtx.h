#pragma once
// The 3D game's vector and matrix maths, in float: row vectors (a point is (x, y, z, 1)
// times the matrix, the translation in the fourth row), a product A · B applies A
// first, and three angles turn about Z, then X, then Y.
#include <cstdint>

namespace kyr::mtx {

struct Vec3 {
  float x, y, z;
};
struct Matrix4 {
  float m[16];  // row by row: element (r, c) is m[4r + c]
};
static_assert(sizeof(Vec3) == 12 && sizeof(Matrix4) == 64);

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

// Read by the sprite projection: the projection scale and the screen centre.
extern Vec3 mtxProjScale;
extern Vec3 mtxScreenCentre;

void MTXidentity(Matrix4* m);
void MTXzero(Matrix4* m);
void MTXtranslate(Matrix4* m, const Vec3& v);
void MTXscale(Matrix4* m, const Vec3& v);
void MTXrotateX(Matrix4* m, float a);
void MTXrotateY(Matrix4* m, float a);
void MTXrotateZ(Matrix4* m, float a);
void MTXrotateXYZ(Matrix4* m, const Vec3& angles);
void MTXrotateAxis(Matrix4* m, const Vec3& axis, float a);
// m may be a or b.
void MTXmultiply(Matrix4* m, const Matrix4& a, const Matrix4& b);
// out may be p.
void MTXtransformPoint(Vec3* out, const Vec3& p, const Matrix4& m);
void MTXprojectPoint(Vec3* out, const Vec3& p, const Matrix4& m);
void MTXinvertRotation(Matrix4* m);
void MTXperspective(Matrix4* m, float nearZ, float farZ, float fov);
float MTXlength(const Vec3& v);
// A zero vector stays zero.
void MTXnormalize(Vec3* v);
// 0..1 from the C runtime's generator (platform/crand.h).
float MTXrandom();
void MTXrandomCone(Vec3* out, float spread, const Vec3& angles);
void MTXdirectionToAngles(const Vec3& dir, Vec3* angles);
void MTXrotateAboutPivot(const Vec3& pivot, Vec3* p, const Vec3& angles);

}  // namespace kyr::mtx
