// gpbat: runs a batch file of the uninstaller's template (platform/batch.h).
//   gpbat [--prefix DIR] [--headless] WINPATH
#include <cstdio>

#include "platform/backend.h"
#include "platform/batch.h"
#include "platform/drives.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  plat::Options opts;
  std::string error;
  if (!plat::parseOptions(argc, argv, opts, &error)) {
    std::fprintf(stderr, "gpbat: %s\n", error.c_str());
    return 2;
  }
  if (!plat::init(opts, &error)) {
    std::fprintf(stderr, "gpbat: %s\n", error.c_str());
    return 2;
  }
  // Started by the process service it knows its file as its own path; by hand the
  // operand names it.
  std::string path = plat::moduleFileName();
  if (path.empty() && opts.args.size() == 1) path = plat::utf8ToCp932(opts.args[0]);
  if (path.empty()) {
    std::fprintf(stderr, "usage: gpbat [--prefix DIR] [--headless] WINPATH\n");
    plat::shutdown();
    return 2;
  }
  int rc = plat::runBatch(path);
  plat::shutdown();
  return rc;
}
