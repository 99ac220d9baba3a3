#include "platform/backendops.h"

namespace plat {

namespace {
const BackendOps* gOps = nullptr;
}

const BackendOps& backendOps() { return gOps ? *gOps : headlessOps(); }
void setBackendOps(const BackendOps& ops) { gOps = &ops; }

}  // namespace plat
