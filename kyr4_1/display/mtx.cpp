/*
 * Builders such as MTXrotateX fill a matrix, MTXmultiply joins two, and MTXtransformPoint or
 * MTXprojectPoint applies the result to a point. A builder overwrites all sixteen elements, so its
 * target needs no setup. Angles are in radians, and (0, 0, 1) is the unturned direction for
 * MTXrandomCone and MTXdirectionToAngles.
 */
#include "kyr4_1/display/mtx.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "platform/crand.h"

namespace kyr::mtx {

Vec3 mtxProjScale{640, 640, 0};
Vec3 mtxScreenCentre{320, 240, 0};

void MTXidentity(Matrix4* m) {
  MTXzero(m);
  m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1;
}
void MTXzero(Matrix4* m) { std::memset(m->m, 0, sizeof m->m); }

void MTXtranslate(Matrix4* m, const Vec3& v) {
  MTXidentity(m);
  m->m[12] = v.x, m->m[13] = v.y, m->m[14] = v.z;
}

void MTXscale(Matrix4* m, const Vec3& v) {
  MTXzero(m);
  m->m[0] = v.x, m->m[5] = v.y, m->m[10] = v.z, m->m[15] = 1;
}

// A positive angle turns +Y towards +Z; MTXrotateY turns +Z towards +X and MTXrotateZ +X towards
// +Y.
void MTXrotateX(Matrix4* m, float a) {
  float c = std::cos(a), s = std::sin(a);
  MTXidentity(m);
  m->m[5] = c, m->m[6] = s, m->m[9] = -s, m->m[10] = c;
}
void MTXrotateY(Matrix4* m, float a) {
  float c = std::cos(a), s = std::sin(a);
  MTXidentity(m);
  m->m[0] = c, m->m[2] = -s, m->m[8] = s, m->m[10] = c;
}
void MTXrotateZ(Matrix4* m, float a) {
  float c = std::cos(a), s = std::sin(a);
  MTXidentity(m);
  m->m[0] = c, m->m[1] = s, m->m[4] = -s, m->m[5] = c;
}

void MTXrotateXYZ(Matrix4* m, const Vec3& angles) {
  Matrix4 z, x, y;
  MTXrotateZ(&z, angles.z), MTXrotateX(&x, angles.x), MTXrotateY(&y, angles.y);
  MTXmultiply(m, z, x);
  MTXmultiply(m, *m, y);
}

// Turns the opposite way to the builders above: a about (1, 0, 0) equals MTXrotateX by -a. The
// axis may have any length.
void MTXrotateAxis(Matrix4* m, const Vec3& axis, float a) {
  Vec3 n = axis;
  MTXnormalize(&n);
  float x = n.x, y = n.y, z = n.z;
  // An axis along Z keeps the same reversed sense here. A zero axis, which MTXnormalize leaves
  // zero, also lands here and turns by -a about Z.
  if (x * x + y * y == 0) return MTXrotateZ(m, z >= 0 ? -a : a);
  float s = std::sin(-a), C = std::cos(a), t = 1 - C;
  float r[16] = {t * x * x + C,     t * x * y + z * s, t * x * z - y * s, 0,
                 t * x * y - z * s, t * y * y + C,     t * y * z + x * s, 0,
                 t * x * z + y * s, t * y * z - x * s, t * z * z + C,     0,
                 0,                 0,                 0,                 1};
  std::memcpy(m->m, r, sizeof r);
}

void MTXmultiply(Matrix4* m, const Matrix4& a, const Matrix4& b) {
  // Collected apart from m, since writing straight into m would spoil later sums when m is also a
  // or b.
  float r[16];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r[4 * i + j] = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] + a.m[4 * i + 2] * b.m[8 + j] +
                     a.m[4 * i + 3] * b.m[12 + j];
  std::memcpy(m->m, r, sizeof r);
}

namespace {
void transform4(const Vec3& p, const Matrix4& m, float* out) {
  for (int j = 0; j < 4; j++) out[j] = p.x * m.m[j] + p.y * m.m[4 + j] + p.z * m.m[8 + j] + m.m[12 + j];
}
}  // namespace

void MTXtransformPoint(Vec3* out, const Vec3& p, const Matrix4& m) {
  float r[4];
  transform4(p, m, r);
  *out = {r[0], r[1], r[2]};
}

// Under MTXperspective the divisor is z * sin(fov / 2), so z must not be 0.
void MTXprojectPoint(Vec3* out, const Vec3& p, const Matrix4& m) {
  float r[4];
  transform4(p, m, r);
  *out = {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
}

// Nothing is divided by the determinant, so this is the inverse only when that is 1. Translation
// and the fourth column are dropped.
void MTXinvertRotation(Matrix4* m) {
  const float* a = m->m;
  // The adjugate: the transpose of the cofactors.
  float r[9];
  auto e = [&](int i, int j) { return a[4 * i + j]; };
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      // Rows come from j and columns from i, which transposes; stepping round modulo 3 gives each
      // cofactor its sign.
      int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r[3 * i + j] = e(i1, j1) * e(i2, j2) - e(i1, j2) * e(i2, j1);
    }
  Matrix4 out;
  MTXidentity(&out);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) out.m[4 * i + j] = r[3 * i + j];
  *m = out;
}

// After the divide, depth is (1 - nearZ / z) / (1 - nearZ / farZ): with 1 and 5000, z = 2 already
// gives about 0.5.
void MTXperspective(Matrix4* m, float nearZ, float farZ, float fov) {
  MTXzero(m);
  float c = std::cos(fov / 2), s = std::sin(fov / 2);
  m->m[0] = m->m[5] = c;
  m->m[10] = s / (1 - nearZ / farZ);
  m->m[11] = s;
  m->m[14] = -nearZ * m->m[10];
}

float MTXlength(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void MTXnormalize(Vec3* v) {
  float l = MTXlength(*v);
  if (l == 0) return;
  v->x /= l, v->y /= l, v->z /= l;
}

float MTXrandom() { return float(plat::crtRand()) * (1.0f / 32767.0f); }

void MTXrandomCone(Vec3* out, float spread, const Vec3& angles) {
  // Separate statements fix the order of the draws: the first number tilts, the second rolls.
  float u = MTXrandom();
  float v = MTXrandom();
  Matrix4 rx, rz, r;
  MTXrotateX(&rx, u * spread);
  MTXrotateZ(&rz, v * kTwoPi);
  // Tilt before roll, because a roll applied first would leave (0, 0, 1) where it is.
  MTXmultiply(&r, rx, rz);
  Matrix4 ra;
  MTXrotateXYZ(&ra, angles);
  MTXmultiply(&r, r, ra);
  MTXtransformPoint(out, {0, 0, 1}, r);
}

void MTXdirectionToAngles(const Vec3& dir, Vec3* angles) {
  float ay = (dir.x == 0 && dir.z == 0) ? 0.0f : std::atan2(dir.x, dir.z);
  // Straight up gives atan2(0, 1) - pi/2 = -pi/2, which the loop below wraps to 3 pi/2.
  float ax = std::atan2(std::sqrt(dir.z * dir.z + dir.x * dir.x), dir.y) - kHalfPi;
  for (float* a : {&ax, &ay}) {
    if (*a > kTwoPi)
      *a -= kTwoPi;
    else if (*a < 0)
      *a += kTwoPi;
  }
  *angles = {ax, ay, 0};
}

void MTXrotateAboutPivot(const Vec3& pivot, Vec3* p, const Vec3& angles) {
  float x = p->x - pivot.x, y = p->y - pivot.y, z = p->z - pivot.z;
  float c = std::cos(angles.z), s = std::sin(angles.z);
  float x1 = x * c - y * s, y1 = x * s + y * c;
  c = std::cos(angles.x), s = std::sin(angles.x);
  float y2 = y1 * c - z * s, z1 = y1 * s + z * c;
  c = std::cos(angles.y), s = std::sin(angles.y);
  float x2 = x1 * c + z1 * s, z2 = z1 * c - x1 * s;
  *p = {pivot.x + x2, pivot.y + y2, pivot.z + z2};
}

}  // namespace kyr::mtx
