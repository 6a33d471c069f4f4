// ZORDEV_DEVICE_GRAMMAR_MGR: each conversion is a lookup in one section of the
// embedded grammar (zordev_ddb_mgr).
#include "zordev/zordev_device_grammar_mgr.h"

#include <cstdio>

#include "zordev/host/host_cfg.h"
#include "zordev/zordev_ddb_mgr.h"
#include "zordev/zordev_device_grammar_mgr_internal.h"

namespace {

using Section = ZORDEV_DDB_GRAMMAR_ENUM;

// Reverse lookup of a copy of `name`; the copy is normalised on the way.
std::string reverse(Section section, const std::string& name) {
  std::string normalised = name;
  return zordev_ddb::reverse_lookup(section, normalised);
}

// Gives a name the same form the lookups leave in their arguments, so that it can be compared
// directly with their results.
std::string normalised(const std::string& name) {
  std::string text = name;
  zordev_ddb::normalise(text);
  return text;
}

}  // namespace

namespace zordev::grammar {

bool trace_on() { return cfg_is_on("ZORDEV_ENABLE_GRAMMAR_DEBUG", false); }

// The lookup normalises `input` in place, so after it `input` holds the text that was searched
// for, ready for both the fallback and the caller's trace.
std::string strip_speedgrade(const std::string& name, bool empty_if_unknown, std::string& input) {
  input = name;
  std::string result = zordev_ddb::reverse_lookup(Section::STRIP_SPEEDGRADE, input);
  if (result.empty() && !empty_if_unknown) result = input;
  return result;
}

// Tries the name as a package name first. Only if that fails, and conversion is allowed, is it
// taken as an ordering part number: its speed grade is stripped and the resulting package name is
// looked up in turn. `package` therefore stays empty when the first lookup succeeds.
std::string strip_package(const std::string& name, bool skip_package_conversion, bool empty_if_unknown,
                          std::string& input, std::string& package) {
  input = name;
  package.clear();
  std::string result = zordev_ddb::reverse_lookup(Section::STRIP_PACKAGE, input);
  if (result.empty()) {
    if (!skip_package_conversion) {
      package = reverse(Section::STRIP_SPEEDGRADE, input);
      if (!package.empty()) result = reverse(Section::STRIP_PACKAGE, package);
    }
    // The fallback is the normalised original name, not `package`, even when a package name was
    // found but has no programmer name.
    if (result.empty() && !empty_if_unknown) result = input;
  }
  return result;
}

}  // namespace zordev::grammar

using zordev::grammar::trace_on;

std::string ZORDEV_DEVICE_GRAMMAR_MGR::get_package_name(const std::string& name, bool empty_if_unknown) {
  std::string input;
  const std::string result = zordev::grammar::strip_speedgrade(name, empty_if_unknown, input);
  // Printed after the conversion because `input` is filled in by it; the trace shows the
  // normalised name, not the caller's spelling.
  if (trace_on()) {
    std::printf("Map Flow   : Strip Speedgrade\n");
    std::printf("    Input  : %s\n", input.c_str());
    std::printf("    Output : %s\n", result.c_str());
  }
  return result;
}

std::string ZORDEV_DEVICE_GRAMMAR_MGR::get_zor_name(const std::string& name, bool skip_package_conversion,
                                                    bool empty_if_unknown) {
  std::string input;
  std::string package;
  const std::string result =
      zordev::grammar::strip_package(name, skip_package_conversion, empty_if_unknown, input, package);
  if (trace_on()) {
    std::printf("Map Flow   : Strip Package (skip package conversion: %d)\n", skip_package_conversion ? 1 : 0);
    std::printf("    Input0 : %s\n", input.c_str());
    std::printf("    Input1 : %s\n", package.c_str());
    std::printf("    Output : %s\n", result.c_str());
  }
  return result;
}

std::string ZORDEV_DEVICE_GRAMMAR_MGR::get_zor_part_pcf(const std::string& name) {
  return reverse(Section::ZOR_PART_PCF, name);
}

std::string ZORDEV_DEVICE_GRAMMAR_MGR::get_zor_family_pcf(const std::string& name) {
  return reverse(Section::ZOR_FAMILY_PCF, name);
}

void ZORDEV_DEVICE_GRAMMAR_MGR::get_zor_pcfs(const std::string& name, std::string& part_pcf,
                                             std::string& family_pcf) {
  // Without empty_if_unknown, a name that no stripping section knows comes through normalised, so
  // a name already in programmer form still reaches both pcf lookups.
  const std::string zor_name = get_zor_name(name, false, false);
  part_pcf = get_zor_part_pcf(zor_name);
  family_pcf = get_zor_family_pcf(zor_name);
}

std::string ZORDEV_DEVICE_GRAMMAR_MGR::get_dev_part_pcf(const std::string& name) {
  return reverse(Section::DEV_PART_PCF, name);
}

std::string ZORDEV_DEVICE_GRAMMAR_MGR::get_dev_family_pcf(const std::string& name) {
  return reverse(Section::DEV_FAMILY_PCF, name);
}

void ZORDEV_DEVICE_GRAMMAR_MGR::get_dev_pcfs(const std::string& name, std::string& part_pcf,
                                             std::string& family_pcf) {
  // Unlike get_zor_pcfs, nothing is stripped first: the name must already be a device name.
  part_pcf = get_dev_part_pcf(name);
  family_pcf = get_dev_family_pcf(name);
}

std::string ZORDEV_DEVICE_GRAMMAR_MGR::get_pcf_family_pcf(const std::string& name) {
  return reverse(Section::PCF_FAMILY_PCF, name);
}

std::string ZORDEV_DEVICE_GRAMMAR_MGR::get_pcf_device(const std::string& name) {
  std::string key = name;
  // Reads the device-to-part section in the opposite direction, where one part pcf name can list
  // several devices.
  const std::vector<std::string> devices = zordev_ddb::forward_lookup(Section::DEV_PART_PCF, key);
  return devices.empty() ? "" : devices.front();
}

// A direct family entry wins. Otherwise the name is resolved to a part pcf name, as a programmer
// name before a device name, and the family of that part is looked up; the result is "" if that
// part has none.
std::string ZORDEV_DEVICE_GRAMMAR_MGR::get_family(const std::string& name) {
  const std::string family = reverse(Section::FAMILY, name);
  if (!family.empty()) return family;
  std::string part_pcf = get_zor_part_pcf(name);
  if (part_pcf.empty()) part_pcf = get_dev_part_pcf(name);
  if (part_pcf.empty()) return "";
  return reverse(Section::FAMILY, part_pcf);
}

// Both conversions return "" for unknown names, so a fallback to the name itself can't pass for a
// real grammar entry.
bool ZORDEV_DEVICE_GRAMMAR_MGR::use_full_name(const std::string& name) {
  const std::string package = get_package_name(name, true);
  const std::string zor_name = package.empty() ? "" : get_zor_name(package, false, true);
  const std::string text = normalised(name);
  // The empty test keeps a blank name from passing, since three empty strings would compare equal.
  return !text.empty() && text == package && package == zor_name;
}

bool ZORDEV_DEVICE_GRAMMAR_MGR::use_package_name(const std::string& name) {
  // An unknown name stands in as its own package name here, so a name already in package form can
  // qualify.
  const std::string package = get_package_name(name, false);
  // Here a miss must give "": with the fallback, a package name without a programmer name would
  // equal itself and the answer would be true.
  return package == get_zor_name(package, true, true);
}
