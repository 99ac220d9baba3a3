// A batch file run by gpbat's runner, in a product folder with files of its own and
// others beside it, and a shortcut file read back.
#include "fuzz/fuzzenv.h"
#include "platform/batch.h"
#include "platform/drives.h"
#include "platform/shlink.h"
#include "platform/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& prefix = fuzz::prefix();
  plat::writeHostFile(prefix + "/drive_c/Talvero/Gramport Vol.25/gpuninst.exe", "x");
  plat::writeHostFile(prefix + "/drive_c/Talvero/Gramport Vol.25/Kyr4_1/a.dat", "x");
  plat::setCurrentDir("C:\\");
  std::string path = fuzz::putFile("run.bat", data, size);
  plat::runBatch(path);
  plat::ShellLink l;
  plat::loadShellLink(fuzz::putFile("run.lnk", data, size), l);
  return 0;
}
