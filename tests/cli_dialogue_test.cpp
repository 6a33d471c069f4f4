// The CLI's dialogues on a terminal: a refused answer is named with the rule
// it broke and the same question comes again; Ctrl-D at a question ends the
// dialogue with exit 64 and nothing written. The tool runs on a
// pseudo-terminal, as a person would meet it.
#if !defined(_WIN32)
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// A safety net against a dialogue that never asks: not a measure of speed.
constexpr int kPatienceMs = 20000;

class Terminal {
 public:
  // Runs `tool` with `arguments` on a new pseudo-terminal of `columns`, the
  // settings that move the tool to other data cleared.
  Terminal(const std::string& tool, const std::vector<std::string>& arguments, unsigned short columns = 80) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    m_pid = forkpty(&m_fd, nullptr, nullptr, &size);
    if (m_pid == 0) {
      for (const char* name : {"ZOR_DEVICE_DB_DIR", "ZOR_SUITE_ROOT", "ZOR_USER_FLASH_DEFINITION"}) unsetenv(name);
      std::vector<char*> argv{const_cast<char*>(tool.c_str())};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(tool.c_str(), argv.data());
      _exit(127);
    }
  }
  ~Terminal() {
    if (m_fd >= 0) close(m_fd);
    if (m_pid > 0 && !m_reaped) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool started() const { return m_pid > 0 && m_fd >= 0; }

  // Everything the terminal showed up to and including `text` (which must
  // come); the screen so far is kept for the next wait.
  std::string until(const std::string& text) {
    for (;;) {
      const size_t at = m_screen.find(text);
      if (at != std::string::npos) {
        const std::string shown = m_screen.substr(0, at + text.size());
        m_screen.erase(0, at + text.size());
        return shown;
      }
      if (!read_more()) {
        ADD_FAILURE() << "the terminal never showed '" << text << "'; it showed: " << m_screen;
        return m_screen;
      }
    }
  }

  // A line typed, as Enter ends it.
  void type(const std::string& line) { send(line + "\r"); }
  // Ctrl-D at the start of a line: the end of input.
  void end_input() { send("\x04"); }

  // The exit status, after the rest of the output is read.
  int status() {
    while (read_more()) {
    }
    int raw = 0;
    waitpid(m_pid, &raw, 0);
    m_reaped = true;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  const std::string& rest() const { return m_screen; }

 private:
  void send(const std::string& text) { ASSERT_EQ(static_cast<ssize_t>(text.size()), write(m_fd, text.data(), text.size())); }

  bool read_more() {
    pollfd ready{m_fd, POLLIN, 0};
    if (poll(&ready, 1, kPatienceMs) <= 0) return false;
    char buffer[4096];
    const ssize_t got = read(m_fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    m_screen.append(buffer, static_cast<size_t>(got));
    return true;
  }

  pid_t m_pid = -1;
  int m_fd = -1;
  bool m_reaped = false;
  std::string m_screen;
};

// Types an answer and waits for the next question.
void answer(Terminal& terminal, const std::string& text, const std::string& next) {
  terminal.type(text);
  terminal.until(next);
}

// Types a refused answer; what the tool said between the echo of the answer
// and the same question asked again (its lines end in CR LF on a terminal).
std::string refusal(Terminal& terminal, const std::string& text, const std::string& question) {
  terminal.type(text);
  const std::string shown = terminal.until(question);
  const std::string echo = text + "\r\n";
  if (shown.rfind(echo, 0) != 0 || shown.size() < echo.size() + question.size() + 2) return "(not asked again) " + shown;
  return shown.substr(echo.size(), shown.size() - echo.size() - question.size() - 2);
}

TEST(CliDialogue, FlashDefineAsksAgainNamingTheRule) {
  Terminal terminal(zordev_test::built_cli(), {"flash", "define"});
  ASSERT_TRUE(terminal.started());
  const std::string count = "Number of 3rd party flash to define (max 3) : ";
  terminal.until(count);
  EXPECT_EQ("Invalid input or too many flash to define: give 1, 2 or 3", refusal(terminal, "4", count));
  answer(terminal, "1", "Manufacture Name : ");
  EXPECT_EQ("Invalid input: 'ACME_FLASH_MAKER_NAME' is empty or longer than 19 characters; give 1 to 19 printable "
            "characters, none of @ # ;",
            refusal(terminal, "ACME_FLASH_MAKER_NAME", "Manufacture Name : "));
  answer(terminal, "acme", "Device Name : ");
  const std::string memory_id = "Memory ID (hex) [1 - FE] : ";
  answer(terminal, "userflash", memory_id);
  EXPECT_EQ("Invalid input: 'FF' is not 1 to FE (hex)", refusal(terminal, "FF", memory_id));
  EXPECT_EQ("Invalid input: 'zz' is not a number; give 1 to FE (hex)", refusal(terminal, "zz", memory_id));
  const std::string type_index = "Memory Type Index [-1/0/1/2] : ";
  const char* const to_type_index[][2] = {
      {"19", "Memory ID Index [0/1/2] : "}, {"2", "Memory Type (hex) [0 - FF] : "}, {"BA", type_index.c_str()}};
  for (const auto& [text, next] : to_type_index) answer(terminal, text, next);
  // The memory ID is at position 2 already.
  EXPECT_EQ("Invalid input: Memory ID, Memory Type and Manufacturer ID index cannot be at the same location",
            refusal(terminal, "2", type_index));
  const std::string extended = "Support Extended Mode [Y/N] : ";
  const char* const to_extended[][2] = {{"1", "Manufacturer ID (hex) [1 - FE] : "},
                                        {"9d", "Manufacturer ID Index [0/1/2] : "},
                                        {"0", extended.c_str()}};
  for (const auto& [text, next] : to_extended) answer(terminal, text, next);
  EXPECT_EQ("Invalid input: 'YES' is not Y or N", refusal(terminal, "YES", extended));
  const std::string divisor = "Protection Divisor (hex) [-1/3 - 20] : ";
  const char* const to_divisor[][2] = {
      {"Y", "Micron flow [Y/N] : "},
      {"y", "Spansion flow [Y/N] : "},
      {"N", "Protected after power-up [Y/N] : "},
      {"n", "Is AAI mode [Y/N] : "},
      {"N", "Read flag status [Y/N] : "},
      {"Y", "Die count [1/2] : "},
      {"1", "Memory Density [1 - 2048 Mbit] : "},
      {"256", "Sector Size [1 - 1024 Kbyte] : "},
      {"64", "Bulk Erase time [1 - 900 seconds] : "},
      {"240", "Sector Erase Time [1 - 60 seconds] : "},
      {"1", "Page Program Time [1000 - 1000000 microseconds] : "},
      {"1000", "Protection Mask (hex) [0 - FF] : "},
      {"7C", "Protection Value (hex) [0 - FF] : "},
      {"5C", "Unprotect Value (hex) [0 - FF] : "},
      {"0", divisor.c_str()},
  };
  for (const auto& [text, next] : to_divisor) answer(terminal, text, next);
  // 20 (hex) is the prompt's bound, but a divisor of 32 never loads.
  EXPECT_EQ("Invalid input: '20' is not -1 or 3 to 1F (hex)", refusal(terminal, "20", divisor));
  const char* const to_end[][2] = {{"-1", "Bottom Value (bit location) [-1/0 - 7] : "},
                                   {"5", "SDM Support [Y/N] : "},
                                   {"N", "AS Configuration Voltage : "},
                                   {"3.3V", "INI : "}};
  for (const auto& [text, next] : to_end) answer(terminal, text, next);
  EXPECT_EQ(0, terminal.status()) << terminal.rest();
}

TEST(CliDialogue, CtrlDAtAQuestionEndsWithNothingWritten) {
  const char* const answers[][2] = {
      {"1", "Manufacture Name : "}, {"acme", "Device Name : "}, {"userflash", "Memory ID (hex) [1 - FE] : "}};
  for (const size_t answered : {0u, 3u}) {
    SCOPED_TRACE(answered);
    Terminal terminal(zordev_test::built_cli(), {"flash", "define"});
    ASSERT_TRUE(terminal.started());
    terminal.until("Number of 3rd party flash to define (max 3) : ");
    for (size_t i = 0; i < answered; ++i) answer(terminal, answers[i][0], answers[i][1]);
    terminal.end_input();
    EXPECT_EQ(64, terminal.status());
    // The prompt's line ends; the message stands on a line of its own.
    EXPECT_EQ("\r\nzordev: no answer: nothing written\r\n", terminal.rest());
  }
}

TEST(CliDialogue, HpsSpiAddAsksAgainAndCtrlDWritesNothing) {
  const zordev_test::TempDir tree;
  const std::string tool = zordev_test::copy_tool_tree(tree.path());
  Terminal terminal(tool, {"hps", "spi", "add", "mask=0xFFFFFF"});
  ASSERT_TRUE(terminal.started());
  const std::string siid = "Silicon ID (hex) [Cannot be all 0's or all 1's]: ";
  terminal.until(siid);
  EXPECT_EQ("Invalid input: '0x1000000' is not 1 to 4 identification bytes as the flash answers them (EF,40,18, "
            "'EF 40 18', EF4018, 0xEF4018, ef:40:18 or EF-40-18), not all 0s or all 1s in its low 24 bits",
            refusal(terminal, "0x1000000", siid));
  // mask was given: the next question is the extended ID.
  const std::string ext_mask = "Extensive Silicon Mask (hex) [0/FF]: ";
  answer(terminal, "0x1840EF", "Extensive Silicon ID (hex): ");
  answer(terminal, "0", ext_mask);
  EXPECT_EQ("Invalid input: 'F' is not 0 or FF (hex)", refusal(terminal, "F", ext_mask));
  const std::string density = "Memory Density [1 - 2048 Mbit]: ";
  const char* const to_density[][2] = {
      {"0", "Manufacturer: "}, {"WINBOND", "Device name: "}, {"W25Q128JV", density.c_str()}};
  for (const auto& [text, next] : to_density) answer(terminal, text, next);
  EXPECT_EQ("Invalid input: '24' is not a power of two from 1 to 2048 (Mbit)", refusal(terminal, "24", density));
  terminal.end_input();
  EXPECT_EQ(64, terminal.status());
  EXPECT_EQ("\r\nzordev: no answer: nothing written\r\n", terminal.rest());
  EXPECT_FALSE(std::filesystem::exists(tree.path() / "lib" / "zor_flash.ini"));
}

// Help fits the terminal it is shown on, whatever its width.
TEST(CliDialogue, HelpWrapsToTheTerminalsWidth) {
  for (const unsigned short columns : {60, 132}) {
    SCOPED_TRACE(columns);
    Terminal terminal(zordev_test::built_cli(), {"flash", "list", "--help"}, columns);
    ASSERT_TRUE(terminal.started());
    EXPECT_EQ(0, terminal.status());
    size_t widest = 0;
    std::string line;
    for (const char c : terminal.rest()) {
      if (c == '\n') {
        widest = std::max(widest, line.size());
        line.clear();
      } else if (c != '\r') {
        line += c;
      }
    }
    EXPECT_LE(widest, columns);
    // Wide enough terminals get lines longer than 80: nothing is cut early.
    if (columns > 80) {
      EXPECT_GT(widest, 80u);
    }
  }
}

}  // namespace
#endif
