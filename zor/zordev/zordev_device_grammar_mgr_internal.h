// Internal: the grammar conversions without their traces, for the indexes of
// ZORDEV_MGR that are built from them.
#pragma once

#include <string>

namespace zordev::grammar {

// Whether the stripping operations print their traces (read on every call).
bool trace_on();

// get_package_name without the trace. `input` receives the normalised name.
std::string strip_speedgrade(const std::string& name, bool empty_if_unknown, std::string& input);

// get_zor_name without the trace. `input` receives the normalised name,
// `package` the package name found on the way ("" when none was).
std::string strip_package(const std::string& name, bool skip_package_conversion, bool empty_if_unknown,
                          std::string& input, std::string& package);

}  // namespace zordev::grammar
