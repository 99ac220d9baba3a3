/*
 * Carries out the registry commands list, get, set and delete through the plat registry calls. Key
 * names, value names and string data travel as code page 932 inside and as UTF-8 on the command
 * line and in the output, so text is converted at both edges. dtReg splits the key argument into a
 * root and a path below it, opens or creates that key, does one operation and closes the handle
 * before it reports the result. The helpers above it turn stored bytes into printable text and
 * typed hex back into bytes.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/registry.h"
#include "platform/text.h"
#include "tools/disctool/disctool.h"

using namespace plat;

namespace {

// The separator goes in front of every byte but the first, so {1, 255} gives "01 ff" and empty
// data gives an empty string.
std::string hexBytes(const std::vector<uint8_t>& d) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < d.size(); i++) {
    std::snprintf(buf, sizeof buf, "%02x", d[i]);
    s += (i ? " " : "") + std::string(buf);
  }
  return s;
}

// Every form starts with one type word and a space; the get operation relies on this to cut the
// type off.
std::string showValue(uint32_t type, const std::vector<uint8_t>& d) {
  if (type == REG_SZ) {
    std::string t(d.begin(), d.end());
    // One closing zero is dropped if present, so data stored without a terminator is shown whole.
    if (!t.empty() && t.back() == 0) t.pop_back();
    return "sz " + cp932ToUtf8(t);
  }
  // Dword data that is not four bytes long falls through to the "typeN" hex form, which keeps the
  // copy below inside the data.
  if (type == REG_DWORD && d.size() == 4) {
    uint32_t v;
    std::memcpy(&v, d.data(), 4);
    return "dword " + std::to_string(v);
  }
  if (type == REG_BINARY) return "binary " + hexBytes(d);
  return "type" + std::to_string(type) + " " + hexBytes(d);
}

// Prints the values of k and then descends into its subkeys, depth first. The path serves for the
// printed heading alone, and k stays open for the caller to close.
void listKey(HKey k, const std::string& path) {
  std::printf("[%s]\n", cp932ToUtf8(path).c_str());
  std::string name;
  uint32_t type;
  std::vector<uint8_t> data;
  for (uint32_t i = 0; regEnumValue(k, i, &name, &type, &data) == REG_OK; i++)
    std::printf("  %s = %s\n", name.empty() ? "@" : cp932ToUtf8(name).c_str(), showValue(type, data).c_str());
  // Enumeration goes by index and ends at the first result other than REG_OK. A subkey that cannot
  // be opened is left out and the listing goes on.
  for (uint32_t i = 0; regEnumKey(k, i, &name) == REG_OK; i++) {
    HKey sub;
    if (regOpenKey(k, name, &sub) == REG_OK) {
      listKey(sub, path + "\\" + name);
      regCloseKey(sub);
    }
  }
}

// The text is converted before it is split, so sub comes back ready for the registry calls.
bool parseKey(const std::string& utf8, HKey* root, std::string* sub) {
  return regParsePath(utf8ToCp932(utf8), root, sub);
}

// Separators are removed before the digits are paired, so "01 ff", "01,ff" and "01ff" all give {1,
// 255}. An odd digit count is refused and empty text gives no bytes. After a false result, out may
// already hold the pairs read so far.
bool parseBinary(const std::string& text, std::vector<uint8_t>& out) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != ',' && c != ':') digits += c;
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    char* end;
    std::string two = digits.substr(i, 2);
    unsigned long v = std::strtoul(two.c_str(), &end, 16);
    // strtoul stops at the first character it cannot use, so for "0g" end points at the g and the
    // text is refused.
    if (*end) return false;
    out.push_back(uint8_t(v));
  }
  return true;
}

}  // namespace

int dtReg(const DtArgs& args) {
  if (dtWantsHelp(args) || args.empty()) {
    std::printf(
        "disctool reg list [KEY]                          keys and values below KEY (or all)\n"
        "disctool reg get KEY NAME                        one value\n"
        "disctool reg set KEY NAME sz|dword|binary VALUE  write a value (creates the key)\n"
        "disctool reg delete KEY [NAME]                   delete a value, or the key with its subkeys\n"
        "KEY looks like HKCU\\Software\\Talvero\\SystemInfo; binary values are hex bytes (01 ff),\n"
        "dword values decimal (or 0x hex), NAME @ is the default value.\n");
    // The same text answers a missing operation, which counts as a failure, and a request for
    // help, which does not.
    return args.empty() ? 1 : 0;
  }
  const std::string& op = args[0];
  HKey root;
  std::string sub;
  if (op == "list") {
    if (args.size() > 2) return dtFail("usage: disctool reg list [KEY]");
    if (args.size() == 1) {
      // These handles are the predefined roots, so unlike opened keys they are not closed here.
      for (HKey r : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) listKey(r, regRootName(r));
      return 0;
    }
    if (!parseKey(args[1], &root, &sub)) return dtFail("not a registry key: " + args[1]);
    HKey k;
    if (regOpenKey(root, sub, &k) != REG_OK) return dtFail("no such key: " + args[1]);
    listKey(k, std::string(regRootName(root)) + (sub.empty() ? "" : "\\" + sub));
    regCloseKey(k);
    return 0;
  }
  if (args.size() < 2 || !parseKey(args[1], &root, &sub)) return dtFail("not a registry key");
  std::string name = args.size() > 2 ? utf8ToCp932(args[2]) : std::string();
  // The registry calls know the default value by an empty name; listKey does the reverse and
  // prints an empty name as "@".
  if (name == "@") name.clear();
  if (op == "get") {
    if (args.size() != 3) return dtFail("usage: disctool reg get KEY NAME");
    HKey k;
    if (regOpenKey(root, sub, &k) != REG_OK) return dtFail("no such key: " + args[1]);
    uint32_t type = 0, size = 0;
    // The first query passes no buffer and just learns the size; the second fills a buffer of that
    // size.
    long r = regQueryValue(k, name, &type, nullptr, &size);
    std::vector<uint8_t> data(size);
    if (r == REG_OK) r = regQueryValue(k, name, &type, data.data(), &size);
    regCloseKey(k);
    if (r != REG_OK) return dtFail("no such value: " + args[2]);
    std::string shown = showValue(type, data);
    // Cuts at the first space alone, so "dword 16384" prints 16384 and "sz a b" keeps its inner
    // space as "a b".
    std::printf("%s\n", shown.substr(shown.find(' ') + 1).c_str());
    return 0;
  }
  if (op == "set") {
    if (args.size() != 5) return dtFail("usage: disctool reg set KEY NAME sz|dword|binary VALUE");
    std::vector<uint8_t> data;
    uint32_t type;
    if (args[3] == "sz") {
      type = REG_SZ;
      std::string t = utf8ToCp932(args[4]);
      data.assign(t.begin(), t.end());
      // The terminator is part of the stored data and counts in its size; showValue takes it off
      // again.
      data.push_back(0);
    } else if (args[3] == "dword") {
      type = REG_DWORD;
      char* end;
      unsigned long long v = std::strtoull(args[4].c_str(), &end, 0);
      // Empty text needs its own test because strtoull would read it as 0 with nothing left over.
      // Base 0 takes 0x as hex and a leading 0 as octal, so 010 is 8.
      if (*end || args[4].empty() || v > 0xFFFFFFFFull) return dtFail("not a dword: " + args[4]);
      uint32_t v32 = uint32_t(v);
      data.resize(4);
      std::memcpy(data.data(), &v32, 4);
    } else if (args[3] == "binary") {
      type = REG_BINARY;
      if (!parseBinary(args[4], data)) return dtFail("not hex bytes: " + args[4]);
    } else {
      return dtFail("the type is sz, dword or binary");
    }
    // The value has been parsed by now, so a bad one fails before any key is created.
    HKey k;
    if (regCreateKey(root, sub, &k, nullptr) != REG_OK) return dtFail("cannot create the key " + args[1]);
    long r = regSetValue(k, name, type, data.data(), uint32_t(data.size()));
    regCloseKey(k);
    if (r != REG_OK) return dtFail("cannot write the value");
    return 0;
  }
  if (op == "delete") {
    if (args.size() > 3) return dtFail("usage: disctool reg delete KEY [NAME]");
    if (args.size() == 3) {
      HKey k;
      if (regOpenKey(root, sub, &k) != REG_OK) return dtFail("no such key: " + args[1]);
      long r = regDeleteValue(k, name);
      regCloseKey(k);
      if (r != REG_OK) return dtFail("no such value: " + args[2]);
      return 0;
    }
    // A key is deleted through its parent: "Software\A\B" splits into "Software\A" and "B". With
    // no backslash the parent is empty, which stands for the root itself.
    size_t slash = sub.rfind('\\');
    std::string parent = slash == std::string::npos ? std::string() : sub.substr(0, slash);
    std::string leaf = slash == std::string::npos ? sub : sub.substr(slash + 1);
    // A bare root has an empty path and therefore an empty leaf.
    if (leaf.empty()) return dtFail("a root key cannot be deleted");
    HKey p;
    if (regOpenKey(root, parent, &p) != REG_OK) return dtFail("no such key: " + args[1]);
    long r = regDeleteKey(p, leaf);
    regCloseKey(p);
    if (r != REG_OK) return dtFail("no such key: " + args[1]);
    return 0;
  }
  return dtFail("unknown reg operation '" + op + "'");
}
