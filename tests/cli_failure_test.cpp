// The CLI's failures, told as they are: output that did not arrive is a
// failure, a file the user named wrongly is the user's mistake (not an
// internal error), and the library's messages never mix with the result.
#if !defined(_WIN32)
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using zordev_test::CliRun;

// Ends right after the last option of env, so a caller can append NAME=value settings before the
// tool's path. Clearing the three variables keeps a developer's own environment from changing
// which data the tests read.
constexpr const char* kClearedSettings = "env -u ZOR_DEVICE_DB_DIR -u ZOR_SUITE_ROOT -u ZOR_USER_FLASH_DEFINITION";

// The built CLI on its shipped data, stdout sent where `redirect` says (a
// shell redirection such as ">/dev/full"); stderr is kept.
CliRun run_redirected(const std::string& arguments, const std::string& redirect) {
  // The directory outlives the run: the returned value, with the text of err in it, is built
  // before dir is destroyed.
  const zordev_test::TempDir dir;
  const std::string err = dir.file("err");
  // The path of the tool is quoted, but `arguments` goes in as it is, so the shell splits it into
  // words and a caller must quote whatever has to stay whole. Reading from /dev/null gives a
  // command that asks a question an end of input instead of a wait.
  const std::string command = std::string(kClearedSettings) + " '" + zordev_test::built_cli() + "' " + arguments +
                              " </dev/null " + redirect + " 2>'" + err + "'";
  // system() returns a wait status, not an exit code, so it must be unpacked before it is
  // compared. A shell that ended by a signal gives -1, which matches none of the expected
  // statuses. The output field stays empty because stdout went to `redirect`.
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", zordev_test::read_text(err)};
}

// The size is compared first because text.size() - end.size() is unsigned: for a text shorter than
// `end` it would wrap to a huge position and compare() would throw.
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One command per group and per way of printing (the output layer's
// formats, a plain line, the help, the library's own report).
constexpr const char* kPrintingCommands[] = {
    "--version",
    "--help",
    "flash --help",
    "flash list",
    "flash list --json",
    "flash list --format markdown",
    "flash makers --format csv",
    "flash match 20,BA,19",
    "devinfo show --part QZ7Y114R31C6",
    "devinfo report 2",
    "catalogue part QZ7Y114R31C6 --format kv",
    "name package QZ7Y114R31C6",
    "opn hash QZ7Y114R31C6",
    "enum name block 1",
    "hps spi --format table",
    "hps select 0x4BA00477 --json",
};

// Runs each printing command against each sink, 16 by 2. A command that ignored a failed write or
// a failed final flush would exit with 0 here, and a script would take a missing result for a good
// one.
TEST(CliOutput, EveryCommandFailsWhenItsOutputDoesNotArrive) {
  struct Sink {
    const char* redirect;
    // The system's own text for the error, ENOSPC for the full device and EBADF for the closed
    // descriptor.
    const char* reason;
  };
  // A full device, a closed stdout.
  const Sink kSinks[] = {
      {">/dev/full", "No space left on device"},
      {">&-", "Bad file descriptor"},
  };
  for (const char* command : kPrintingCommands)
    for (const Sink& sink : kSinks) {
      SCOPED_TRACE(std::string(command) + " " + sink.redirect);
      const CliRun run = run_redirected(command, sink.redirect);
      EXPECT_EQ(2, run.status);
      // Only the end is compared, so a command may print other messages first, but this line must
      // be the last one.
      EXPECT_TRUE(ends_with(run.err, std::string("zordev: cannot write standard output: ") + sink.reason + "\n"))
          << run.err;
    }
}

// `tool` with `arguments` where no file may grow past `blocks` of 1 KiB and
// SIGXFSZ is ignored: a write past the limit fails with EFBIG, as a write to
// a full disk fails with ENOSPC.
CliRun run_limited(const std::string& tool, const std::string& arguments, int blocks) {
  // Needs bash, for pipefail. The limit is set inside the parentheses, so it binds the tool but
  // not the cat that saves the messages. The ignored signal is inherited by the tool; without the
  // trap, SIGXFSZ would kill it before it could report anything. With pipefail the pipeline
  // returns the tool's status, since a cat that succeeds would otherwise hide it behind 0. Unless
  // `arguments` redirects it, stdout ends up in the same text as stderr.
  const zordev_test::TempDir dir;
  // The messages pass a pipe, which the limit does not cut.
  const std::string command = "set -o pipefail; trap '' XFSZ; (ulimit -f " + std::to_string(blocks) + "; " +
                              kClearedSettings + " '" + tool + "' " + arguments + " </dev/null) 2>&1 | cat >'" +
                              dir.file("err") + "'";
  // A script file saves a second level of quoting: the command already holds single-quoted paths
  // and could not simply be put between single quotes for `bash -c`. It is written here, outside
  // the limit.
  zordev_test::write_text(dir.file("command.sh"), command);
  const int raw = std::system(("bash '" + dir.file("command.sh") + "'").c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", zordev_test::read_text(dir.file("err"))};
}

// Covers four ways of writing a file: stdout redirected to one, a dump, a compiled database and
// the settings file. Apart from the first, they run with a limit of 0 blocks, so not even the
// first byte can be stored.
TEST(CliOutput, AFileThatCannotGrowIsAFailure) {
  const zordev_test::TempDir dir;
  // The redirection travels inside `arguments`, so only stdout goes to the limited file and the
  // message still reaches the pipe. With one block, the first 1024 bytes fit and the failure comes
  // in the middle of the list.
  const CliRun list = run_limited(zordev_test::built_cli(), "flash list >'" + dir.file("list.txt") + "'", 1);
  EXPECT_EQ(2, list.status);
  EXPECT_TRUE(ends_with(list.err, "zordev: cannot write standard output: File too large\n")) << list.err;

  const std::string csv = dir.file("flash.csv");
  const CliRun dump = run_limited(zordev_test::built_cli(), "flash dump -o '" + csv + "'", 0);
  EXPECT_EQ(2, dump.status);
  // The whole text is compared, and stdout is merged into it, so this also shows that the dump
  // printed nothing else.
  EXPECT_EQ("zordev: cannot write " + csv + ": File too large; it is unchanged\n", dump.err);
  // The target did not exist before, so "unchanged" means that no empty or partial file may be
  // left behind.
  EXPECT_FALSE(std::filesystem::exists(csv));

  const std::string pcf = dir.file("zor_flash.pcf");
  const CliRun generate = run_limited(zordev_test::built_cli(),
                                      "flash generate '" + std::string(ZORDEV_SOURCE_DIR) + "/data/flash_info.csv' '" +
                                          pcf + "'",
                                      0);
  EXPECT_EQ(2, generate.status);
  // Position 0 means the library's own report comes first; the CLI's line is looked for separately
  // below, because it follows that report.
  EXPECT_EQ(0u, generate.err.find("ZORDEV error: cannot write " + pcf + ": File too large (zordev_flash_manager:"))
      << generate.err;
  EXPECT_NE(std::string::npos, generate.err.find("zordev: internal error: fio_replace_file(target, data, size)"));

  // The settings file beside the library of a tree of its own.
  const zordev_test::TempDir tree;
  // The settings file is written beside the library the tool runs with, so a private copy of the
  // tree keeps this test out of the built one that the other tests use.
  const std::string tool = zordev_test::copy_tool_tree(tree.path());
  zordev_test::write_text(dir.file("section.bin"), "QZSPI");
  const CliRun ini = run_limited(tool, "ini write hps-nand '" + dir.file("section.bin") + "'", 0);
  EXPECT_EQ(2, ini.status);
  const std::string settings = (tree.path() / "lib" / "zor_flash.ini").string();
  EXPECT_EQ("zordev: cannot rewrite zor_flash.ini: cannot write " + settings + ": File too large; it is unchanged\n",
            ini.err);
  EXPECT_FALSE(std::filesystem::exists(settings));
}

// The counterpart of the failing sinks: checking the output must not replace a command's own
// status. A list that arrives stays 0, and a match that finds nothing stays 1 instead of becoming
// 0 or 2.
TEST(CliOutput, AStdoutThatTakesEverythingLeavesTheStatusAsItWas) {
  EXPECT_EQ(0, run_redirected("flash list --json", ">/dev/null").status);
  const CliRun missing = run_redirected("flash match 00,00,00", ">/dev/null");
  EXPECT_EQ(1, missing.status) << missing.err;
}

// A test that needs a setting passes kClearedSettings followed by NAME=value as the prefix. The
// other variables then stay cleared, and only the one under test is set.
CliRun run_cli(const std::string& arguments, const std::string& prefix = kClearedSettings) {
  return zordev_test::run_tool(zordev_test::built_cli(), arguments, prefix);
}

// For the shell that run_cli's arguments pass through. The path itself must hold no single quote.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// A file the user named or a directory the user set: the message names the
// file and why, and for the installed databases what sets their directory.
TEST(CliUserMistakes, AFileThatIsNoDatabaseIsNamedWithTheReason) {
  // The directory "db" is named but never created, so each lookup below it fails with the system's
  // "No such file or directory".
  const zordev_test::TempDir dir;
  const std::string shipped_flash = zordev_test::built_share_dir() + "/programmer/zor_flash.pcf";
  const std::string shipped_devinfo = zordev_test::built_share_dir() + "/programmer/zor_dev_info.pcf";
  const std::string csv = std::string(ZORDEV_SOURCE_DIR) + "/data/flash_info.csv";
  const std::string missing = dir.file("nosuch.pcf");
  // Expected only where the tool worked out the path from a directory setting. The diff commands
  // take the file itself, so their messages end after the reason, and advice about --db-dir would
  // mislead there.
  const std::string set_by = " (--db-dir or ZOR_DEVICE_DB_DIR sets the device-database directory)\n";
  struct Mistake {
    std::string arguments;
    std::string prefix;
    std::string message;
  };
  // The rows cover the option and the environment variable as the source of the directory, both
  // databases, and both argument positions of a diff. The device database given to `flash diff`
  // has the right extension and is still refused, because the beginning of the content decides.
  const Mistake kMistakes[] = {
      {"--db-dir " + quoted(dir.file("db")) + " flash match 20,BA,19", kClearedSettings,
       "zordev: cannot read " + dir.file("db") + "/programmer/zor_flash.pcf: No such file or directory" + set_by},
      {"flash list", std::string(kClearedSettings) + " ZOR_DEVICE_DB_DIR=" + quoted(dir.file("db")),
       "zordev: cannot read " + dir.file("db") + "/programmer/zor_flash.pcf: No such file or directory" + set_by},
      {"--db-dir " + quoted(dir.file("db")) + " flash identify EF,40,18", kClearedSettings,
       "zordev: cannot read " + dir.file("db") + "/programmer/zor_flash.pcf: No such file or directory" + set_by},
      {"--db-dir " + quoted(dir.file("db")) + " flash makers", kClearedSettings,
       "zordev: cannot read " + dir.file("db") + "/programmer/zor_flash.pcf: No such file or directory" + set_by},
      {"--db-dir " + quoted(dir.file("db")) + " devinfo show --part QZ7Y114R31C6", kClearedSettings,
       "zordev: cannot read " + dir.file("db") + "/programmer/zor_dev_info.pcf: No such file or directory" + set_by},
      {"--db-dir " + quoted(dir.file("db")) + " devinfo report 1", kClearedSettings,
       "zordev: cannot read " + dir.file("db") + "/programmer/zor_dev_info.pcf: No such file or directory" + set_by},
      {"flash diff " + quoted(shipped_flash) + " " + quoted(missing), kClearedSettings,
       "zordev: cannot read " + missing + ": No such file or directory\n"},
      {"flash diff " + quoted(csv) + " " + quoted(shipped_flash), kClearedSettings,
       "zordev: cannot read " + csv + ": it is not a compiled flash database (it does not begin with ZORIO_FM)\n"},
      {"flash diff " + quoted(shipped_flash) + " " + quoted(shipped_devinfo), kClearedSettings,
       "zordev: cannot read " + shipped_devinfo +
           ": it is not a compiled flash database (it does not begin with ZORIO_FM)\n"},
      {"devinfo diff " + quoted(dir.path().string()) + " " + quoted(shipped_devinfo), kClearedSettings,
       "zordev: cannot read " + dir.path().string() + ": Is a directory\n"},
  };
  for (const Mistake& mistake : kMistakes) {
    SCOPED_TRACE(mistake.arguments);
    const CliRun run = run_cli(mistake.arguments, mistake.prefix);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(mistake.message, run.err);
    // Nothing may reach stdout before the database has been read, or a script could take a heading
    // for a result.
    EXPECT_EQ("", run.out);
  }
}

TEST(CliUserMistakes, ACompiledDatabaseOfAnotherLayoutOrCutShortIsNamed) {
  const zordev_test::TempDir dir;
  const std::string shipped = zordev_test::built_share_dir() + "/programmer/zor_flash.pcf";
  std::vector<BYTE> other_layout = zordev_test::read_file(shipped);
  // Offset 8 is just past the eight characters of ZORIO_FM, so the file still passes as a flash
  // database. Flipping one bit changes the character whatever it was, so the test holds even when
  // the shipped identifier changes.
  other_layout[8] ^= 1;  // the first character of the layout identifier
  zordev_test::write_file(dir.file("other.pcf"), other_layout);
  // The explicit length keeps the four zero bytes, at which a plain C string would end: 8 for
  // ZORIO_FM, 32 for the identifier and 4 zeros make 44.
  zordev_test::write_text(dir.file("short.pcf"), std::string("ZORIO_FMe58bc25311bf5303874d34bcafcaa4c1\0\0\0\0", 44));
  const CliRun other = run_cli("flash diff " + quoted(shipped) + " " + quoted(dir.file("other.pcf")));
  EXPECT_EQ(2, other.status);
  EXPECT_EQ("zordev: cannot read " + dir.file("other.pcf") +
                ": it is a compiled flash database of a layout this library does not read\n",
            other.err);
  // The faulty file comes first here and second in the run above, so both arguments of the diff
  // are seen to be checked.
  const CliRun cut = run_cli("flash diff " + quoted(dir.file("short.pcf")) + " " + quoted(shipped));
  EXPECT_EQ(2, cut.status);
  EXPECT_EQ("zordev: cannot read " + dir.file("short.pcf") +
                ": it is a compiled flash database cut short inside its header\n",
            cut.err);
}

TEST(CliUserMistakes, ASourceWithAByteOrderMarkIsNotGenerated) {
  const zordev_test::TempDir dir;
  for (const char* group : {"flash", "devinfo"}) {
    SCOPED_TRACE(group);
    // The group name and the file name differ for devices: `devinfo` is generated from
    // dev_info.csv.
    const std::string source =
        std::string(ZORDEV_SOURCE_DIR) + "/data/" + (std::string(group) == "flash" ? "flash" : "dev") + "_info.csv";
    // The three bytes of the mark go in front of the shipped source and nothing else is changed,
    // so the mark alone can be the reason for the refusal.
    zordev_test::write_text(dir.file("bom.csv"), "\xEF\xBB\xBF" + zordev_test::read_text(source));
    const CliRun run = run_cli(std::string(group) + " generate " + quoted(dir.file("bom.csv")) + " " +
                               quoted(dir.file("out.pcf")));
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("zordev: " + dir.file("bom.csv") +
                  " begins with a UTF-8 byte-order mark, which the generator refuses: save it without one\n",
              run.err);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.pcf")));
  }
}

// Here the target is refused by the CLI, with "not generated" in the message. That differs from
// AFileThatCannotGrowIsAFailure, where the target is accepted and the library reports the failed
// write.
TEST(CliUserMistakes, ATargetThatCannotBeWrittenIsNamedBeforeGenerating) {
  const zordev_test::TempDir dir;
  for (const char* group : {"flash", "devinfo"}) {
    SCOPED_TRACE(group);
    const std::string source =
        std::string(ZORDEV_SOURCE_DIR) + "/data/" + (std::string(group) == "flash" ? "flash" : "dev") + "_info.csv";
    // Neither "no" nor "no/such" exists, and the tool is expected to report that instead of
    // creating them.
    const std::string missing = dir.file("no/such/out.pcf");
    const CliRun into_nothing = run_cli(std::string(group) + " generate " + quoted(source) + " " + quoted(missing));
    EXPECT_EQ(2, into_nothing.status);
    EXPECT_EQ("zordev: cannot write " + missing + ": No such file or directory; not generated\n", into_nothing.err);
    const CliRun over_a_directory =
        run_cli(std::string(group) + " generate " + quoted(source) + " " + quoted(dir.path().string()));
    EXPECT_EQ(2, over_a_directory.status);
    EXPECT_EQ("zordev: cannot write " + dir.path().string() + ": Is a directory; not generated\n",
              over_a_directory.err);
  }
}

// The message repeats both sizes as they were typed, units included, and comes with the usage
// status 64, not with an empty list and status 0.
TEST(CliUserMistakes, ASizeRangeThatNoRecordCouldMeetIsAUsageError) {
  const CliRun empty = run_cli("flash list --min-size 32MiB --max-size 1MiB");
  EXPECT_EQ(64, empty.status);
  EXPECT_EQ("zordev: --min-size 32MiB is above --max-size 1MiB\n", empty.err);
  EXPECT_EQ("", empty.out);
  // 128 Mbit is 16 MiB: one size, a range of its own.
  const CliRun one = run_cli("flash list --min-size 16MiB --max-size 128Mb --json");
  EXPECT_EQ(0, one.status) << one.err;
  // Both bounds are inclusive, so equal ones still match. The record holds bits: 16 * 1048576
  // bytes * 8 = 134217728.
  EXPECT_NE(std::string::npos, one.out.find("\"device_bit_size\": 134217728"));
}

// An empty directory, as an unset variable in a script gives it, would
// quietly mean the installed databases.
TEST(CliUserMistakes, AnEmptyDirectoryIsAUsageError) {
  for (const char* option : {"--db-dir", "--suite-root"}) {
    SCOPED_TRACE(option);
    const CliRun run = run_cli(std::string(option) + " '' flash list");
    EXPECT_EQ(64, run.status);
    // Only the beginning is compared, so more text may follow the message. It names the command,
    // `flash list`, although the option was typed before it.
    EXPECT_EQ(0u, run.err.find(std::string("zordev flash list: ") + option + ": a directory, not ''\n")) << run.err;
    EXPECT_EQ("", run.out);
  }
}

// A name that is not found is echoed as one readable line: control bytes
// written out, a long one cut.
TEST(CliUserMistakes, EchoesOfWhatWasTypedStayReadable) {
  // Longer than the echo's cut: the expected message shows the first 64 characters and then the
  // full length, 200 bytes, so the reader can tell that it was shortened.
  const std::string long_name(200, 'Q');
  struct Case {
    std::string arguments;
    int status;
    std::string err;
  };
  // The shell is sh: printf makes the bytes.
  const Case cases[] = {
      {"hps select \"$(printf '\\033')\"", 64, "zordev: '\\x1B' is not a 32-bit number\n"},
      {"opn hash " + long_name, 1,
       "zordev: no ordering part number for '" + std::string(64, 'Q') + "... (200 bytes)'\n"},
      {"devinfo show --part \"$(printf 'QZ\\033')\"", 1, "zordev: no part 'QZ\\x1B' in the catalogue\n"},
      {"name package \"$(printf 'QZ\\033[2J')\"", 1, "zordev: no package for 'QZ\\x1B[2J'\n"},
      {"enum value block \"$(printf 'Q\\r')\"", 1, "zordev: no block value for 'Q\\x0D'\n"},
      {"flash list --maker \"$(printf 'Q\\177')\"", 64, "zordev: unknown maker 'Q\\x7F'\n"},
  };
  // The octal escapes come back as hex: 033 is 27, shown as \x1B, and 177 is 127, shown as \x7F.
  // The carriage return survives $(...), which strips only trailing newlines. Status 64 marks a
  // value the option or argument cannot take, 1 a well-formed name that was not found.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.arguments);
    const CliRun run = run_cli(test.arguments);
    EXPECT_EQ(test.status, run.status);
    EXPECT_EQ(test.err, run.err);
  }
}

// Whatever the library prints goes to stderr, in every format; a definition
// setting that gives no flash is said to, by name.
TEST(CliLibraryMessages, GoToStderrAndADefinitionThatDoesNotDecodeIsWarnedAbout) {
  for (const char* format : {"table", "kv", "markdown", "json", "csv"}) {
    SCOPED_TRACE(format);
    const CliRun run = run_cli(std::string("flash list --format ") + format,
                               std::string(kClearedSettings) + " ZOR_USER_FLASH_DEFINITION=garbage");
    // A definition that cannot be used is a warning, not a failure: the list is still printed and
    // the status stays 0.
    EXPECT_EQ(0, run.status);
    // "Fail" begins the library's message, so finding it in stdout would mean that the message had
    // mixed with the result and broken formats such as JSON and CSV.
    EXPECT_EQ(std::string::npos, run.out.find("Fail"));
    EXPECT_EQ(0u, run.err.find("Fail to generate INI because of decompression failure\n"
                               "zordev: warning: ZOR_USER_FLASH_DEFINITION gives no user-defined flash: it does "
                               "not decode as an INI string\n"))
        << run.err;
  }
  // The grammar's trace, asked for, is a message too.
  for (const char* command : {"name programmer QZ7Y114R31C6", "name package QZ7Y114R31C6 --json"}) {
    SCOPED_TRACE(command);
    const CliRun traced = run_cli(command, std::string(kClearedSettings) + " ZORDEV_ENABLE_GRAMMAR_DEBUG=1");
    EXPECT_EQ(0, traced.status);
    EXPECT_EQ(std::string::npos, traced.out.find("Map Flow")) << traced.out;
  }
  // The trace is switched on and stdout is compared whole: it must hold the package name and its
  // newline, with the trace's first line opening stderr instead.
  const CliRun name =
      run_cli("name package QZ7Y114R31C6", std::string(kClearedSettings) + " ZORDEV_ENABLE_GRAMMAR_DEBUG=1");
  EXPECT_EQ("QZ7Y114R31\n", name.out);
  EXPECT_EQ(0u, name.err.find("Map Flow   : Strip Speedgrade\n")) << name.err;

  // A definition that fails in another way. Only the common start of the warning is compared,
  // leaving the reason after the colon open, and the match is still answered on stdout.
  const CliRun match =
      run_cli("flash match 20,BA,19", std::string(kClearedSettings) + " ZOR_USER_FLASH_DEFINITION=AAAA");
  EXPECT_EQ(0, match.status);
  EXPECT_EQ(0u, match.out.find("manufacturer_name = "));
  EXPECT_NE(std::string::npos,
            match.err.find("zordev: warning: ZOR_USER_FLASH_DEFINITION gives no user-defined flash: "))
      << match.err;
}

}  // namespace
#endif
