/*
 * Defines the shell's one state object, zeroed except for displayFlags.
 */
#include "kyr4_1/tactics/appstate.h"

#include "kyr4_1/display/dgl.h"

namespace kyr::tac {

AppState app = [] {
  AppState a{};
  a.displayFlags = dgl::DGL_SECONDARY;
  return a;
}();

}  // namespace kyr::tac
