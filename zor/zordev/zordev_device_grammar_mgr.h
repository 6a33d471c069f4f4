// ZORDEV_DEVICE_GRAMMAR_MGR: conversions between the name forms of the
// embedded name grammar (ordering part number, package name, programmer name,
// device name, part pcf name, family pcf name, family name).
#pragma once

#include <string>

#include "zordev/zordev_export.h"

// Static only. Every operation normalises its name (leading and trailing white
// space removed, upper case) and works on that text; the caller's string is
// left as it is. An unknown name is not an error: conversions give "" (or the
// normalised name where a fallback applies). The first call decodes the
// embedded grammar; a damaged grammar is reported and ends the process.
//
// With the setting ZORDEV_ENABLE_GRAMMAR_DEBUG on (read on every call), the two
// stripping operations print a trace of what they did on standard output.
class ZORDEV_API ZORDEV_DEVICE_GRAMMAR_MGR {
 public:
  ZORDEV_DEVICE_GRAMMAR_MGR() = delete;

  // The package name of an ordering part number; when the grammar has none,
  // "" if empty_if_unknown, else the normalised name.
  static std::string get_package_name(const std::string& name, bool empty_if_unknown);
  // The programmer name of a package name, or (unless skip_package_conversion)
  // of an ordering part number through its package name; when none is found,
  // "" if empty_if_unknown, else the normalised name.
  static std::string get_zor_name(const std::string& name, bool skip_package_conversion, bool empty_if_unknown);
  // Of a programmer name.
  static std::string get_zor_part_pcf(const std::string& name);
  static std::string get_zor_family_pcf(const std::string& name);
  // Both pcf names of the programmer name of `name`; always assigned.
  static void get_zor_pcfs(const std::string& name, std::string& part_pcf, std::string& family_pcf);
  // Of a device name.
  static std::string get_dev_part_pcf(const std::string& name);
  static std::string get_dev_family_pcf(const std::string& name);
  static void get_dev_pcfs(const std::string& name, std::string& part_pcf, std::string& family_pcf);
  // Of a part pcf name.
  static std::string get_pcf_family_pcf(const std::string& name);
  // The first device listed under the part pcf name, in stored order.
  static std::string get_pcf_device(const std::string& name);
  // The family name of a part pcf name, programmer name or device name.
  static std::string get_family(const std::string& name);
  // True when the name is its own package name and its own programmer name.
  static bool use_full_name(const std::string& name);
  // True when the name's package name is its own programmer name.
  static bool use_package_name(const std::string& name);
};
