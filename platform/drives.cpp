#include "platform/drives.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "platform/debug.h"
#include "platform/hostfile.h"
#include "platform/text.h"

namespace plat {

namespace {

std::map<char, Drive> gDrives;
std::string gPrefix;
std::string gMapFile;
std::string gCurrent = "C:\\";
std::string gModule;
std::map<char, std::pair<uint64_t, uint64_t>> gSpace;

std::string realOrSelf(const std::string& p) {
  char* r = realpath(p.c_str(), nullptr);
  if (!r) return p;
  std::string s = r;
  std::free(r);
  return s;
}

bool isDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void makeDirs(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i <= path.size(); i++) {
    if ((i == path.size() || path[i] == '/') && !cur.empty()) mkdir(cur.c_str(), 0755);
    if (i < path.size()) cur += path[i];
  }
}

const char* kindName(DriveType t) {
  switch (t) {
    case DriveType::Fixed: return "fixed";
    case DriveType::CdRom: return "cdrom";
    case DriveType::Network: return "network";
    case DriveType::Removable: return "removable";
    case DriveType::RamDisk: return "ramdisk";
    default: return "none";
  }
}

bool kindFromName(const std::string& s, DriveType& t) {
  static const std::pair<const char*, DriveType> kinds[] = {
      {"fixed", DriveType::Fixed},         {"cdrom", DriveType::CdRom},
      {"network", DriveType::Network},     {"removable", DriveType::Removable},
      {"ramdisk", DriveType::RamDisk},
  };
  for (auto& k : kinds)
    if (s == k.first) {
      t = k.second;
      return true;
    }
  return false;
}

// Written as the registry is: checked, flushed and renamed over the old map only when
// whole, so a full disk never leaves an empty map behind. The prefix's own folders are
// named relatively, so that a prefix moved or copied elsewhere keeps working.
bool saveMap() {
  if (gMapFile.empty()) return true;
  std::ostringstream f;
  f << "# Drive map: LETTER: KIND [size=KB] [nomedia] [HOST FOLDER]\n";
  f << "# KIND is fixed, cdrom, network, removable or ramdisk; a relative folder lies in the prefix.\n";
  for (auto& [letter, d] : gDrives) {
    if (d.type == DriveType::CdRom && d.hostDir.empty()) continue;
    f << letter << ": " << kindName(d.type);
    if (d.totalKB) f << " size=" << d.totalKB;
    if (!d.hasMedium) f << " nomedia";
    std::string dir = d.hostDir;
    if (dir.size() > gPrefix.size() + 1 && dir.compare(0, gPrefix.size(), gPrefix) == 0 && dir[gPrefix.size()] == '/')
      dir = dir.substr(gPrefix.size() + 1);
    if (!dir.empty()) f << " " << dir;
    f << "\n";
  }
  std::string text = f.str();
  if (!replaceHostFile(gMapFile, text.data(), text.size())) {
    std::fprintf(stderr, "cannot write the drive map %s: %s\n", gMapFile.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

bool loadMap(std::string* error) {
  std::ifstream f(gMapFile);
  if (!f) return false;
  std::string line;
  int lineNo = 0;
  while (std::getline(f, line)) {
    lineNo++;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string letter, kind;
    in >> letter >> kind;
    Drive d;
    if (letter.size() != 2 || letter[1] != ':' || !std::isalpha((unsigned char)letter[0]) ||
        !kindFromName(kind, d.type)) {
      if (error) *error = gMapFile + ":" + std::to_string(lineNo) + ": not a drive line";
      return false;
    }
    d.letter = char(std::toupper((unsigned char)letter[0]));
    std::string tok;
    std::string rest;
    std::getline(in, rest);
    // Options first, the folder (which may hold blanks) last.
    size_t pos = 0;
    while (true) {
      while (pos < rest.size() && rest[pos] == ' ') pos++;
      size_t end = rest.find(' ', pos);
      std::string word = rest.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      if (word.rfind("size=", 0) == 0) {
        d.totalKB = std::strtoull(word.c_str() + 5, nullptr, 10);
      } else if (word == "nomedia") {
        d.hasMedium = false;
      } else {
        break;
      }
      if (end == std::string::npos) {
        pos = rest.size();
        break;
      }
      pos = end;
    }
    std::string dir = rest.substr(pos);
    while (!dir.empty() && (dir.back() == ' ' || dir.back() == '\r')) dir.pop_back();
    if (!dir.empty() && dir[0] != '/') dir = gPrefix + "/" + dir;
    d.hostDir = dir;
    gDrives[d.letter] = d;
  }
  // Without C: there is no Windows folder and nothing can be made: a map that lost its
  // drives is reported, never taken as it is.
  if (!gDrives.count('C')) {
    if (error) *error = gMapFile + ": " + (gDrives.empty() ? "no drives" : "no drive C:");
    gDrives.clear();
    return false;
  }
  return true;
}

std::vector<std::string> splitComponents(const std::string& s) { return splitCp932(s, "\\/"); }

// Host paths already found, by the full Windows path asked for (a folder's or a
// file's): every component was there and none a link, so the path lay inside its
// drive. A program asks for the same few names again and again, and finding one
// afresh lists each folder on the way whose name is spelt otherwise and follows the
// whole path to its real place. An entry is taken only while each of its components
// is still there and still no link (a look at each): a name removed or renamed
// since, by this program or by another of ours in the same prefix (they start each
// other), is found afresh, and a name not there yet is never kept, so one made
// meanwhile is found too. Also the real path of each drive's folder. Both go when
// the drive map changes.
struct Found {
  std::string host;
  size_t rootLength;  // of the drive's folder, which starts host
};
std::mutex gFoundMutex;
std::unordered_map<std::string, Found> gFound;
std::map<char, std::string> gRoots;
constexpr size_t kFoundMax = 1 << 14;

void forgetFound() {
  std::lock_guard<std::mutex> lock(gFoundMutex);
  gFound.clear();
  gRoots.clear();
}

void keepFound(const std::string& winPath, const std::string& host, size_t rootLength) {
  std::lock_guard<std::mutex> lock(gFoundMutex);
  if (gFound.size() >= kFoundMax) gFound.clear();
  gFound[winPath] = {host, rootLength};
}

// The host path kept for a Windows path, when every component below the drive's
// folder is still there and no link; *rootLength the length of that folder's path.
bool foundHost(const std::string& winPath, std::string& host, size_t* rootLength) {
  {
    std::lock_guard<std::mutex> lock(gFoundMutex);
    auto it = gFound.find(winPath);
    if (it == gFound.end()) return false;
    host = it->second.host;
    *rootLength = it->second.rootLength;
  }
  bool there = true;
  for (size_t at = host.find('/', *rootLength + 1); there; at = host.find('/', at + 1)) {
    struct stat st;
    there = lstat(host.substr(0, at).c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
    if (at == std::string::npos) break;
  }
  if (there) return true;
  std::lock_guard<std::mutex> lock(gFoundMutex);
  gFound.erase(winPath);
  return false;
}

// The drive's folder, its real path where it has one (*real then set).
std::string driveRoot(char letter, bool* real = nullptr) {
  if (real) *real = false;
  const Drive* d = findDrive(letter);
  if (!d || d->hostDir.empty() || !d->hasMedium) return {};
  {
    std::lock_guard<std::mutex> lock(gFoundMutex);
    auto it = gRoots.find(d->letter);
    if (it != gRoots.end()) {
      if (real) *real = true;
      return it->second;
    }
  }
  char* r = realpath(d->hostDir.c_str(), nullptr);
  if (!r) return d->hostDir;
  std::string root = r;
  std::free(r);
  if (real) *real = true;
  std::lock_guard<std::mutex> lock(gFoundMutex);
  gRoots[d->letter] = root;
  return root;
}

bool insideRoot(const std::string& root, const std::string& p) {
  return p == root || (p.size() > root.size() && p.compare(0, root.size(), root) == 0 &&
                       (root.back() == '/' || p[root.size()] == '/'));
}

}  // namespace

bool drivesInit(const std::string& prefix, const std::vector<std::string>& discs, std::string* error) {
  forgetFound();
  gDrives.clear();
  gSpace.clear();
  gCurrent = "C:\\";
  gPrefix = prefix;
  gMapFile = prefix + "/drives.txt";
  std::string why;
  if (!loadMap(&why)) {
    // A map that cannot be read is reported, never replaced by the default.
    if (!why.empty()) {
      if (error) *error = why;
      return false;
    }
    Drive c;
    c.letter = 'C';
    c.type = DriveType::Fixed;
    c.hostDir = prefix + "/drive_c";
    gDrives['C'] = c;
    saveMap();  // when it cannot be written, the next start makes it again
  }
  for (auto& [l, d] : gDrives)
    if ((d.type == DriveType::Fixed || d.type == DriveType::RamDisk) && !d.hostDir.empty()) makeDirs(d.hostDir);
  if (const Drive* c = findDrive('C'); c && !c->hostDir.empty()) {
    makeDirs(c->hostDir + "/WINDOWS/Start Menu/Programs");
    makeDirs(c->hostDir + "/WINDOWS/SYSTEM");
  }
  std::vector<std::string> all = discs;
  if (const char* env = std::getenv("GP25_DISCS")) {
    std::istringstream in(env);
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) all.push_back(line);
  }
  std::string exported;
  for (const auto& d : all) {
    if (!isDir(d)) {
      if (error) *error = "the disc folder " + d + " does not exist";
      return false;
    }
    if (!mountDisc(d)) {
      if (error) *error = "no free drive letter for the disc " + d;
      return false;
    }
    exported += realOrSelf(d) + "\n";
  }
  // Programs started from this one see the same discs.
  if (!exported.empty()) setenv("GP25_DISCS", exported.c_str(), 1);
  // A program started by another of ours begins in the working folder it was given;
  // else in the host's working folder when that lies in a drive.
  gModule.clear();
  if (const char* mod = std::getenv("GP25_MODULE_PATH")) gModule = mod;
  unsetenv("GP25_MODULE_PATH");
  const char* cur = std::getenv("GP25_CURRENT_DIR");
  std::string given = cur ? cur : "";
  unsetenv("GP25_CURRENT_DIR");
  if (given.empty() || !setCurrentDir(given)) {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) {
      std::string win = toWindowsPath(buf);
      if (!win.empty()) setCurrentDir(win);
    }
  }
  return true;
}

std::string moduleFileName() { return gModule; }
void setModuleFileName(const std::string& winPath) { gModule = winPath; }

std::vector<Drive> drives() {
  std::vector<Drive> v;
  for (auto& [l, d] : gDrives) v.push_back(d);
  return v;
}

const Drive* findDrive(char letter) {
  letter = char(std::toupper((unsigned char)letter));
  auto it = gDrives.find(letter);
  return it == gDrives.end() ? nullptr : &it->second;
}

void setDrive(const Drive& d, bool save) {
  Drive n = d;
  n.letter = char(std::toupper((unsigned char)d.letter));
  gDrives[n.letter] = n;
  forgetFound();
  if (save) saveMap();
}

void removeDrive(char letter, bool save) {
  gDrives.erase(char(std::toupper((unsigned char)letter)));
  forgetFound();
  if (save) saveMap();
}

char mountDisc(const std::string& hostDir) {
  std::string real = realOrSelf(hostDir);
  for (auto& [l, d] : gDrives)
    if (d.type == DriveType::CdRom && realOrSelf(d.hostDir) == real) return l;
  for (char l = 'D'; l <= 'Z'; l++) {
    if (gDrives.count(l)) continue;
    Drive d;
    d.letter = l;
    d.type = DriveType::CdRom;
    d.hostDir = real;
    gDrives[l] = d;
    forgetFound();
    return l;
  }
  return 0;
}

std::string windowsDir() { return "C:\\WINDOWS"; }

std::string systemDir() { return "C:\\WINDOWS\\SYSTEM"; }

std::string currentDir() { return gCurrent; }

bool setCurrentDir(const std::string& winPath) {
  std::string full = fullWindowsPath(winPath);
  if (full.empty()) return false;
  std::string host = resolvePath(full);
  if (host.empty() || !isDir(host)) return false;
  gCurrent = full;
  return true;
}

std::string fullWindowsPath(const std::string& winPath) {
  if (winPath.empty()) return gCurrent;
  std::string p = winPath;
  char drive;
  std::string rest;
  if (p.size() >= 2 && p[1] == ':' && std::isalpha((unsigned char)p[0])) {
    drive = char(std::toupper((unsigned char)p[0]));
    rest = p.substr(2);
    if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
      // A drive-relative path: the current folder when it is on that drive.
      std::string base = (gCurrent[0] == drive) ? gCurrent : std::string(1, drive) + ":\\";
      rest = base.substr(2) + "\\" + rest;
    }
  } else if ((p[0] == '\\' || p[0] == '/') && p.size() >= 2 && (p[1] == '\\' || p[1] == '/')) {
    return {};  // network share names are not mapped
  } else if (p[0] == '\\' || p[0] == '/') {
    drive = gCurrent[0];
    rest = p;
  } else {
    drive = gCurrent[0];
    rest = gCurrent.substr(2) + "\\" + p;
  }
  std::vector<std::string> out;
  for (auto& c : splitComponents(rest)) {
    // The window system drops trailing dots and blanks of a name.
    std::string comp = c;
    while (!comp.empty() && (comp.back() == ' ' || comp.back() == '.') && comp != "." && comp != "..")
      comp.pop_back();
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      if (out.empty()) return {};
      out.pop_back();
      continue;
    }
    out.push_back(comp);
  }
  std::string full = std::string(1, drive) + ":\\";
  for (size_t i = 0; i < out.size(); i++) {
    if (i) full += "\\";
    full += out[i];
  }
  return full;
}

std::string resolvePath(const std::string& winPath) {
  std::string full = fullWindowsPath(winPath);
  if (full.empty()) return {};
  // The components, and where each ends in the full path (one backslash between two).
  std::vector<std::string> comps;
  std::vector<size_t> ends;
  for (auto& c : splitComponents(full.substr(3))) {
    if (c.empty()) continue;
    ends.push_back((comps.empty() ? 3 : ends.back() + 1) + c.size());
    comps.push_back(c);
  }
  // From the longest part of the path found before, else from the drive's folder.
  std::string cur;
  size_t have = 0, rootLength = 0;
  for (size_t n = comps.size(); n > 0 && !have; n--)
    if (foundHost(full.substr(0, ends[n - 1]), cur, &rootLength)) have = n;
  // Whether every component so far is there and no link (from a real root): then the
  // path cannot leave the drive.
  bool sure = have > 0;
  std::string root = have ? cur.substr(0, rootLength) : driveRoot(full[0], &sure);
  if (!have) {
    if (root.empty()) return {};
    cur = root;
  }
  bool exists = true;
  for (size_t i = have; i < comps.size(); i++) {
    std::string name = cp932ToUtf8(comps[i]);
    if (exists) {
      std::string candidate = cur + "/" + name;
      struct stat st;
      bool there = lstat(candidate.c_str(), &st) == 0;
      std::string found;
      if (!there) {
        if (DIR* dir = opendir(cur.c_str())) {
          std::string want = asciiLower(name);
          while (dirent* e = readdir(dir)) {
            if (asciiLower(e->d_name) == want) {
              found = e->d_name;
              break;
            }
          }
          closedir(dir);
        }
      }
      if (there || !found.empty()) {
        if (!there) {
          candidate = cur + "/" + found;
          there = lstat(candidate.c_str(), &st) == 0;
        }
        cur = candidate;
        sure = sure && there && !S_ISLNK(st.st_mode);
        if (sure) keepFound(full.substr(0, ends[i]), cur, root.size());
        continue;
      }
      exists = false;
    }
    cur += "/" + name;
  }
  if (sure) return cur;
  // A link inside the drive's folder must not lead out of it. A link whose target
  // does not exist cannot be checked, and creating a file through it would make the
  // file wherever it points: it is refused too.
  std::string probe = cur;
  bool found = false;
  while (true) {
    struct stat st;
    if (lstat(probe.c_str(), &st) == 0) {
      found = true;
      break;
    }
    size_t slash = probe.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    probe = probe.substr(0, slash);
  }
  std::string real = probe;
  if (found) {
    char* r = realpath(probe.c_str(), nullptr);
    if (!r) real.clear();
    else {
      real = r;
      std::free(r);
    }
  }
  if (real.empty() || !insideRoot(root, real)) {
    debugOut("resolvePath : " + full + " leaves its drive");
    return {};
  }
  return cur;
}

std::string toWindowsPath(const std::string& hostPath) {
  std::string real = realOrSelf(hostPath);
  for (auto& [l, d] : gDrives) {
    std::string root = driveRoot(l);
    if (root.empty() || !insideRoot(root, real)) continue;
    std::string rest = real.substr(root.size());
    for (auto& ch : rest)
      if (ch == '/') ch = '\\';
    if (rest.empty() || rest[0] != '\\') rest = "\\" + rest;
    return std::string(1, l) + ":" + utf8ToCp932(rest);
  }
  return {};
}

bool diskSpace(char letter, uint64_t& freeBytes, uint64_t& totalBytes) {
  letter = char(std::toupper((unsigned char)letter));
  auto it = gSpace.find(letter);
  if (it != gSpace.end()) {
    freeBytes = it->second.first;
    totalBytes = it->second.second;
    return true;
  }
  std::string root = driveRoot(letter);
  if (root.empty()) return false;
  struct statvfs sv;
  if (statvfs(root.c_str(), &sv) != 0) return false;
  freeBytes = uint64_t(sv.f_bavail) * sv.f_frsize;
  totalBytes = uint64_t(sv.f_blocks) * sv.f_frsize;
  // A removable medium of a given size holds no more than that.
  if (const Drive* d = findDrive(letter); d && d->totalKB) {
    totalBytes = d->totalKB * 1024;
    freeBytes = std::min(freeBytes, totalBytes);
  }
  return true;
}

void fixDiskSpace(char letter, uint64_t freeBytes, uint64_t totalBytes) {
  gSpace[char(std::toupper((unsigned char)letter))] = {freeBytes, totalBytes};
}
void clearFixedDiskSpace() { gSpace.clear(); }

}  // namespace plat
