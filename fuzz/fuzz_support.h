// Shared by the fuzz targets: every internal-error report is a clean
// rejection of the input; anything else that escapes (another exception, a
// crash, a sanitizer report, a broken round trip) is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/packed_data.h"
#include "fixtures/probes.h"
#include "zordev/host/host_msg.h"

namespace zordev_fuzz {

// The shared probes of the managers.
using zordev_probe::DevInfoProbe;
using zordev_probe::FlashProbe;

// The throwing report handler, installed once per process.
void install_throwing_handler();

// Runs `body`; a report ends it as a clean rejection of the input. Returns
// whether the body ran to its end.
template <typename Body>
bool run_rejecting(Body&& body) {
  install_throwing_handler();
  try {
    body();
    return true;
  } catch (const ZorInternalError&) {
    return false;
  }
}

// Ends the process with a finding: libFuzzer keeps the input as a crasher.
[[noreturn]] void finding(const std::string& what);

// Runs `body`, which no input may make report: a report is a finding.
template <typename Body>
void must_not_report(const char* what, Body&& body) {
  install_throwing_handler();
  try {
    body();
  } catch (const ZorInternalError& error) {
    finding(std::string(what) + " reported \"" + error.condition() + "\"");
  }
}

// A private scratch directory for targets that need files, made once per
// process and emptied at exit; `subdirectory` is made inside it on demand.
const std::string& scratch_dir();
std::string scratch_subdir(const std::string& subdirectory);
void write_bytes(const std::string& path, const uint8_t* data, size_t size);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Where a loader target writes the compiled database `name`: programmer/
// under the scratch directory, which becomes the device-database directory.
// Stdout is silenced too.
std::string compiled_database_path(const std::string& name);

// Where a generator target writes its source and compiles it: the source in
// the scratch directory, which becomes the device-database directory, and
// the compiled file under programmer/ there. Stdout is silenced too.
struct GenerationPaths {
  std::string source;
  std::string target;
};
GenerationPaths generation_paths(const std::string& source_name, const std::string& target_name);

// What the build made from the shipped sources (share/zordev) and the
// shipped sources themselves (data/).
std::string shipped_share_dir();
std::string shipped_data_dir();

// The code under test prints reports and dialogue text; a fuzzing run has no
// use for them.
void silence_stdout();

// A target's input: its first byte selects how the rest (the body) is used.
struct ModedInput {
  uint8_t mode = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::string text() const { return std::string(reinterpret_cast<const char*>(data), size); }
};
ModedInput split_mode(const uint8_t* data, size_t size);

// A compiled database file around an inflated payload, as the generators
// write it.
using zordev_packed::compiled_database;

// A naming blob for the test-only loaders and the inflated length to claim.
// Mode bit 0 set: the body is the inflated image, which the harness
// compresses, claiming its length; bit 1 also sets its check value right, so
// that mutations reach the section parser. Bit 0 clear: the body is the
// compressed blob and the claim is what it inflates to (up to 1 MiB, else
// the body's length), plus bits 2-3, minus 1.
using zordev_packed::NamingBlob;
NamingBlob naming_blob(const ModedInput& input);

// The setting that carries a user-defined flash, and its debug companion.
inline constexpr const char* kDefinitionSetting = "ZOR_USER_FLASH_DEFINITION";
inline constexpr const char* kDefinitionDebugSetting = "ZOR_USER_FLASH_DEFINITION_DEBUG";

// The INI string of a field text ("@f0@...@f32@") with its password; "" when
// the text cannot be encoded.
std::string definition_of(const std::string& field_text);
// The INI string of one plausible user-defined flash.
const std::string& valid_definition();

}  // namespace zordev_fuzz
