/*
 * Tests the command-line parser through one model program with a flag, an option taking a or b,
 * and an optional FILE operand. Each case records what the handlers set, the returned status and
 * both streams, so a case can check that accepted lines print nothing and that refusals print only
 * the reason and the usage line to err.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/version.h"

namespace qb {
namespace {

// A program with one of each kind of entry, as the programs declare them.
struct Parsed {
  bool bFast = false;
  std::string strMode = "unset";
  std::string strFile = "unset";
  std::optional<int> status;
  std::string strOut;
  std::string strErr;
};

// Builds a fresh parser per call; the handlers write into the local result through references,
// which stay valid until Parse returns.
Parsed ParseArgs(std::vector<std::string> args, bool bWithOperand = true) {
  Parsed parsed;
  CCommandLine commandLine("tool", "Does a thing.");
  commandLine.AddFlag("fast", "go fast", [&] { parsed.bFast = true; });
  commandLine.AddOption("mode", "a|b", "the mode", [&](const std::string& strValue) {
    if (strValue != "a" && strValue != "b") return std::string("takes a or b");
    parsed.strMode = strValue;
    return std::string();
  });
  if (bWithOperand) {
    commandLine.SetOperand("FILE", "the file", [&](const std::string& strValue) {
      parsed.strFile = strValue;
      return std::string();
    });
  }
  commandLine.SetHelpFooter("See tool(1).\n");
  // The path is cut to its base name, so messages name the program "tool".
  args.insert(args.begin(), "/usr/bin/tool");
  std::vector<const char*> argv;
  // The pointers stay valid because args outlives the Parse call.
  for (const std::string& strArg : args) argv.push_back(strArg.c_str());
  std::ostringstream out;
  std::ostringstream err;
  parsed.status = commandLine.Parse(static_cast<int>(argv.size()), argv.data(), out, err);
  parsed.strOut = out.str();
  parsed.strErr = err.str();
  return parsed;
}

constexpr const char* kUsage = "usage: tool [--fast] [--mode a|b] [FILE]\n";

TEST(CommandLineTest, TakesOptionsInEveryForm) {
  struct Case {
    std::vector<std::string> args;
    bool bFast;
    const char* pszMode;
    const char* pszFile;
  };
  // A repeated option applies each time, so the last value wins; the operand may come before
  // options; "-" is an operand; after "--" even "--fast" is the file.
  const Case cases[] = {
      {{}, false, "unset", "unset"},
      {{"--fast"}, true, "unset", "unset"},
      {{"--mode", "b"}, false, "b", "unset"},
      {{"--mode=a"}, false, "a", "unset"},
      {{"--mode", "a", "--mode=b"}, false, "b", "unset"},
      {{"in.txt", "--fast"}, true, "unset", "in.txt"},
      {{"-"}, false, "unset", "-"},
      {{"--", "--fast"}, false, "unset", "--fast"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = ParseArgs(c.args);
    const std::string strArgs = ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.status, std::nullopt) << strArgs << parsed.strErr;
    EXPECT_EQ(parsed.bFast, c.bFast) << strArgs;
    EXPECT_EQ(parsed.strMode, c.pszMode) << strArgs;
    EXPECT_EQ(parsed.strFile, c.pszFile) << strArgs;
    EXPECT_EQ(parsed.strOut + parsed.strErr, "") << strArgs;
  }
}

TEST(CommandLineTest, RefusesWithReasonAndUsage) {
  struct Case {
    std::vector<std::string> args;
    const char* pszReason;
  };
  // Every refusal stops at the first bad word: "--mode=" hands the handler an empty value before
  // "a" is read, and "-x" fails lookup since no single-dash name other than -h is recognised.
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"--fast=yes"}, "--fast takes no value"},
      {{"--mode"}, "--mode needs a value: a|b"},
      {{"--mode", "c"}, "--mode takes a or b"},
      {{"--mode=", "a"}, "--mode takes a or b"},
      {{"--mode", "--"}, "--mode takes a or b"},  // the word after an option is its value
      {{"one", "two"}, "only one FILE can be given"},
      {{"--help=1"}, "unknown option --help"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = ParseArgs(c.args);
    EXPECT_EQ(parsed.status, kStatusUsage) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.strErr, std::string("tool: ") + c.pszReason + "\n" + kUsage);
    EXPECT_EQ(parsed.strOut, "");
  }
}

TEST(CommandLineTest, RefusesAWordWhenTheProgramTakesNone) {
  const Parsed parsed = ParseArgs({"file"}, false);
  EXPECT_EQ(parsed.status, kStatusUsage);
  EXPECT_EQ(parsed.strErr, "tool: unexpected argument file\nusage: tool [--fast] [--mode a|b]\n");
}

TEST(CommandLineTest, AnswersHelpAndVersionBeforeLaterErrors) {
  for (const char* pszHelp : {"--help", "-h"}) {
    // The --fast before --help is applied and the --bogus after it is never read; the help rows
    // come from the table plus --help and --version, padded to the ten-character term "--mode
    // a|b".
    const Parsed parsed = ParseArgs({"--fast", pszHelp, "--bogus"});
    EXPECT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.strOut, std::string(kUsage) +
                                 "Does a thing.\n\n"
                                 "  --fast      go fast\n"
                                 "  --mode a|b  the mode\n"
                                 "  FILE        the file\n"
                                 "  --help      show this help and exit\n"
                                 "  --version   show the version and exit\n"
                                 "\nSee tool(1).\n");
    EXPECT_EQ(parsed.strErr, "");
  }
  // --version also ends the walk before the unknown option is reached.
  const Parsed version = ParseArgs({"--version", "--bogus"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.strOut, std::string("tool ") + kProjectVersion + "\n");
  // An error before --help is reported as such.
  EXPECT_EQ(ParseArgs({"--bogus", "--help"}).status, kStatusUsage);
}

TEST(CommandLineTest, NamesTheProgramAsStarted) {
  CCommandLine commandLine("fallback", "x");
  const char* argvPath[] = {"./build/bin/qb7140-tool", "--bogus"};
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(commandLine.Parse(2, argvPath, out, err), kStatusUsage);
  // Without options the usage line is just the program's name.
  EXPECT_EQ(err.str(), "qb7140-tool: unknown option --bogus\nusage: qb7140-tool\n");

  CCommandLine noName("fallback", "x");
  // An empty argv[0] leaves the constructor's name in place; out is reused but the first Parse
  // wrote nothing there.
  const char* argvEmpty[] = {"", "--version"};
  EXPECT_EQ(noName.Parse(2, argvEmpty, out, err), 0);
  EXPECT_EQ(out.str(), std::string("fallback ") + kProjectVersion + "\n");
}

}  // namespace
}  // namespace qb
