/*
 * Holds the keys and values as a tree in memory and mirrors it to one text file that several
 * processes may share. A read first compares the file's stat with the one last seen and parses the
 * file again when they differ. A change builds a Change, which locks and re-reads, then edits the
 * tree and calls save to write it all out. Parsing replaces the tree, so callers get numbers that
 * stand for a path and are looked up again when used. regInit comes first, as it sets the file
 * names; with an empty prefix the registry lives in memory alone.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "platform/files.h"
#include "platform/text.h"

namespace plat {

namespace {

// The data is the raw bytes the caller gave, so a text holds its closing NUL just when the
// caller's size counted it.
struct Value {
  std::string name;
  uint32_t type;
  std::vector<uint8_t> data;
};

struct Key {
  std::string name;
  std::map<std::string, std::unique_ptr<Key>> subkeys;  // by the name without case
  std::vector<Value> values;
};

// No pointer to a Key is kept: a handle survives a re-read, fails while its key is deleted, and
// works again if a key of the same path is created.
struct Handle {
  HKey root;
  std::vector<std::string> path;  // names without case below the root
};

Key gRoots[3];
std::map<HKey, Handle> gHandles;
HKey gNextHandle = 0x100;
std::string gFile;
std::string gLockFile;
struct stat gFileStat {};
bool gHaveStat = false;

// The order must follow the values of the HKEY constants, because rootIndex turns a constant into
// an index here and in gRoots.
const char* const kRootNames[3] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

int rootIndex(HKey k) {
  if (k >= HKEY_CLASSES_ROOT && k <= HKEY_LOCAL_MACHINE) return int(k - HKEY_CLASSES_ROOT);
  return -1;
}

// Key names are split at '\', never inside a two-byte character; empty names drop out.
std::vector<std::string> splitKey(const std::string& s) {
  std::vector<std::string> out;
  for (auto& part : splitCp932(s, "\\"))
    if (!part.empty()) out.push_back(part);
  return out;
}

// --- the file ---------------------------------------------------------------

std::string escapeName(const std::string& s) {
  // These characters have a meaning in the header line: ']' closes it, '\' separates names and '%'
  // starts an escape, so a%b becomes a%25b. The byte 0x5C is escaped even as the second half of a
  // two-byte character, which lets parseFile split at plain '\' bytes.
  std::string r;
  char buf[8];
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F || c == '%' || c == ']' || c == '\\') {
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      r += buf;
    } else {
      r += char(c);
    }
  }
  return r;
}

// A line feed becomes \x0A, so a value stays on one line of the file. A real backslash is doubled,
// which keeps a text such as \x41 from being read back as an escape.
std::string escapeText(const std::string& s) {
  std::string r = "\"";
  char buf[8];
  for (unsigned char c : s) {
    if (c == '\\' || c == '"') {
      r += '\\';
      r += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      r += buf;
    } else {
      r += char(c);
    }
  }
  return r + "\"";
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at s[pos]; pos ends after the closing quote.
bool parseText(const std::string& s, size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  pos++;
  out.clear();
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    if (c == '\\') {
      if (pos >= s.size()) return false;
      char e = s[pos++];
      if (e == 'x') {
        if (pos + 2 > s.size()) return false;
        int h = hexDigit(s[pos]), l = hexDigit(s[pos + 1]);
        if (h < 0 || l < 0) return false;
        out += char(h * 16 + l);
        pos += 2;
      } else {
        out += e;
      }
    } else {
      out += c;
    }
  }
  return false;
}

// Keys without values get their header too, or they would be gone after the next read. The path
// must arrive already escaped.
void writeKey(std::ostream& f, const Key& k, const std::string& path) {
  f << "[" << path << "]\n";
  for (const auto& v : k.values) {
    f << (v.name.empty() ? std::string("@") : escapeText(v.name)) << "=";
    if (v.type == REG_SZ) {
      std::string t(v.data.begin(), v.data.end());
      // The stored size counts the NUL the programs wrote; keep it exact.
      bool nul = !t.empty() && t.back() == 0;
      // One NUL is taken off and told by the tag: the five bytes of C:\A with its NUL become
      // sz:"C:\\A". Further NULs stay in the text as \x00.
      if (nul) t.pop_back();
      f << (nul ? "sz:" : "sz-nonul:") << escapeText(t) << "\n";
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
      uint32_t d;
      std::memcpy(&d, v.data.data(), 4);
      f << "dword:" << d << "\n";
    } else {
      char buf[4];
      f << "hex(" << v.type << "):";
      for (size_t i = 0; i < v.data.size(); i++) {
        std::snprintf(buf, sizeof buf, "%02x", v.data[i]);
        f << (i ? "," : "") << buf;
      }
      f << "\n";
    }
  }
  f << "\n";
  for (const auto& [lower, sub] : k.subkeys) writeKey(f, *sub, path + "\\" + escapeName(sub->name));
}

// Run after our own write, so that the next refresh does not take it for another program's change.
void rememberStat() {
  gHaveStat = stat(gFile.c_str(), &gFileStat) == 0;
}

bool save() {
  if (gFile.empty()) return true;
  std::ostringstream out;
  out << "; registry of the programs (one [key] a block, values as name=type:value)\n\n";
  for (int i = 0; i < 3; i++) writeKey(out, gRoots[i], kRootNames[i]);
  std::string text = out.str();
  if (!replaceHostFile(gFile, text.data(), text.size())) {
    std::fprintf(stderr, "cannot write the registry file %s: %s\n", gFile.c_str(), std::strerror(errno));
    return false;
  }
  rememberStat();
  return true;
}

Key* findKey(int root, const std::vector<std::string>& path) {
  Key* k = &gRoots[root];
  for (const auto& p : path) {
    auto it = k->subkeys.find(p);
    if (it == k->subkeys.end()) return nullptr;
    k = it->second.get();
  }
  return k;
}

// Returns false at the first line it can't read, with the line number in why; the tree is then
// half filled and refresh clears it.
bool parseFile(const std::string& text, std::string& why) {
  for (auto& r : gRoots) r = Key{};
  for (int i = 0; i < 3; i++) gRoots[i].name = kRootNames[i];
  std::istringstream in(text);
  std::string line;
  Key* cur = nullptr;
  int n = 0;
  while (std::getline(in, line)) {
    n++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return why = "line " + std::to_string(n), false;
      std::string path = line.substr(1, line.size() - 2);
      std::vector<std::string> parts;
      std::string curName;
      // Runs one step past the end so that the last name is stored as well; parts[0] below
      // therefore exists.
      for (size_t i = 0; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '\\') {
          parts.push_back(curName);
          curName.clear();
        } else if (path[i] == '%' && i + 2 < path.size() + 1 && hexDigit(path[i + 1]) >= 0 &&
                   hexDigit(path[i + 2]) >= 0) {
          curName += char(hexDigit(path[i + 1]) * 16 + hexDigit(path[i + 2]));
          i += 2;
        } else {
          curName += path[i];
        }
      }
      int root = -1;
      for (int i = 0; i < 3; i++)
        if (parts[0] == kRootNames[i]) root = i;
      if (root < 0) return why = "line " + std::to_string(n), false;
      cur = &gRoots[root];
      for (size_t i = 1; i < parts.size(); i++) {
        if (parts[i].empty()) return why = "line " + std::to_string(n), false;
        // Parents without a header of their own are created on the way, and a header that comes
        // twice continues the same key.
        auto& slot = cur->subkeys[asciiLower(parts[i])];
        if (!slot) {
          slot = std::make_unique<Key>();
          slot->name = parts[i];
        }
        cur = slot.get();
      }
      continue;
    }
    if (!cur) return why = "line " + std::to_string(n), false;
    Value v;
    size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else if (!parseText(line, pos, v.name)) {
      return why = "line " + std::to_string(n), false;
    }
    if (pos >= line.size() || line[pos] != '=') return why = "line " + std::to_string(n), false;
    pos++;
    std::string rest = line.substr(pos);
    if (rest.rfind("sz:", 0) == 0 || rest.rfind("sz-nonul:", 0) == 0) {
      bool nul = rest[2] == ':';
      size_t p = nul ? 3 : 9;
      std::string t;
      if (!parseText(rest, p, t)) return why = "line " + std::to_string(n), false;
      v.type = REG_SZ;
      v.data.assign(t.begin(), t.end());
      if (nul) v.data.push_back(0);
    } else if (rest.rfind("dword:", 0) == 0) {
      char* end;
      unsigned long long d = std::strtoull(rest.c_str() + 6, &end, 10);
      // Text after the digits or a number beyond 32 bits makes the file unreadable; it is not cut
      // to fit.
      if (*end || d > 0xFFFFFFFFull) return why = "line " + std::to_string(n), false;
      uint32_t d32 = uint32_t(d);
      v.type = REG_DWORD;
      v.data.resize(4);
      std::memcpy(v.data.data(), &d32, 4);
    } else if (rest.rfind("hex(", 0) == 0) {
      size_t close = rest.find("):");
      if (close == std::string::npos) return why = "line " + std::to_string(n), false;
      v.type = uint32_t(std::strtoul(rest.c_str() + 4, nullptr, 10));
      std::string bytes = rest.substr(close + 2);
      // For 00,ff,5c, i goes 0, 3, 6 and ends at 8. Nothing after the colon gives a value of zero
      // bytes.
      for (size_t i = 0; i < bytes.size();) {
        if (i + 2 > bytes.size() || hexDigit(bytes[i]) < 0 || hexDigit(bytes[i + 1]) < 0)
          return why = "line " + std::to_string(n), false;
        v.data.push_back(uint8_t(hexDigit(bytes[i]) * 16 + hexDigit(bytes[i + 1])));
        i += 2;
        if (i < bytes.size() && bytes[i] == ',') i++;
      }
    } else {
      return why = "line " + std::to_string(n), false;
    }
    cur->values.push_back(std::move(v));
  }
  return true;
}

// Another program may have changed the file since we read it (the menu writes, a
// game it started reads and writes): read it again when it changed, or always when
// about to change it.
void refresh(bool always = false) {
  if (gFile.empty()) return;
  struct stat st;
  if (stat(gFile.c_str(), &st) != 0) {
    // The file was there and is gone, so its keys go too. If none had been seen, the tree stays as
    // it is.
    if (gHaveStat) {
      for (auto& r : gRoots) r = Key{};
      gHaveStat = false;
    }
    return;
  }
  // The inode is compared because a file put in place by rename is a new one, even with the same
  // size and time.
  if (!always && gHaveStat && st.st_mtim.tv_sec == gFileStat.st_mtim.tv_sec &&
      st.st_mtim.tv_nsec == gFileStat.st_mtim.tv_nsec && st.st_size == gFileStat.st_size &&
      st.st_ino == gFileStat.st_ino)
    return;
  std::string text, why;
  if (!readHostFile(gFile, text) || !parseFile(text, why)) {
    // The first free name is used, registry.txt.corrupt, then .corrupt1 and so on, so an earlier
    // kept file is not overwritten. The registry goes on empty.
    std::string aside = gFile + ".corrupt";
    for (int i = 1; access(aside.c_str(), F_OK) == 0; i++) aside = gFile + ".corrupt" + std::to_string(i);
    std::fprintf(stderr, "the registry file %s is unreadable (%s); it is kept as %s\n", gFile.c_str(),
                 why.c_str(), aside.c_str());
    std::rename(gFile.c_str(), aside.c_str());
    for (auto& r : gRoots) r = Key{};
    gHaveStat = false;
    return;
  }
  // This stat was taken before the read. If the file is replaced between the two, the older stat
  // won't match and the next refresh reads again; a stat taken now could hide that change.
  gFileStat = st;
  gHaveStat = true;
}

// A change: made under the prefix's registry lock, held from the re-read through the
// rename of the new file, so that of two programs changing the registry at once the
// second changes what the first wrote. Never nested (the lock is per open file).
class Change {
 public:
  Change() {
    if (gFile.empty()) return;
    // The lock has a file of its own because registry.txt is replaced by rename: a lock on it
    // would stay with the old file while another program locks the new one. O_CLOEXEC keeps a
    // program started meanwhile from inheriting the lock.
    fd_ = open(gLockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) std::fprintf(stderr, "cannot lock the registry with %s: %s\n", gLockFile.c_str(), std::strerror(errno));
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    refresh(true);
  }
  ~Change() {
    // Closing releases the lock. A return statement that calls save() has finished it before this
    // destructor runs.
    if (fd_ >= 0) close(fd_);
  }
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;

 private:
  int fd_ = -1;
};

bool handlePath(HKey key, int& root, std::vector<std::string>& path) {
  int r = rootIndex(key);
  if (r >= 0) {
    root = r;
    path.clear();
    return true;
  }
  auto it = gHandles.find(key);
  if (it == gHandles.end()) return false;
  root = rootIndex(it->second.root);
  path = it->second.path;
  return true;
}

// Pass read as false inside a Change, whose constructor has just re-read the file. Null means an
// unknown handle or a deleted key, and callers report both as REG_INVALID_HANDLE.
Key* keyOf(HKey key, bool read = true) {
  if (read) refresh();
  int root;
  std::vector<std::string> path;
  if (!handlePath(key, root, path)) return nullptr;
  return findKey(root, path);
}

// The path must be in lower case, as findKey compares it unchanged. regInit doesn't reset the
// counter, so a handle from before it does not come to mean another key.
HKey newHandle(int root, std::vector<std::string> path) {
  HKey h = gNextHandle++;
  gHandles[h] = Handle{HKEY_CLASSES_ROOT + uint32_t(root), std::move(path)};
  return h;
}

Value* findValue(Key* k, const std::string& name) {
  for (auto& v : k->values)
    if (equalNoCase(v.name, name)) return &v;
  return nullptr;
}

}  // namespace

void regInit(const std::string& prefix) {
  gFile = prefix.empty() ? std::string() : prefix + "/registry.txt";
  gLockFile = prefix.empty() ? std::string() : prefix + "/registry.lock";
  gHandles.clear();
  for (auto& r : gRoots) r = Key{};
  gHaveStat = false;
  refresh();
  // No stat after refresh means the file is absent or was just set aside as unreadable. The calls
  // below each take the lock and re-read, so two programs starting at once add to one file.
  if (!gHaveStat && !gFile.empty()) {
    // A new registry starts with the keys every system of the disc's time had.
    HKey k;
    if (regCreateKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", &k, nullptr) == REG_OK)
      regCloseKey(k);
    if (regCreateKey(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", &k,
                     nullptr) == REG_OK) {
      const char programs[] = "C:\\WINDOWS\\Start Menu\\Programs";
      regSetValue(k, "Programs", REG_SZ, programs, sizeof programs);
      regCloseKey(k);
    }
    // Pages open in a browser; the stand-in is the host's own (platform/process.h).
    if (regCreateKey(HKEY_CLASSES_ROOT, "HTTP\\shell\\open\\command", &k, nullptr) == REG_OK) {
      const char browser[] = "\"C:\\WINDOWS\\BROWSER.EXE\" \"%1\"";
      regSetValue(k, "", REG_SZ, browser, sizeof browser);
      regCloseKey(k);
    }
  }
}

// Walks down from the parent and writes the file just when a key was missing. With Software
// present, Software\X creates one key and reports REG_CREATED_NEW_KEY.
long regCreateKey(HKey parent, const std::string& subkey, HKey* out, uint32_t* disposition) {
  Change change;
  int root;
  std::vector<std::string> path;
  if (!handlePath(parent, root, path)) return REG_INVALID_HANDLE;
  Key* k = findKey(root, path);
  if (!k) return REG_INVALID_HANDLE;  // the key was deleted under the handle
  bool created = false;
  for (const auto& part : splitKey(subkey)) {
    std::string lower = asciiLower(part);
    auto& slot = k->subkeys[lower];
    if (!slot) {
      slot = std::make_unique<Key>();
      slot->name = part;
      created = true;
    }
    k = slot.get();
    path.push_back(lower);
  }
  if (created && !save()) return REG_CANT_WRITE;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  if (out) *out = newHandle(root, path);
  return REG_OK;
}

long regOpenKey(HKey parent, const std::string& subkey, HKey* out) {
  refresh();
  int root;
  std::vector<std::string> path;
  if (!handlePath(parent, root, path)) return REG_INVALID_HANDLE;
  // Checked apart from the subkey, so that a deleted parent is told as a bad handle and a missing
  // subkey as not found.
  if (!findKey(root, path)) return REG_INVALID_HANDLE;
  for (const auto& part : splitKey(subkey)) path.push_back(asciiLower(part));
  if (!findKey(root, path)) return REG_FILE_NOT_FOUND;
  if (out) *out = newHandle(root, path);
  return REG_OK;
}

long regCloseKey(HKey key) {
  if (rootIndex(key) >= 0) return REG_OK;
  return gHandles.erase(key) ? REG_OK : REG_INVALID_HANDLE;
}

long regQueryValue(HKey key, const std::string& name, uint32_t* type, void* data, uint32_t* size) {
  Key* k = keyOf(key);
  if (!k) return REG_INVALID_HANDLE;
  Value* v = findValue(k, name);
  if (!v) return REG_FILE_NOT_FOUND;
  // Stored before the size is checked, so the caller gets the type along with REG_MORE_DATA or a
  // size query too.
  if (type) *type = v->type;
  uint32_t need = uint32_t(v->data.size());
  if (!data) {
    if (size) *size = need;
    return REG_OK;
  }
  if (!size) return REG_INVALID_PARAMETER;
  if (*size < need) {
    *size = need;
    return REG_MORE_DATA;
  }
  if (need) std::memcpy(data, v->data.data(), need);  // an empty value has no bytes to copy from
  *size = need;
  return REG_OK;
}

long regSetValue(HKey key, const std::string& name, uint32_t type, const void* data, uint32_t size) {
  Change change;
  Key* k = keyOf(key, false);
  if (!k) return REG_INVALID_HANDLE;
  // Comes before the value is added, so that a refused call leaves no empty value behind.
  if (size && !data) return REG_INVALID_PARAMETER;
  Value* v = findValue(k, name);
  if (!v) {
    k->values.push_back(Value{name, type, {}});
    v = &k->values.back();
  }
  v->type = type;
  v->data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  return save() ? REG_OK : REG_CANT_WRITE;
}

long regDeleteValue(HKey key, const std::string& name) {
  Change change;
  Key* k = keyOf(key, false);
  if (!k) return REG_INVALID_HANDLE;
  for (size_t i = 0; i < k->values.size(); i++) {
    if (equalNoCase(k->values[i].name, name)) {
      // The values behind it move up by one index, which matters to a caller going through
      // regEnumValue.
      k->values.erase(k->values.begin() + long(i));
      return save() ? REG_OK : REG_CANT_WRITE;
    }
  }
  return REG_FILE_NOT_FOUND;
}

long regEnumKey(HKey key, uint32_t index, std::string* name) {
  Key* k = keyOf(key);
  if (!k) return REG_INVALID_HANDLE;
  if (index >= k->subkeys.size()) return REG_NO_MORE_ITEMS;
  auto it = k->subkeys.begin();
  std::advance(it, index);
  if (name) *name = it->second->name;
  return REG_OK;
}

long regEnumValue(HKey key, uint32_t index, std::string* name, uint32_t* type, std::vector<uint8_t>* data) {
  Key* k = keyOf(key);
  if (!k) return REG_INVALID_HANDLE;
  if (index >= k->values.size()) return REG_NO_MORE_ITEMS;
  const Value& v = k->values[index];
  if (name) *name = v.name;
  if (type) *type = v.type;
  if (data) *data = v.data;
  return REG_OK;
}

long regDeleteKey(HKey parent, const std::string& subkey) {
  Change change;
  int root;
  std::vector<std::string> path;
  if (!handlePath(parent, root, path)) return REG_INVALID_HANDLE;
  std::vector<std::string> parts = splitKey(subkey);
  // An empty subkey would name the parent itself, which this call doesn't delete; so the roots
  // stay too.
  if (parts.empty()) return REG_INVALID_PARAMETER;
  for (size_t i = 0; i + 1 < parts.size(); i++) path.push_back(asciiLower(parts[i]));
  Key* k = findKey(root, path);
  if (!k) return REG_FILE_NOT_FOUND;
  // Erasing the entry frees the whole subtree through the unique_ptrs. Handles below it stay in
  // gHandles and fail when used.
  if (!k->subkeys.erase(asciiLower(parts.back()))) return REG_FILE_NOT_FOUND;
  return save() ? REG_OK : REG_CANT_WRITE;
}

bool regParsePath(const std::string& path, HKey* root, std::string* subkey) {
  static const std::pair<const char*, HKey> names[] = {
      {"HKCU", HKEY_CURRENT_USER},          {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {"HKLM", HKEY_LOCAL_MACHINE},         {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {"HKCR", HKEY_CLASSES_ROOT},          {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
  };
  // HKCU\Software\X has its first backslash at 4 and gives Software\X. Without a backslash, slash
  // is npos and substr takes the whole path as the root's name.
  size_t slash = path.find('\\');
  std::string first = path.substr(0, slash);
  for (auto& [n, k] : names) {
    if (equalNoCase(first, n)) {
      *root = k;
      *subkey = slash == std::string::npos ? std::string() : path.substr(slash + 1);
      return true;
    }
  }
  return false;
}

// A handle from newHandle gives an empty text, even if it stands for a root.
const char* regRootName(HKey root) {
  int r = rootIndex(root);
  return r < 0 ? "" : kRootNames[r];
}

}  // namespace plat
