/*
 * Saves a shell link as a desktop entry and reads it back. saveShellLink resolves the Windows
 * path, has insidePrefix check the folder it falls in, builds the Exec command from what
 * programExecutable gives for the target, and replaces the file. loadShellLink ignores Name, Exec
 * and Path and fills the link from the Comment and X-Gramport keys. Text is converted from code
 * page 932 and then escaped on the way out, and unescaped and then converted back on the way in.
 */
#include "platform/shlink.h"

#include <cstdlib>
#include <vector>

#include "platform/backend.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace plat {

namespace {

// A desktop entry's string value: backslash and the control characters escaped.
std::string escapeValue(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Works in one pass, so an escaped backslash followed by n gives a backslash and an n, not a line
// feed. An unknown escape yields its second character, and a lone backslash at the end is kept.
std::string unescapeValue(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 's' ? ' ' : c;
  }
  return out;
}

// One argument of Exec, quoted with its reserved characters escaped.
std::string execArg(const std::string& a) {
  std::string out = "\"";
  for (char c : a) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Both sides go through realpath, so a folder under the prefix that is a symbolic link to
// elsewhere is refused. The added slash keeps /a/prefix2 from passing as inside /a/prefix. A
// folder that cannot be resolved counts as outside.
bool insidePrefix(const std::string& host) {
  char* real = realpath(prefixDir().c_str(), nullptr);
  std::string root = real ? real : prefixDir();
  std::free(real);
  // The link's folder exists (it was just made); the file itself may not yet.
  size_t slash = host.rfind('/');
  char* folder = slash == std::string::npos ? nullptr : realpath(host.substr(0, slash).c_str(), nullptr);
  std::string f = folder ? folder : std::string();
  std::free(folder);
  return !f.empty() && (f == root || f.compare(0, root.size() + 1, root + "/") == 0);
}

}  // namespace

bool saveShellLink(const std::string& linkPath, const ShellLink& link) {
  std::string host = resolvePath(linkPath);
  if (host.empty() || !insidePrefix(host)) return false;
  std::string name = linkPath.substr(linkPath.find_last_of("\\:") + 1);
  if (name.size() > 4 && equalNoCase(name.substr(name.size() - 4), ".lnk")) name.resize(name.size() - 4);
  std::string exe = programExecutable(link.target);
  std::string exec;
  if (exe.empty()) {
    exec = execArg(resolvePath(link.target));
  } else if (exe.compare(0, programsDir().size() + 1, programsDir() + "/") == 0) {
    exec = execArg(exe) + " --prefix " + execArg(prefixDir()) + " --exe " + execArg(cp932ToUtf8(fullWindowsPath(link.target)));
  } else {
    exec = execArg(exe);
  }
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + escapeValue(cp932ToUtf8(name)) + "\n";
  text += "Comment=" + escapeValue(cp932ToUtf8(link.description)) + "\n";
  // Exec is escaped twice, first for its quoting and then as a string value: one backslash in the
  // target is two after execArg and four in the file.
  text += "Exec=" + escapeValue(exec) + "\n";
  text += "Path=" + escapeValue(resolvePath(link.workDir)) + "\n";
  text += "X-Gramport-Target=" + escapeValue(cp932ToUtf8(link.target)) + "\n";
  text += "X-Gramport-WorkDir=" + escapeValue(cp932ToUtf8(link.workDir)) + "\n";
  return writeFileReplacing(linkPath, text.data(), text.size());
}

bool loadShellLink(const std::string& linkPath, ShellLink& out) {
  File* f = fileOpen(linkPath);
  if (!f) return false;
  std::string text(size_t(fileSize(f)), '\0');
  size_t got = 0;
  bool ok = fileRead(f, text.data(), text.size(), &got);
  fileClose(f);
  if (!ok || text.compare(0, 15, "[Desktop Entry]") != 0) return false;
  text.resize(got);
  // A missing file or a wrong header leaves out as it was; past this point it is overwritten, even
  // when no target key follows and the result is false.
  out = ShellLink{};
  bool target = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    start = nl == std::string::npos ? text.size() : nl + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = utf8ToCp932(unescapeValue(line.substr(eq + 1)));
    if (key == "Comment") out.description = value;
    if (key == "X-Gramport-WorkDir") out.workDir = value;
    if (key == "X-Gramport-Target") {
      out.target = value;
      target = true;
    }
  }
  return target;
}

}  // namespace plat
