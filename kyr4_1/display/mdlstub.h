#pragma once
// What the 3D pass calls of the model code. Until the model code stands, the body
// beside this header (mdlstub.cpp) draws nothing; the model code replaces both files.
#include "kyr4_1/display/rdrpass.h"

namespace kyr::mdl {

// Draws one model render record (kinds 10 and 19).
void MDLdrawInstance(rdr::RenderRecord* record);

}  // namespace kyr::mdl
