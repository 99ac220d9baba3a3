#include "platform/hostfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace plat {

namespace {

// When this process began: a temporary file last written before it belongs to a
// replacement that no running program of ours can still be making.
struct timespec startTime() {
  struct timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}
const struct timespec gStarted = startTime();

const char kTmpMark[] = ".gp25tmp.";
const size_t kTmpSuffix = 6;  // mkostemp's letters

// Our own temporary name: "<name>.gp25tmp." and six of mkostemp's letters.
bool isOurTemporary(const char* name) {
  size_t n = std::strlen(name), mark = sizeof kTmpMark - 1;
  if (n <= mark + kTmpSuffix || std::memcmp(name + n - kTmpSuffix - mark, kTmpMark, mark) != 0) return false;
  for (size_t i = n - kTmpSuffix; i < n; i++)
    if (!std::isalnum((unsigned char)name[i])) return false;
  return true;
}

// Removes the temporary files a killed replacement left in the folder: only our own
// names, only regular files last written before this process began, and only those
// no writer holds (a writer keeps its file locked until it is renamed).
void removeLeftTemporaries(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    if (!isOurTemporary(e->d_name)) continue;
    std::string path = folder + "/" + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_mtim.tv_sec > gStarted.tv_sec ||
        (st.st_mtim.tv_sec == gStarted.tv_sec && st.st_mtim.tv_nsec >= gStarted.tv_nsec))
      continue;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
    close(fd);
  }
  closedir(dir);
}

std::string folderOf(const std::string& host) {
  size_t slash = host.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
}

}  // namespace

bool hostReplaceBegin(HostReplacement& r, const std::string& host) {
  r = HostReplacement{};
  if (host.empty()) return false;
  // A file the user made read-only stays as it is, as a plain create would leave it.
  struct stat old;
  bool existed = stat(host.c_str(), &old) == 0;
  if (existed && (S_ISDIR(old.st_mode) || !(old.st_mode & S_IWUSR))) {
    errno = S_ISDIR(old.st_mode) ? EISDIR : EACCES;
    return false;
  }
  removeLeftTemporaries(folderOf(host));
  // A temporary name of its own: two programs replacing the file at once never write
  // into one another's temporary file. Locked until it is renamed, so that another
  // program's clearing of left temporaries passes it by.
  std::string tmp = host + kTmpMark + "XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  r.host = host;
  r.tmp = tmp;
  r.fd = fd;
  if (flock(fd, LOCK_EX) != 0 || fchmod(fd, existed ? (old.st_mode & 07777) : 0644) != 0) {
    hostReplaceAbandon(r);
    return false;
  }
  return true;
}

bool hostReplaceWrite(HostReplacement& r, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  size_t left = n;
  while (left > 0) {
    ssize_t w = write(r.fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    p += w;
    left -= size_t(w);
  }
  return true;
}

bool hostReplaceFinish(HostReplacement& r) {
  bool ok = fsync(r.fd) == 0;
  // Renamed while still open and locked; the data are on the disc since the fsync.
  if (ok && rename(r.tmp.c_str(), r.host.c_str()) != 0) ok = false;
  if (!ok) {
    hostReplaceAbandon(r);
    return false;
  }
  close(r.fd);
  r.fd = -1;
  // The rename is only kept through a power loss once the folder is written too.
  int dfd = open(folderOf(r.host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

void hostReplaceAbandon(HostReplacement& r) {
  if (r.fd < 0) return;
  int saved = errno;
  unlink(r.tmp.c_str());
  close(r.fd);
  r.fd = -1;
  errno = saved;
}

bool replaceHostFile(const std::string& host, const void* data, size_t n) {
  HostReplacement r;
  if (!hostReplaceBegin(r, host)) return false;
  if (!hostReplaceWrite(r, data, n)) {
    hostReplaceAbandon(r);
    return false;
  }
  return hostReplaceFinish(r);
}

}  // namespace plat
