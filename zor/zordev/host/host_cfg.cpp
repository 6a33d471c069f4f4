// Settings: the in-process overlay shadows the environment.
#include "zordev/host/host_cfg.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "zordev/host/host_gen.h"
#include "zordev/host/host_platform.h"

namespace {

struct Overlay {
  std::mutex mutex;
  std::map<std::string, std::string> values;
};

Overlay& overlay() {
  // Built on the first call, so settings can be used from other static initialisers; the language
  // makes this first construction thread-safe.
  static Overlay instance;
  return instance;
}

std::optional<std::string> overlay_value(const std::string& name) {
  Overlay& store = overlay();
  std::lock_guard<std::mutex> lock(store.mutex);
  const auto found = store.values.find(name);
  if (found == store.values.end()) return std::nullopt;
  // Returns a copy made while the lock is held, so the caller's string stays valid if another
  // thread then changes or erases the entry.
  return found->second;
}

// The environment variable as UTF-8; "" when unset. Windows keeps the
// environment in UTF-16: the narrow getenv would give the ANSI code page.
#ifdef _WIN32
std::string environment_value(const std::string& name) {
  const wchar_t* value = _wgetenv(zor_host::platform::wide_from_utf8(name).c_str());
  return value ? zor_host::platform::utf8_from_wide(value) : std::string();
}
#else
std::string environment_value(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}
#endif

}  // namespace

std::string cfg_get_value(const std::string& name) {
  // Tests whether an entry exists, not whether it has text: an overlay entry of "" is returned as
  // it is and the environment is not asked.
  if (auto value = overlay_value(name)) return *value;
  return environment_value(name);
}

DROVAK_BOOL cfg_is_on(const std::string& name, bool default_value) {
  std::string value = cfg_get_value(name);
  stl_tolower(value);
  if (value == "1" || value == "on" || value == "true" || value == "yes") return true;
  if (value == "0" || value == "off" || value == "false" || value == "no") return false;
  return default_value;
}

void cfg_set_value(const std::string& name, const std::string& value) {
  Overlay& store = overlay();
  std::lock_guard<std::mutex> lock(store.mutex);
  store.values[name] = value;
}

void cfg_clear_value(const std::string& name) {
  Overlay& store = overlay();
  std::lock_guard<std::mutex> lock(store.mutex);
  store.values.erase(name);
}

ScopedSetting::ScopedSetting(std::string name, const std::string& value) : m_name(std::move(name)) {
  // Reads the overlay alone. Going through cfg_get_value would pick up an environment value, and
  // the destructor would then leave it behind as an overlay entry.
  const auto previous = overlay_value(m_name);
  m_had_value = previous.has_value();
  if (previous) m_previous = *previous;
  cfg_set_value(m_name, value);
}

ScopedSetting::~ScopedSetting() {
  // A name that had no entry is erased rather than set to "", which would go on hiding the
  // environment. Objects for the same name must end in reverse order of creation, or an older
  // value is put back too late.
  if (m_had_value)
    cfg_set_value(m_name, m_previous);
  else
    cfg_clear_value(m_name);
}
