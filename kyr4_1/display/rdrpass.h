#pragma once
// The 3D pass: the frame's pool of render records (rdrrec.h) and its render list, the
// camera view set for a frame, and one scene a drawn frame:
// the z-buffer cleared, far sprites, then models, then every record by its kind
// (rdrprim.h) into the translucent queue (rdrqueue.h), which is drawn last.
#include <cstddef>
#include <cstdint>

#include "kyr4_1/display/mtx.h"
#include "kyr4_1/display/rdrrec.h"
#include "platform/d3d.h"

namespace kyr::rdr {

constexpr int kPoolRecords = 1024;
constexpr int kListEntries = 2048;

struct RenderList {
  RenderRecord pool[kPoolRecords];
  RenderRecord scratch;  // handed out once the pool is used up; never listed
  int32_t used;
  RenderRecord* entries[kListEntries];
  int32_t count;
};
extern RenderList rdrList;


// A zeroed pool record, or the scratch record once the pool is used up.
RenderRecord* RDRnewRecord();
// 1 when the record was listed; 0 for null, the scratch record, or a full list (whose
// last entry then becomes this record).
int RDRaddRecord(RenderRecord* record);
void RDRclearList();
// The record of a task (its display part and the kind data after it).
RenderRecord* RDRtaskRecord(void* task);

void RDRsetView(const mtx::Vec3& eye, const mtx::Vec3& angles);
int RDRdrawFrame();
void RDRdrawModelPass();
void RDRdrawRecords();
// The depth key of the model pass's order.
float RDRdepthKey(const RenderRecord& r);
// Free texture slots 1-127.
void RDRresetTextures();

// The list, the view, the batch and the queue as a new process has them (tests).
void RDRresetPass();

}  // namespace kyr::rdr
