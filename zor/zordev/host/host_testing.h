// Internal: the host's test seams. The shared library does not export them;
// the tests, benchmarks and fuzzers reach them by linking the libraries'
// objects (zordev_internal).
#pragma once

#include <functional>
#include <string>

#include "zordev/host/host_msg.h"

// Replaces the module directory; "" restores the real one.
void gen_set_module_path_for_testing(const std::string& directory);

// Overrides the build number and service pack; negative values restore the
// compiled ones.
void ver_set_for_testing(int build, int service_pack);

// Every debug message, whatever ZOR_DEBUG_LEVEL says, is also passed to the
// sink (formatted, without a trailing newline added). An empty sink removes
// it.
using DebugSink = std::function<void(MSG_D_LEVEL level, const std::string& text)>;
void msg_set_debug_sink(DebugSink sink);
