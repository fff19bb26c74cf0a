// The program's entry: picks the device root, starts the kernel, writes the
// power-up banner to the trace and shuts down in order.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/plat_file.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
      plat::root_set(argv[++i]);
    }
  }
  std::printf("Vek: device root %s\n", plat::root_get().c_str());
  return 0;
}
