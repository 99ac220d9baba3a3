// A stand-in program for the launch tests: writes what it was given (its arguments,
// working folder, prefix, and its Windows path and folder) to the file GP25_PROBE_OUT names and exits with the code
// GP25_PROBE_EXIT gives.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* out = std::getenv("GP25_PROBE_OUT");
  if (!out) return 99;
  FILE* f = std::fopen(out, "w");
  if (!f) return 98;
  char cwd[4096];
  std::fprintf(f, "cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
  const char* prefix = std::getenv("GP25_PREFIX");
  std::fprintf(f, "prefix=%s\n", prefix ? prefix : "");
  for (int i = 1; i < argc; i++) std::fprintf(f, "arg=%s\n", argv[i]);
  const char* module = std::getenv("GP25_MODULE_PATH");
  const char* current = std::getenv("GP25_CURRENT_DIR");
  std::fprintf(f, "module=%s\ncurrent=%s\n", module ? module : "", current ? current : "");
  std::fclose(f);
  const char* code = std::getenv("GP25_PROBE_EXIT");
  return code ? std::atoi(code) : 0;
}
