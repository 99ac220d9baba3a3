#pragma once
// The 3D device's anchor: the triangles of a frame as the device drew them, drawn again
// with Mesa's software rasterizer (OSMesa) with the same textures, filters, colour key
// (as an alpha test), blending and depth test into a 640x480 5-6-5 buffer, on one
// thread (LP_NUM_THREADS=1 before the context is made). The driver is Mesa's default
// (llvmpipe) unless GALLIUM_DRIVER names another; a child run with mesaAllThreads()
// draws it on as many threads as the processor has. Built without OSMesa, nothing is
// registered and the benchmark says so.
#include <functional>
#include <memory>

namespace benchkit {

struct RecordedFrame;
// The triangle lists that frame() hands to the device's rasterizer, with their states
// and textures.
std::shared_ptr<RecordedFrame> recordFrame(const std::function<void()>& frame);

// Registers a benchmark of that name drawing the frame through OSMesa; false (and a
// message) when the programs were built without it.
bool registerMesaBenchmark(const char* name, const std::shared_ptr<RecordedFrame>& frame);
// The environment of a child run whose llvmpipe uses every processor.
const char* mesaAllThreads();

}  // namespace benchkit
