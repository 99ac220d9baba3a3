#pragma once
// The scripted run's DirectX set-up: the query's answer and the call's result (from
// --dx-needed and --dx-result, or a test's), and a record of the calls and restarts.
#include <cstdint>
#include <vector>

namespace plat {

namespace headless {
// The query's answer and the call's result, as --dx-needed and --dx-result give them.
void setDirectX(bool needed, int result);
// The flag words passed to the set-up call and the restarts asked for, in order.
const std::vector<uint32_t>& directXCalls();
int restartRequests();
void resetDirectX();

// The backend's side of the set-up component: whether set-up is needed, the call
// (logged on standard error, its result) and a restart asked for.
bool directXNeeded();
int directXSetup(uint32_t flags);
void restartRequested();
}  // namespace headless

}  // namespace plat
