#pragma once
// The files given up on, forgotten for a test's fresh run.

namespace plat {

namespace headless {
// Forgets the files told of (a test's fresh run).
void forgetBadFiles();
}  // namespace headless

}  // namespace plat
