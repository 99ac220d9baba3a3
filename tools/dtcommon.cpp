#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/files.h"
#include "tools/disctool.h"

int dtFail(const std::string& message) {
  std::fprintf(stderr, "disctool: %s\n", message.c_str());
  return 1;
}

bool dtReadFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

bool dtWriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  // As the programs replace their files: whole or not at all, and kept through a power loss.
  return plat::replaceHostFile(path, data.data(), data.size());
}

bool dtWantsHelp(const DtArgs& args) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}
