/*
 * Does file work on Windows paths through POSIX calls: opening, reading, writing, listing,
 * copying, deleting and attributes, plus messages about files that cannot be used. A path is first
 * turned into a host path, by resolvePath for reading, by writablePath for contents or folders to
 * be made, and by entryPath where a link itself is meant; an empty host path means refusal. Open
 * handles are File objects whose descriptor may be shared, each further handle keeping its own
 * place. Whole-file saves and copies end in replaceHostFile. The reported names and their count
 * share one mutex.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>

#include "platform/debug.h"
#include "platform/drives.h"
#include "platform/text.h"

namespace plat {

// A descriptor that closes with the last handle on it.
struct SharedFd {
  int fd;
  explicit SharedFd(int d) : fd(d) {}
  // Not copyable, since a second owner would close the same descriptor number twice.
  SharedFd(const SharedFd&) = delete;
  SharedFd& operator=(const SharedFd&) = delete;
  ~SharedFd() { close(fd); }
};

struct File {
  // Closed by fileClose while shared is empty, otherwise by SharedFd's destructor.
  int fd;
  // Once shared (fileShare), each handle keeps the descriptor and reads at a place of
  // its own; the first one goes on at the descriptor's.
  std::shared_ptr<SharedFd> shared;
  // Set for handles made by fileShare: they use pread and pwrite at place, which leave the
  // descriptor's own offset alone.
  bool ownPlace = false;
  uint64_t place = 0;
};

namespace {

File* wrap(int fd) {
  // Lets a failed open be passed straight in: its -1 becomes a null handle.
  if (fd < 0) return nullptr;
  return new File{fd, nullptr, false, 0};
}

template <typename Bytes>
bool readWhole(const std::string& host, Bytes& out) {
  out.clear();
  File* f = host.empty() ? nullptr : wrap(open(host.c_str(), O_RDONLY | O_CLOEXEC));
  if (!f) return false;
  struct stat st;
  // Opening a folder for reading succeeds on the host, so folders are turned away here.
  bool ok = fstat(f->fd, &st) == 0 && !S_ISDIR(st.st_mode);
  size_t got = 0;
  if (ok && S_ISREG(st.st_mode)) {
    out.resize(size_t(st.st_size));
    ok = fileRead(f, out.data(), out.size(), &got);
    // Drops the zero bytes left by resize when the file turned out shorter than fstat said.
    out.resize(got);
  }
  // On past the size: a file that grew meanwhile, or one without a size (a pipe).
  char more[1 << 16];
  while (ok) {
    ok = fileRead(f, more, sizeof more, &got);
    // A read of nothing is the end of the file, or an error that has already set ok to false.
    // After an error, out still holds the bytes read before it.
    if (!got) break;
    out.insert(out.end(), more, more + got);
  }
  fileClose(f);
  return ok;
}

bool hostStat(const std::string& host, struct stat& st) { return !host.empty() && stat(host.c_str(), &st) == 0; }

// The host path of a file to be changed: a CD-ROM is read-only, as on the disc's
// own systems, so nothing a program writes lands in the user's copy of the disc.
std::string writablePath(const std::string& winPath) {
  // Made full first, so that the drive whose type is checked is the one the name resolves on, also
  // for names relative to the current folder.
  std::string full = fullWindowsPath(winPath);
  const Drive* d = full.empty() ? nullptr : findDrive(full[0]);
  if (!d || d->type == DriveType::CdRom) return {};
  return resolvePath(full);
}

uint32_t attributesOf(const struct stat& st, const std::string& name) {
  uint32_t a = 0;
  // The callers pass lstat's result, so a link to a folder shows as a reparse point and not as a
  // directory.
  if (S_ISLNK(st.st_mode)) a |= FILE_ATTRIBUTE_REPARSE_POINT;
  else if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  else a |= FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == '.') a |= FILE_ATTRIBUTE_HIDDEN;
  return a;
}

// Splits a Windows path into its folder and last part, never inside a two-byte character.
void splitLast(const std::string& p, std::string& folder, std::string& last) {
  size_t cut = std::string::npos;
  for (size_t i = 0; i < p.size(); i++) {
    // The trail byte may equal a backslash, as in 0x83 0x5C, so both bytes are stepped over.
    if (isLeadByte((unsigned char)p[i]) && i + 1 < p.size()) {
      i++;
      continue;
    }
    if (p[i] == '\\' || p[i] == '/' || (i == 1 && p[i] == ':')) cut = i;
  }
  if (cut == std::string::npos) {
    folder = "";
    last = p;
  } else {
    // The separator stays with the folder: "C:\A.DAT" gives "C:\" and "A.DAT", whereas a bare "C:"
    // would mean the drive's current folder. "C:A.DAT" gives "C:" and "A.DAT".
    folder = p.substr(0, cut + 1);
    last = p.substr(cut + 1);
  }
}

// '*' and '?' over bytes (the names are compared after ASCII folding).
bool wildMatch(const std::string& pat, const std::string& name) {
  // Keeps just the latest '*' to fall back on: star is its place in the pattern, mark the place in
  // the name where the text after it is being tried. With "s*1.dat" and "slot1.dat", mark moves
  // from 1 to 4, where "1.dat" fits.
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || pat[p] == name[n])) {
      p++;
      n++;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      // Lets the last '*' swallow one more byte and tries the rest of the pattern again from
      // there.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') p++;
  // The name is used up, so what remains of the pattern may be nothing but stars, which were
  // skipped above.
  return p == pat.size();
}

// The host path of a name itself, a link included: its folder resolved inside the
// drive, then the name as it is there (without case), so that a link is not followed.
// A CD-ROM gives nothing when writable is asked for.
std::string entryPath(const std::string& winPath, bool writable) {
  std::string full = fullWindowsPath(winPath);
  // Three characters or fewer is a bare root such as "C:\" or a path that could not be made full;
  // neither has a last part to look up.
  if (full.size() <= 3) return {};
  const Drive* d = findDrive(full[0]);
  if (!d || (writable && d->type == DriveType::CdRom)) return {};
  std::string folder, last;
  splitLast(full, folder, last);
  std::string parent = resolvePath(folder);
  if (parent.empty() || last.empty()) return {};
  std::string name = cp932ToUtf8(last);
  struct stat st;
  // The exact spelling wins; the folder is searched for another case only when it is absent.
  if (lstat((parent + "/" + name).c_str(), &st) == 0) return parent + "/" + name;
  if (DIR* dir = opendir(parent.c_str())) {
    std::string want = asciiLower(name);
    while (dirent* e = readdir(dir)) {
      if (asciiLower(e->d_name) == want) {
        name = e->d_name;
        break;
      }
    }
    closedir(dir);
  }
  // With no match the given spelling is returned, so a result does not prove the entry exists;
  // callers check with lstat.
  return parent + "/" + name;
}

// Looks at the owner's write bit of the containing folder instead of trying a write, so a
// read-only folder is refused even for root, whom the host would let through.
bool folderWritable(const std::string& hostFile) {
  size_t slash = hostFile.rfind('/');
  if (slash == std::string::npos) return false;
  struct stat st;
  return stat(slash == 0 ? "/" : hostFile.substr(0, slash).c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

// What the host shows of a file a reader gave up on, over what the reader saw.
FileFault hostFault(const std::string& host, FileFault seen) {
  struct stat st;
  // The empty host is tested first, so errno is read just after a stat that failed. ENOTDIR counts
  // as missing because some part of the path is a file, not a folder.
  if (host.empty() || stat(host.c_str(), &st) != 0)
    return host.empty() || errno == ENOENT || errno == ENOTDIR ? FileFault::Missing : FileFault::Unreadable;
  if (S_ISDIR(st.st_mode)) return FileFault::Folder;
  if (S_ISREG(st.st_mode) && st.st_size == 0) return FileFault::Empty;
  // There with data, yet it would not open: its permissions.
  return seen == FileFault::Missing ? FileFault::Unreadable : seen;
}

std::mutex gReportedMutex;
std::set<std::string> gReported;  // the files told of this run
// Counts repeats too, so it can exceed the size of gReported.
uint32_t gReports;

// Counts a report of a file; true only for the first of the run, the one to tell.
bool firstReport(const std::string& name) {
  std::lock_guard<std::mutex> lock(gReportedMutex);
  gReports++;
  return gReported.insert(name).second;
}

// The text may differ from what the reader saw: a CutShort file of zero bytes is told as "empty".
// The member is left out for a missing file or a folder, where no place inside could be meant.
void tellBadFile(const std::string& name, const std::string& host, FileFault seen, const std::string& member) {
  FileFault f = hostFault(host, seen);
  std::string line = std::string(program_invocation_short_name) + ": cannot use " + name;
  if (!host.empty() && host != name) line += " (" + host + ")";
  line += std::string(": ") + fileFaultText(f);
  if (!member.empty() && f != FileFault::Missing && f != FileFault::Folder) line += " at " + member;
  // The debug setting copies the log to standard error already.
  const char* dbg = std::getenv("GP25_DEBUG");
  if (!dbg || std::strcmp(dbg, "1") != 0) {
    std::fprintf(stderr, "%s\n", cp932ToUtf8(line).c_str());
    std::fflush(stderr);
  }
  debugOut(line);
}

}  // namespace

const char* fileFaultText(FileFault f) {
  switch (f) {
    case FileFault::Missing: return "missing";
    case FileFault::Folder: return "a folder, not a file";
    case FileFault::Unreadable: return "cannot be read";
    case FileFault::Empty: return "empty";
    case FileFault::CutShort: return "cut short";
    case FileFault::NotItsKind: return "damaged (not of its kind)";
  }
  return "damaged";
}

void reportBadFile(const std::string& winPath, FileFault seen, const std::string& member) {
  std::string full = fullWindowsPath(winPath);
  // The full path is the key, so a relative name and its full form count as the same file. A path
  // that cannot be made full is told as given, with no host path, and so as missing.
  std::string name = full.empty() ? winPath : full;
  // A file told of already is only counted: its host path is not looked up again.
  if (!firstReport(name)) return;
  tellBadFile(name, full.empty() ? std::string() : resolvePath(full), seen, member);
}

void reportBadHostFile(const std::string& host, FileFault seen) {
  if (firstReport(host)) tellBadFile(host, host, seen, "");
}

uint32_t badFileReports() {
  std::lock_guard<std::mutex> lock(gReportedMutex);
  return gReports;
}

// Files told before will be told again at their next report; the count from badFileReports goes on
// unchanged.
void forgetToldBadFiles() {
  std::lock_guard<std::mutex> lock(gReportedMutex);
  gReported.clear();
}

bool readHostFile(const std::string& host, std::vector<uint8_t>& out) { return readWhole(host, out); }
bool readHostFile(const std::string& host, std::string& out) { return readWhole(host, out); }

// mkdtemp creates the folder and writes the chosen name over the X's in path. An empty TMPDIR
// counts as unset, and a failure gives an empty string.
std::string makeHostTempFolder(const std::string& stem) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
  return mkdtemp(path.data()) ? path : std::string();
}

File* fileOpen(const std::string& winPath) {
  std::string host = resolvePath(winPath);
  struct stat st;
  // Opening a folder read-only would succeed, so it has to be refused before the open.
  if (!hostStat(host, st) || S_ISDIR(st.st_mode)) return nullptr;
  return wrap(open(host.c_str(), O_RDONLY | O_CLOEXEC));
}

// An existing file is emptied at once, before anything is written; writeFileReplacing is the way
// for a save whose older contents matter.
File* fileCreate(const std::string& winPath) {
  std::string host = writablePath(winPath);
  if (host.empty()) return nullptr;
  // Read-only by its attributes means read-only, even for a program run as root.
  struct stat st;
  if (hostStat(host, st) && !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR)) return nullptr;
  return wrap(open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
}

File* fileShare(File* f, uint64_t pos) {
  // Places are handed to pread as a signed off_t, so a larger one would turn negative.
  if (!f || pos > uint64_t(INT64_MAX)) return nullptr;
  // The first sharing moves ownership of the descriptor to SharedFd. f itself keeps ownPlace false
  // and goes on reading with the descriptor's offset.
  if (!f->shared) f->shared = std::make_shared<SharedFd>(f->fd);
  return new File{f->fd, f->shared, true, pos};
}

void fileClose(File* f) {
  if (!f) return;
  // For a shared handle, deleting f drops its reference, and the last one to go closes the
  // descriptor.
  if (!f->shared) close(f->fd);
  delete f;
}

// Reads on until n bytes are in or the file ends. Reaching the end is a success with *got below n,
// so a caller that needs n bytes must compare. A null handle gives false and *got 0.
bool fileRead(File* f, void* buf, size_t n, size_t* got) {
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  while (f && done < n) {
    ssize_t r = f->ownPlace ? pread(f->fd, p + done, n - done, off_t(f->place + done)) : read(f->fd, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      // The bytes before the error count as read, so place moves past them as the descriptor's own
      // offset would.
      if (f->ownPlace) f->place += done;
      if (got) *got = done;
      return false;
    }
    if (r == 0) break;
    done += size_t(r);
  }
  if (f && f->ownPlace) f->place += done;
  if (got) *got = done;
  return f != nullptr;
}

bool fileWrite(File* f, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (f && n > 0) {
    ssize_t w = f->ownPlace ? pwrite(f->fd, p, n, off_t(f->place)) : write(f->fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    // A write of nothing is taken as failure too, otherwise the loop could go round without end.
    // Part of the data may already be in the file by then.
    if (w <= 0) return false;
    if (f->ownPlace) f->place += uint64_t(w);
    p += w;
    n -= size_t(w);
  }
  return f != nullptr;
}

bool fileSeek(File* f, uint64_t pos) {
  // A handle with its own place just records the new one; moving the descriptor's offset would
  // disturb the first handle.
  if (f && f->ownPlace && pos <= uint64_t(INT64_MAX)) {
    f->place = pos;
    return true;
  }
  return f && pos <= uint64_t(INT64_MAX) && lseek(f->fd, off_t(pos), SEEK_SET) == off_t(pos);
}

uint64_t fileSize(File* f) {
  struct stat st;
  if (!f || fstat(f->fd, &st) != 0) return 0;
  return uint64_t(st.st_size);
}

bool writeFileReplacing(const std::string& winPath, const void* data, size_t n) {
  return replaceHostFile(writablePath(winPath), data, n);
}

bool findFiles(const std::string& winPattern, std::vector<FindData>& out) {
  out.clear();
  std::string folder, pattern;
  splitLast(winPattern, folder, pattern);
  // A pattern without a folder, such as "*.DAT", searches the current folder.
  std::string host = resolvePath(folder.empty() ? "." : folder);
  DIR* dir = host.empty() ? nullptr : opendir(host.c_str());
  if (!dir) return false;
  // "*.*" stands for every name, also one without a dot such as "README", which wildMatch would
  // reject for lack of the '.'.
  std::string pat = asciiLower(pattern == "*.*" ? std::string("*") : pattern);
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string win = utf8ToCp932(name);
    if (!wildMatch(pat, asciiLower(win))) continue;
    struct stat st;
    // An entry removed since readdir returned it is left out, and the listing goes on.
    if (lstat((host + "/" + name).c_str(), &st) != 0) continue;
    uint64_t size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    // A link to a file counts with the file's size (a copy reads through it).
    struct stat target;
    if (S_ISLNK(st.st_mode) && stat((host + "/" + name).c_str(), &target) == 0 && S_ISREG(target.st_mode))
      size = uint64_t(target.st_size);
    FindData fd{win, attributesOf(st, name), size};
    out.push_back(fd);
  }
  closedir(dir);
  // readdir gives no useful order; sorting without case makes the listing repeatable.
  std::sort(out.begin(), out.end(), [](const FindData& a, const FindData& b) {
    return asciiLower(a.name) < asciiLower(b.name);
  });
  // True means the folder could be listed; out is empty when nothing matched.
  return true;
}

uint32_t fileAttributes(const std::string& winPath) {
  std::string full = fullWindowsPath(winPath);
  // entryPath refuses a bare root, so "C:\" goes through resolvePath to get its attributes as a
  // folder.
  std::string host = full.size() <= 3 ? resolvePath(full) : entryPath(full, false);
  struct stat st;
  if (host.empty() || lstat(host.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  return attributesOf(st, host.substr(host.rfind('/') + 1));
}

bool setFileAttributes(const std::string& winPath, uint32_t attributes) {
  std::string host = entryPath(winPath, true);
  struct stat st;
  // chmod follows links and could change a file outside the drive, so links are refused.
  if (host.empty() || lstat(host.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  mode_t mode = st.st_mode & 07777;
  // Read-only clears the three write bits, but taking it off gives back the owner's alone: 0664
  // becomes 0444, then 0644. The other attribute bits have no effect.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? mode & ~mode_t(0222) : mode | S_IWUSR;
  return chmod(host.c_str(), mode) == 0;
}

bool createFolder(const std::string& winPath) {
  std::string host = writablePath(winPath);
  // Makes one level: mkdir fails when the parent is missing or the name is already there.
  return !host.empty() && folderWritable(host) && mkdir(host.c_str(), 0755) == 0;
}

bool removeFolder(const std::string& winPath) {
  std::string host = entryPath(winPath, true);
  struct stat st;
  // lstat does not follow a link, so a link to a folder fails this test and stays. rmdir then
  // refuses a folder that still has entries.
  if (host.empty() || lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return rmdir(host.c_str()) == 0;
}

bool copyFile(const std::string& from, const std::string& to, bool failIfExists) {
  std::string dst = writablePath(to);
  if (dst.empty()) return false;
  struct stat st;
  if (failIfExists && stat(dst.c_str(), &st) == 0) return false;
  if (!folderWritable(dst)) return false;
  // Onto itself, the copy would truncate the only data it has.
  struct stat src;
  std::string srcHost = resolvePath(from);
  // Device and inode are compared, not names, so another spelling or a hard link to the same file
  // is caught as well.
  if (!hostStat(srcHost, src) || (stat(dst.c_str(), &st) == 0 && st.st_dev == src.st_dev && st.st_ino == src.st_ino))
    return false;
  File* f = fileOpen(from);
  if (!f) return false;
  uint64_t size = fileSize(f);
  uint64_t freeBytes = 0, totalBytes = 0;
  std::string full = fullWindowsPath(to);
  // Checked before the contents are read into memory. When diskSpace has no answer for the drive,
  // the copy goes ahead.
  if (!full.empty() && diskSpace(full[0], freeBytes, totalBytes) && size > freeBytes) {
    fileClose(f);
    // Set after fileClose, because close may change errno, and the caller can tell a full disk by
    // it.
    errno = ENOSPC;
    return false;
  }
  std::string data(size_t(size), '\0');
  size_t got = 0;
  // A source that shrank after its size was taken fails here, before the destination is touched.
  bool ok = fileRead(f, data.data(), data.size(), &got) && got == data.size();
  fileClose(f);
  return ok && replaceHostFile(dst, data.data(), data.size());
}

bool deleteFile(const std::string& winPath) {
  std::string host = entryPath(winPath, true);
  struct stat st;
  // entryPath and lstat do not follow a last link, so unlink removes the link and leaves its
  // target.
  if (host.empty() || lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlink(host.c_str()) == 0;
}

bool diskFreeSpace(const std::string& rootPath, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                   uint32_t* freeClusters, uint32_t* totalClusters) {
  std::string full = fullWindowsPath(rootPath);
  if (full.empty()) return false;
  uint64_t freeBytes = 0, totalBytes = 0;
  if (!diskSpace(full[0], freeBytes, totalBytes)) return false;
  // Below 32 MB a cluster is one 512-byte sector, otherwise eight, 4096 bytes. The count must fit
  // 32 bits, so the size doubles as needed: 20 TB (20 * 2^40 bytes) gives 5368709120 clusters of
  // 4096, too many, and 2684354560 of 8192.
  uint64_t spc = totalBytes < (32u << 20) ? 1 : 8;
  while ((totalBytes / (512 * spc)) > 0xFFFFFFFFu && spc < 0x10000) spc *= 2;
  uint64_t cluster = 512 * spc;
  if (sectorsPerCluster) *sectorsPerCluster = uint32_t(spc);
  if (bytesPerSector) *bytesPerSector = 512;
  // Rounded down to whole clusters and capped, so a count too large for 32 bits does not wrap to a
  // small one.
  if (freeClusters) *freeClusters = uint32_t(std::min<uint64_t>(freeBytes / cluster, 0xFFFFFFFFu));
  if (totalClusters) *totalClusters = uint32_t(std::min<uint64_t>(totalBytes / cluster, 0xFFFFFFFFu));
  return true;
}

}  // namespace plat
