/*
 * Interprets a handful of batch-file lines itself instead of starting a command interpreter.
 * runBatch reads the whole script into memory before executing, so a script can delete its own
 * file midway, then steps an index over the lines, which a goto moves. The two del handlers test
 * the resolved path's shape through levels() and folderOf(); a refusal is logged and the run
 * continues. An unknown line, a missing label or an expired loop ends the run with 1.
 */
#include "platform/batch.h"

#include <cctype>
#include <vector>

#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/text.h"

namespace plat {

namespace {

constexpr uint32_t kLoopLimitMs = 30000;
constexpr uint32_t kLoopPauseMs = 100;

// The levels of a full Windows path ("X:" first); empty when it is not one.
std::vector<std::string> levels(const std::string& p) {
  // The cast matters because code page 932 lead bytes are negative where char is signed, and
  // isalpha is undefined for those.
  if (p.size() < 3 || !std::isalpha((unsigned char)p[0]) || p[1] != ':' || p[2] != '\\') return {};
  std::vector<std::string> parts = splitCp932(p, "\\");
  // A ".." level would make the trailing names differ from the folder really reached, so callers
  // comparing the last levels need it ruled out.
  for (const std::string& s : parts)
    if (s.empty() || s == "." || s == "..") return {};
  return parts;
}

bool startsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && equalNoCase(s.substr(0, prefix.size()), prefix);
}

// The text between the quotes of `"P"` at the start of s; the rest in *rest.
bool quoted(const std::string& s, std::string* out, std::string* rest) {
  if (s.empty() || s[0] != '"') return false;
  // A byte search is enough: no second byte of a code page 932 character equals the quote.
  size_t end = s.find('"', 1);
  if (end == std::string::npos) return false;
  *out = s.substr(1, end - 1);
  *rest = s.substr(end + 1);
  return true;
}

// The folder part of a path (before its last backslash, never inside a character).
std::string folderOf(const std::string& p) {
  std::vector<std::string> parts = splitCp932(p, "\\");
  if (parts.size() < 2) return {};
  std::string out = parts[0];
  // Stops before the last part: "C:\a\b" gives "C:\a".
  for (size_t i = 1; i + 1 < parts.size(); i++) out += "\\" + parts[i];
  return out;
}

std::string lastOf(const std::string& p) {
  std::vector<std::string> parts = splitCp932(p, "\\");
  return parts.empty() ? std::string() : parts.back();
}

struct Run {
  std::string self;  // the batch file's full path
  std::vector<std::string> lines;
};

void delOne(const Run& run, const std::string& given) {
  std::string full = fullWindowsPath(given);
  bool own = !full.empty() && equalNoCase(full, run.self);
  // Only a direct child qualifies: for "...\Gramport Vol.25\Kyr4_1\a.dat" the folder part ends in
  // Kyr4_1 and fails. levels() also checks the last name, which folderOf drops.
  bool inProduct = !full.empty() && given.find_first_of("*?") == std::string::npos &&
                   isProductFolderShape(folderOf(full)) && !levels(full).empty();
  if (!own && !inProduct) {
    debugOut("runBatch : del " + given + " refused: not a file of the product folder");
    return;
  }
  uint32_t a = fileAttributes(full);
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return;
  deleteFile(full);
}

void delAll(const std::string& given) {
  std::string full = fullWindowsPath(given);
  if (full.empty() || lastOf(full) != "*.*" || !isProductFolderShape(folderOf(full))) {
    debugOut("runBatch : del " + given + " refused: not the files of the product folder");
    return;
  }
  std::string folder = folderOf(full);
  // The list is complete before the first delete, so deleting cannot disturb the search.
  // Subfolders stay.
  std::vector<FindData> found;
  if (!findFiles(folder + "\\*.*", found)) return;
  for (const FindData& f : found)
    if (!(f.attributes & FILE_ATTRIBUTE_DIRECTORY)) deleteFile(folder + "\\" + f.name);
}

}  // namespace

bool isProductFolderShape(const std::string& winPath) {
  std::vector<std::string> parts = levels(winPath);
  // The size test comes first because a rejected path gives no levels, and size() - 2 would then
  // wrap.
  return parts.size() >= 3 && equalNoCase(parts[parts.size() - 2], "Talvero") &&
         equalNoCase(parts.back(), "Gramport Vol.25");
}

int runBatch(const std::string& winPath) {
  Run run;
  run.self = fullWindowsPath(winPath);
  File* f = fileOpen(run.self);
  if (!f) {
    debugOut("runBatch : cannot open " + winPath);
    return 1;
  }
  std::string text(size_t(fileSize(f)), '\0');
  size_t got = 0;
  bool ok = fileRead(f, text.data(), text.size(), &got);
  fileClose(f);
  if (!ok) return 1;
  text.resize(got);
  size_t start = 0;
  // A closing newline adds no entry: "a\r\nb\r\n" gives "a" and "b".
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    run.lines.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // One start time serves the whole run, not each loop.
  uint32_t began = clockMs();
  for (size_t pc = 0; pc < run.lines.size(); pc++) {
    const std::string& line = run.lines[pc];
    std::string path, rest;
    if (!line.empty() && line[0] == ':') continue;
    // Each substr offset is its prefix's length (4, 13, 6, 9). The rest must be empty, so text
    // after the closing quote makes the line unknown.
    if (startsWithNoCase(line, "del ") && quoted(line.substr(4), &path, &rest) && rest.empty()) {
      delOne(run, path);
    } else if (startsWithNoCase(line, "echo Y | del ") && quoted(line.substr(13), &path, &rest) && rest.empty()) {
      delAll(path);
    } else if (startsWithNoCase(line, "rmdir ") && quoted(line.substr(6), &path, &rest) && rest.empty()) {
      // The result is ignored: a folder that still has contents stays and the run goes on.
      removeFolder(fullWindowsPath(path));
    } else if (startsWithNoCase(line, "if exist ") && quoted(line.substr(9), &path, &rest) &&
               startsWithNoCase(rest, " goto ") && rest.size() > 6) {
      std::string label = rest.substr(6);
      if (fileAttributes(fullWindowsPath(path)) == INVALID_FILE_ATTRIBUTES) continue;
      size_t target = run.lines.size();
      // Without a break, the last of several equal labels wins.
      for (size_t i = 0; i < run.lines.size(); i++)
        if (!run.lines[i].empty() && run.lines[i][0] == ':' && equalNoCase(run.lines[i].substr(1), label)) target = i;
      if (target == run.lines.size()) {
        debugOut("runBatch : no label " + label);
        return 1;
      }
      // Unsigned subtraction keeps the elapsed time right when the clock wraps.
      if (clockMs() - began >= kLoopLimitMs) {
        debugOut("runBatch : " + path + " still there after 30 s, giving up");
        return 1;
      }
      // On a virtual clock this sleep is what moves time, so without it the limit would never be
      // reached.
      sleepMs(kLoopPauseMs);
      pc = target;
    } else if (line.empty() && pc + 1 == run.lines.size()) {
      break;  // after the last line's end
    } else {
      // An empty line before the last one ends up here too.
      debugOut("runBatch : unknown line '" + line + "'");
      return 1;
    }
  }
  return 0;
}

}  // namespace plat
