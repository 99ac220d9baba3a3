#pragma once
// The rasterizer behind the 3D device (platform/d3d.h): screen-space triangles and
// lines onto a 16-bit surface and its z-buffer, with the render state of one draw call
// read once. A triangle is set up once (fixed-point edge functions, its depth plane),
// then only the pixels inside it are visited, row by row; the inner loop is chosen
// by the state, and for the common states works out four or eight pixels side by
// side (platform/d3dspan.h). Large draws, and a scene's draws queued together, are
// shared by worker threads (platform/d3dworkers.h), as many as the work is worth and
// its processor time allows: each sets up a share of the triangles once (a scene's lit
// ones taken to the screen first, platform/d3dlit.h) and bins them to chunks of rows,
// then each draws a chunk's triangles in their order from those set-ups, so every
// pixel sees the triangles in the order they were given and the result is the same as
// on one thread. Each thread has chunks of its own, the same rows scene after scene
// and in the clearing of the z-buffer, which it finds in its caches.
//
// The pixel rules (every value float without fused multiply-adds, depth in double):
// - Pixel (x, y) is sampled at the point (x, y): it is inside when that point lies
//   inside the triangle after the vertices snap to 1/65536 pixel (coarser only for
//   triangles reaching past 8192 pixels), top and left edges owning the points on them.
// - Vertex k weighs float(its edge function) / float(area), the three weights then
//   divided by their sum; colours, specular, 1/w, u/w and v/w are weighted sums, u and
//   v the last two over the first.
// - Depth is the plane through the corners in z-buffer units, rounded half up.
// - The texel under (u, v) decides the colour key; the linear filter weighs the four
//   texels around (u * width - 0.5, v * height - 0.5). Then the texture blend,
//   specular, stipple or blending, and the target's channels rounded half up.
// The tests keep a plain copy of these rules to hold the fast paths to.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3drstate.h"
#include "platform/ddraw.h"

namespace plat {

struct D3DLitView;

// Triangles of three vertices each, drawn in order after what is queued; the pixels
// written.
uint64_t d3dRasterTriangles(const D3DRasterState& st, const D3DScreenVertex* v, size_t triangles);
// A scene's triangles kept to be drawn together with the draws queued before and after
// them, all in one hand-off to the threads (on one thread they are drawn at once):
// takes the triangles out of tris, leaving it empty, with the state they are drawn in
// and a copy of what they read of the texture, and adds the pixels they write to
// *drawn when they are drawn.
void d3dRasterQueue(const D3DRasterState& st, std::vector<D3DScreenVertex>& tris, uint64_t* drawn);
// A lit triangle list (platform/d3dlit.h) queued like d3dRasterQueue, with a copy of its
// count vertices, of its indices (null: in order) and of the view it is seen through:
// the threads that set up its triangles take them to the screen. On one thread, or with
// an observer, they are taken there at once.
void d3dRasterQueueLit(const D3DRasterState& st, const D3DLitView& view, const D3DLVertex* v, int count,
                       const uint16_t* idx, int idxCount, uint64_t* drawn);
// Draws what this thread has queued. Whatever reads or writes a queued draw's target
// or z-buffer, or lets one go, calls it first.
void d3dRasterFlush();
// One pixel wide, the last pixel left for the next line of a strip; drawn after what is
// queued.
uint64_t d3dRasterLine(const D3DRasterState& st, const D3DScreenVertex& a, const D3DScreenVertex& b);

// Copies row (bytes long) to byte from of rows y0 .. y1 - 1 of s: on one thread at
// once, else queued among the scene's draws (d3dRasterQueue), so a frame's clearing of
// the z-buffer is made in the same hand-off as its draws, each thread clearing the
// rows it draws just before it draws them.
void d3dRasterFillRows(const DDSurfaceRef& s, size_t from, size_t bytes, int y0, int y1, const uint8_t* row);

// Called with every list of triangles before it is drawn (the benchmarks replay them
// elsewhere); null: none.
using D3DRasterObserver = void (*)(const D3DRasterState& st, const D3DScreenVertex* v, size_t triangles);
void d3dSetRasterObserver(D3DRasterObserver f);

// Threads a draw may use, up to 16: 0 (the default) as many as GP25_RASTER_THREADS
// says (0 or 1: one), else as many as the processor has; 1 draws on the caller's
// thread alone.
void d3dSetRasterThreads(int n);

// Pixels the inner loop works out side by side: 0 (the default) as many as the
// processor allows (eight with AVX2), 4 four at a time; the pixels are the same.
void d3dSetRasterLanes(int n);

}  // namespace plat
