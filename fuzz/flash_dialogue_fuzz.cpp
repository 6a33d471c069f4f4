// Fuzz target: the interactive flash definition, its answers read from the
// input as standard input. The dialogue reports failures as text only: any
// internal-error report is a finding.
#include <iostream>
#include <sstream>

#include "fuzz_support.h"

namespace {

// Puts std::cin on the answers for the lifetime of the object.
class Answers {
 public:
  explicit Answers(std::string text) : m_answers(std::move(text)), m_saved(std::cin.rdbuf(m_answers.rdbuf())) {
    std::cin.clear();
  }
  ~Answers() {
    std::cin.rdbuf(m_saved);
    std::cin.clear();
  }
  Answers(const Answers&) = delete;
  Answers& operator=(const Answers&) = delete;

 private:
  std::istringstream m_answers;
  std::streambuf* m_saved;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zordev_fuzz::silence_stdout();
  const Answers answers(std::string(reinterpret_cast<const char*>(data), size));
  zordev_fuzz::must_not_report("the flash definition dialogue", [] {
    ZORDEV_FLASH_MANAGER manager(false, 1, true, false);
    manager.gen_flash_ini();
  });
  return 0;
}
