/*
 * Opens and reads whole files for the menu, asking Retry or Cancel while a step fails. On Cancel
 * SYSopenFile leaves the decision to its caller, while SYSreadFile goes through SYSfatalExit.
 * SYSreadGcs reads its packed bytes with SYSreadFile, unpacks them into a work block and copies
 * the result to a block of the exact size.
 */
#include "services/sysfile.h"

#include <cstdint>
#include <cstdlib>

#include "platform/debug.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "services/gcs.h"

namespace {

const size_t kGcsWork = 512000;

bool retry(const char* caption, const char* text) {
  return plat::messageBox(caption, text, plat::MB_RETRYCANCEL | plat::MB_SYSTEMMODAL) == plat::IDRETRY;
}

}  // namespace

plat::File* SYSopenFile(const char* path) {
  while (true) {
    if (plat::File* f = plat::fileOpen(path)) return f;
    // The box does not say which file; standard error does.
    plat::reportBadFile(path, plat::FileFault::Missing);
    if (!retry("Gramport menu version 2.00", "ファイルが開けません")) return nullptr;
  }
}

char* SYSreadFile(const char* path, size_t* size) {
  plat::File* f;
  while (!(f = plat::fileOpen(path))) {
    plat::reportBadFile(path, plat::FileFault::Missing);
    if (!retry("ファイルが開けません", path)) SYSfatalExit(1);
  }
  uint64_t n = plat::fileSize(f);
  // The extra byte is for the closing zero; the test against SIZE_MAX keeps the size plus 1 from
  // wrapping round to 0.
  char* block = n < SIZE_MAX ? static_cast<char*>(std::malloc(size_t(n) + 1)) : nullptr;
  if (!block) {
    plat::fileClose(f);
    plat::debugPrintf("SYSreadFile : no memory for %s\n", path);
    SYSfatalExit(1);
  }
  while (true) {
    size_t got = 0;
    // Each try starts again at offset 0, as a failed read may have moved the position. A short
    // read counts as a failure.
    if (plat::fileSeek(f, 0) && plat::fileRead(f, block, size_t(n), &got) && got == n) break;
    plat::reportBadFile(path, plat::FileFault::Unreadable);
    if (!retry("ファイルを読み込めません", path)) {
      std::free(block);
      plat::fileClose(f);
      SYSfatalExit(1);
    }
  }
  plat::fileClose(f);
  block[n] = 0;
  if (size) *size = size_t(n);
  return block;
}

char* SYSreadGcs(const char* path, size_t* size) {
  size_t packedSize = 0;
  char* packed = SYSreadFile(path, &packedSize);
  auto* work = static_cast<uint8_t*>(std::malloc(kGcsWork));
  long n = work ? SYSdecodeGcs(work, kGcsWork, reinterpret_cast<const uint8_t*>(packed), packedSize) : -1;
  std::free(packed);
  // An empty image still gets a block of 1 byte, so null means failure alone.
  char* exact = n >= 0 ? static_cast<char*>(std::malloc(size_t(n) ? size_t(n) : 1)) : nullptr;
  if (exact) {
    for (long i = 0; i < n; i++) exact[i] = char(work[i]);
    if (size) *size = size_t(n);
  } else {
    plat::debugPrintf("SYSreadGcs : %s is not a valid .gcs image\n", path);
    plat::reportBadFile(path, packedSize == 0 ? plat::FileFault::Empty : plat::FileFault::NotItsKind);
  }
  std::free(work);
  return exact;
}

void SYSfatalExit(int code) {
  plat::closeMainWindow(code);
  plat::exitProcess(1);
}
