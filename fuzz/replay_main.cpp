// Replays every file under the given directories (or the given files) through
// the fuzz target, so a kept corpus is checked on every test run.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void replay(const std::filesystem::path& file, unsigned& count) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ++count;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        if (entry.is_regular_file()) replay(entry.path(), count);
    } else if (std::filesystem::is_regular_file(path)) {
      replay(path, count);
    }
  }
  // An empty input always runs too, so a target without a corpus is exercised.
  LLVMFuzzerTestOneInput(nullptr, 0);
  // stderr: a target may have silenced stdout.
  std::fprintf(stderr, "replayed %u inputs\n", count);
  return 0;
}
