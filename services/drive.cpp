/*
 * Sorts the drives into kinds and offers size, existence and path helpers on top of the platform
 * layer. SYSinitDrives fills sysDriveKind, which SYSdriveKind and SYSdiskFree read, so it has to
 * run first; until then each drive counts as absent. The path functions work by changing the
 * current folder, one level at a time.
 */
#include "services/drive.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/text.h"

int sysDriveKind[26];

namespace {

std::string rootOf(char letter) { return std::string(1, letter) + ":\\"; }

// The levels of a path: the drive root first when it has one, then every folder name
// (never split inside a two-byte character).
std::vector<std::string> levels(const char* path) {
  std::vector<std::string> out;
  std::string p = path;
  size_t i = 0;
  if (p.size() >= 2 && std::isalpha((unsigned char)p[0]) && p[1] == ':') {
    out.push_back(p.substr(0, 2) + "\\");
    i = 2;
  } else if (!p.empty() && p[0] == '\\') {
    out.push_back("\\");
  }
  std::string cur;
  for (; i < p.size(); i++) {
    // In Shift-JIS the second byte of a character can have the value of a backslash, so the pair
    // is taken whole.
    if (plat::isLeadByte((unsigned char)p[i]) && i + 1 < p.size()) {
      cur += p[i];
      cur += p[++i];
    } else if (p[i] == '\\' || p[i] == '/') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += p[i];
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

int walkPath(const char* path, bool create) {
  // Only a full path on a drive letter, short enough for a path of its own: anything
  // else (relative, UNC, 260 bytes or more) fails at its first step.
  std::string p = path ? path : "";
  bool full = p.size() >= 2 && std::isalpha((unsigned char)p[0]) && p[1] == ':' &&
              (p.size() == 2 || p[2] == '\\' || p[2] == '/');
  if (!full || p.size() >= 260) return 0;
  // Each level is relative to the one before: "C:\A\B" enters "C:\", then "A", then "B". A failure
  // leaves the current folder at the last level reached, and folders made so far remain.
  for (const auto& level : levels(path)) {
    if (plat::setCurrentDir(level)) continue;
    if (!create || !plat::createFolder(level) || !plat::setCurrentDir(level)) return 0;
  }
  return 1;
}

}  // namespace

void SYSinitDrives() {
  std::memset(sysDriveKind, 0, sizeof sysDriveKind);
  for (const auto& d : plat::drives()) {
    if (d.letter < 'A' || d.letter > 'Z') continue;
    int kind = DRIVE_KIND_NONE;
    switch (d.type) {
      case plat::DriveType::Removable: {
        uint32_t spc, bps, freeClusters, total;
        if (!plat::diskFreeSpace(rootOf(d.letter), &spc, &bps, &freeClusters, &total)) {
          kind = DRIVE_KIND_NOMEDIA;
        } else {
          // The size in KiB, with the cluster count cut to whole 1024s: 2880 clusters of 512 bytes
          // give 512 * 2 = 1024, a floppy. The 64-bit cast keeps large media from overflowing.
          uint64_t size = uint64_t(spc) * bps * (total >> 10);
          kind = size < 10241 ? DRIVE_KIND_FLOPPY : DRIVE_KIND_REMOVABLE;
        }
        break;
      }
      case plat::DriveType::Fixed: kind = DRIVE_KIND_HARD; break;
      case plat::DriveType::Network: kind = DRIVE_KIND_NETWORK; break;
      case plat::DriveType::CdRom: kind = DRIVE_KIND_CDROM; break;
      case plat::DriveType::RamDisk: kind = DRIVE_KIND_RAMDISK; break;
      default: break;
    }
    sysDriveKind[d.letter - 'A'] = kind;
  }
}

int SYSdriveKind(const char* path) {
  unsigned char c = path ? path[0] : 0;
  if (c >= 'A' && c <= 'Z') return sysDriveKind[c - 'A'];
  if (c >= 'a' && c <= 'z') return sysDriveKind[c - 'a'];
  return 0;
}

int SYSdiskFree(const char* path, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                uint32_t* freeClusters) {
  uint32_t spc = 0, bps = 0, fc = 0;
  int ok = 0;
  // An absent drive or a null path fails at once, without the ten attempts. The wait also follows
  // a success, so other calls take about 100 ms or more.
  if (SYSdriveKind(path) != 0) {
    std::string root = rootOf(char(std::toupper((unsigned char)path[0])));
    for (int attempt = 0; attempt < 10 && !ok; attempt++) {
      uint32_t total;
      ok = plat::diskFreeSpace(root, &spc, &bps, &fc, &total);
      // A slow drive gets time between the attempts.
      uint32_t start = plat::clockMs();
      while (plat::clockMs() - start < 100) plat::sleepMs(100 - (plat::clockMs() - start));
    }
  }
  if (!ok) spc = bps = fc = 0;
  if (sectorsPerCluster) *sectorsPerCluster = spc;
  if (bytesPerSector) *bytesPerSector = bps;
  if (freeClusters) *freeClusters = fc;
  return ok;
}

uint64_t SYSfolderSize(const char* folder, uint32_t unit) {
  uint64_t u = unit ? unit : 1;
  std::vector<plat::FindData> found;
  if (!plat::findFiles(std::string(folder) + "\\*.*", found)) return 0;
  uint64_t sum = 0;
  for (const auto& f : found) {
    if (f.attributes & plat::FILE_ATTRIBUTE_DIRECTORY) {
      // Skipping names with a leading dot keeps "." and ".." from recursing without end; other
      // folders named that way are left out too.
      if (f.name[0] != '.') sum += SYSfolderSize((std::string(folder) + "\\" + f.name).c_str(), unit);
    } else {
      // Rounds up to whole units: 1000 bytes in units of 512 count as 1024. A unit of 0 was turned
      // into 1 and counts plain bytes.
      sum += (f.size + u - 1) / u * u;
    }
  }
  return sum;
}

int SYSisFolder(const char* path) {
  uint32_t a = plat::fileAttributes(path);
  return a != plat::INVALID_FILE_ATTRIBUTES && (a & plat::FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int SYSfileExists(const char* path) {
  std::vector<plat::FindData> found;
  // A matching folder counts as well, since the search returns folders too.
  return plat::findFiles(path, found) && !found.empty() ? 1 : 0;
}

// Both return 1 with the current folder changed to the path.
int SYSenterPath(const char* path) { return walkPath(path, false); }
int SYSmakePath(const char* path) { return walkPath(path, true); }
