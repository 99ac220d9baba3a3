#include "kyr4_1/display/mdlstub.h"

namespace kyr::mdl {

// No models yet: an instance draws nothing.
void MDLdrawInstance(rdr::RenderRecord*) {}

}  // namespace kyr::mdl
