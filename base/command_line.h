// The command line of every program: its options as a table, the usage and help texts made
// from that table, and the standard answers to --help, --version and options it does not know.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qb {

// A program's exit status when its command line is refused.
inline constexpr int kStatusUsage = 2;

class CCommandLine {
 public:
  // Takes the value's text; returns why it is refused, or an empty string when it is taken.
  using ValueHandler = std::function<std::string(const std::string& strValue)>;

  // strProgram names the program in messages when argv[0] is empty; strSummary is the help's
  // first sentence.
  CCommandLine(std::string strProgram, std::string strSummary);

  // "--NAME": a switch without a value.
  void AddFlag(std::string strName, std::string strHelp, std::function<void()> fnSet);
  // "--NAME VALUE" or "--NAME=VALUE"; strValue names the value in the usage text.
  void AddOption(std::string strName, std::string strValue, std::string strHelp,
                 ValueHandler fnApply);
  // At most one word that is not an option, such as a file; "-" counts as a word.
  void SetOperand(std::string strName, std::string strHelp, ValueHandler fnApply);
  // Text printed after the option list by --help.
  void SetHelpFooter(std::string strFooter) { m_strFooter = std::move(strFooter); }

  // Reads argv. Empty when the program goes on to run; otherwise the status it ends with:
  // 0 once --help or --version has been answered on out, kStatusUsage once the reason and the
  // usage line have been written to err.
  std::optional<int> Parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

  // Valid after Parse: the program's name as started (argv[0] without its folder).
  const std::string& Program() const { return m_strProgram; }
  std::string Usage() const;
  std::string Help() const;

 private:
  struct Option {
    std::string strName;   // with its dashes
    std::string strValue;  // empty: a flag
    std::string strHelp;
    ValueHandler fnApply;
  };

  const Option* Find(const std::string& strName) const;

  std::string m_strProgram;
  std::string m_strSummary;
  std::string m_strFooter;
  std::vector<Option> m_options;
  std::optional<Option> m_operand;
};

}  // namespace qb
