// zordev_bench: the managers read the databases of the build tree, named by
// the setting that the library reads for their directory.
#include <benchmark/benchmark.h>

#include "zordev/host/host_cfg.h"

int main(int argc, char** argv) {
  cfg_set_value("ZOR_DEVICE_DB_DIR", ZORDEV_SHARE_DIR_BUILT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 64;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
