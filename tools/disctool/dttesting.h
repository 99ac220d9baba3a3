#pragma once
// disctool as a person runs it, for its tests: a separate process on the prefix.
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/testing.h"

struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// Runs disctool with the sandbox's prefix; the arguments are passed through the
// shell quoted, as a person would type them.
inline ToolRun disctool(const plat::Sandbox& sb, const std::string& args, const std::string& cwd = "") {
  std::string outFile = sb.scratch() + "/out.txt", errFile = sb.scratch() + "/err.txt";
  std::string cmd = (cwd.empty() ? "" : "cd '" + cwd + "' && ") + "'" + plat::programsDir() + "/disctool' --prefix '" + sb.prefix() + "' " + args + " >'" +
                    outFile + "' 2>'" + errFile + "'";
  int st = std::system(cmd.c_str());
  ToolRun r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, "", ""};
  plat::readHostFile(outFile, r.out);
  plat::readHostFile(errFile, r.err);
  return r;
}

// A RIFF WAVE file of PCM bytes.
inline std::string wavFile(uint16_t channels, uint16_t bits, uint32_t rate, const std::string& pcm) {
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  auto u32 = [&](uint32_t v) { return u16(uint16_t(v)) + u16(uint16_t(v >> 16)); };
  uint16_t align = uint16_t(channels * bits / 8);
  std::string fmt = u16(1) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits);
  std::string body = "WAVEfmt " + u32(16) + fmt + "data" + u32(uint32_t(pcm.size())) + pcm;
  return "RIFF" + u32(uint32_t(body.size())) + body;
}
