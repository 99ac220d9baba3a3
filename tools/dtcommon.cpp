#include <cstdio>
#include <fstream>
#include <iterator>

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
  std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    if (!f) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool dtWantsHelp(const DtArgs& args) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}
