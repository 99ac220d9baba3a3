/*
 * Passes a test's reset on to the file code.
 */
#include "platform/backend/headless/headless_files.h"

#include "platform/files.h"

namespace plat::headless {

void forgetBadFiles() { forgetToldBadFiles(); }

}  // namespace plat::headless
