// Settings: an in-process overlay first, then the environment.
#pragma once

#include <string>

#include "zordev/host/host_export.h"
#include "zordev/host/host_types.h"

// The value of a setting; "" when unset.
ZOR_HOST_API std::string cfg_get_value(const std::string& name);
// "1", "on", "true", "yes" (any case) are on; "0", "off", "false", "no" are
// off; anything else (unset included) gives `default_value`.
ZOR_HOST_API DROVAK_BOOL cfg_is_on(const std::string& name, bool default_value);

// The overlay, set by the CLI's options and by tests. It shadows the
// environment, including with an empty value.
ZOR_HOST_API void cfg_set_value(const std::string& name, const std::string& value);
ZOR_HOST_API void cfg_clear_value(const std::string& name);

// Sets an overlay value for the lifetime of the object, then restores what
// the overlay held before.
class ZOR_HOST_API ScopedSetting {
 public:
  ScopedSetting(std::string name, const std::string& value);
  ~ScopedSetting();
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  std::string m_name;
  bool m_had_value;
  std::string m_previous;
};
