/*
 * Parses argv against a table of options built by AddFlag, AddOption and SetOperand, each carrying
 * a handler that applies the value or returns why it is refused. Parse walks the arguments once,
 * calling handlers in order, and stops at the first refusal, --help or --version, so arguments
 * after those are never read. Usage and Help are built from the same table, with --help and
 * --version added only to the help rows, not to the table.
 */
#include "base/command_line.h"

#include <algorithm>
#include <utility>

#include "base/version.h"

namespace qb {
namespace {

constexpr const char* kHelpOption = "--help";
constexpr const char* kVersionOption = "--version";

// Null gives an empty name; a path without a slash is returned whole.
std::string BaseName(const char* pszPath) {
  std::string strPath = pszPath ? pszPath : "";
  const size_t nSlash = strPath.rfind('/');
  return nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
}

}  // namespace

CCommandLine::CCommandLine(std::string strProgram, std::string strSummary)
    : m_strProgram(std::move(strProgram)), m_strSummary(std::move(strSummary)) {}

void CCommandLine::AddFlag(std::string strName, std::string strHelp, std::function<void()> fnSet) {
  m_options.push_back({"--" + std::move(strName), "", std::move(strHelp),
                       [fnSet = std::move(fnSet)](const std::string&) {
                         fnSet();
                         return std::string();
                       }});
}

void CCommandLine::AddOption(std::string strName, std::string strValue, std::string strHelp,
                             ValueHandler fnApply) {
  m_options.push_back(
      {"--" + std::move(strName), std::move(strValue), std::move(strHelp), std::move(fnApply)});
}

void CCommandLine::SetOperand(std::string strName, std::string strHelp, ValueHandler fnApply) {
  m_operand = Option{std::move(strName), "", std::move(strHelp), std::move(fnApply)};
}

const CCommandLine::Option* CCommandLine::Find(const std::string& strName) const {
  auto it = std::find_if(m_options.begin(), m_options.end(),
                         [&](const Option& option) { return option.strName == strName; });
  return it == m_options.end() ? nullptr : &*it;
}

std::string CCommandLine::Usage() const {
  std::string strUsage = "usage: " + m_strProgram;
  for (const Option& option : m_options) {
    strUsage += " [" + option.strName;
    if (!option.strValue.empty()) strUsage += ' ' + option.strValue;
    strUsage += ']';
  }
  if (m_operand) strUsage += " [" + m_operand->strName + ']';
  return strUsage + '\n';
}

std::string CCommandLine::Help() const {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const Option& option : m_options) {
    rows.emplace_back(
        option.strValue.empty() ? option.strName : option.strName + ' ' + option.strValue,
        option.strHelp);
  }
  if (m_operand) rows.emplace_back(m_operand->strName, m_operand->strHelp);
  rows.emplace_back(kHelpOption, "show this help and exit");
  rows.emplace_back(kVersionOption, "show the version and exit");
  size_t nWidth = 0;
  for (const auto& row : rows) nWidth = std::max(nWidth, row.first.size());

  std::string strHelp = Usage() + m_strSummary + "\n\n";
  for (const auto& [strTerm, strText] : rows) {
    // Each term is padded to the longest plus two spaces: with "--fast" (6) and "--mode a|b" (10),
    // "--fast" gets 6 spaces.
    strHelp += "  " + strTerm + std::string(nWidth - strTerm.size() + 2, ' ') + strText + '\n';
  }
  if (!m_strFooter.empty()) strHelp += '\n' + m_strFooter;
  return strHelp;
}

std::optional<int> CCommandLine::Parse(int argc, const char* const* argv, std::ostream& out,
                                       std::ostream& err) {
  // Only a non-empty base name replaces the constructor's name, so an argv[0] that is empty or
  // ends in a slash keeps it.
  if (argc > 0 && !BaseName(argv[0]).empty()) m_strProgram = BaseName(argv[0]);
  auto refuse = [&](const std::string& strReason) {
    err << m_strProgram << ": " << strReason << '\n' << Usage();
    return std::optional<int>(kStatusUsage);
  };
  bool bOptionsEnded = false;
  bool bOperandSeen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string strArg = argv[i];
    // A lone "-" is too short to be an option and so is taken as the operand; after "--" every
    // word is.
    const bool bOption = !bOptionsEnded && strArg.size() > 1 && strArg[0] == '-';
    if (!bOption) {
      if (!m_operand) return refuse("unexpected argument " + strArg);
      if (bOperandSeen) return refuse("only one " + m_operand->strName + " can be given");
      bOperandSeen = true;
      // The operand's refusal is printed as returned, without a name in front, unlike an option's.
      if (std::string strWhy = m_operand->fnApply(strArg); !strWhy.empty()) return refuse(strWhy);
      continue;
    }
    if (strArg == "--") {
      bOptionsEnded = true;
      continue;
    }
    if (strArg == kHelpOption || strArg == "-h") {
      out << Help();
      return 0;
    }
    if (strArg == kVersionOption) {
      out << m_strProgram << ' ' << kProjectVersion << '\n';
      return 0;
    }
    const size_t nEquals = strArg.find('=');
    // The name stops at the first '=', so "--bogus=1" is reported as "--bogus". --help and
    // --version are not in the table, so "--help=1" is an unknown option.
    const std::string strName = strArg.substr(0, nEquals);
    const Option* pOption = Find(strName);
    if (pOption == nullptr) return refuse("unknown option " + strName);
    std::string strValue;
    if (pOption->strValue.empty()) {
      if (nEquals != std::string::npos) return refuse(strName + " takes no value");
    } else if (nEquals != std::string::npos) {
      strValue = strArg.substr(nEquals + 1);
    } else if (i + 1 < argc) {
      // The next word is taken as the value even when it starts with a dash or is "--".
      strValue = argv[++i];
    } else {
      return refuse(strName + " needs a value: " + pOption->strValue);
    }
    if (std::string strWhy = pOption->fnApply(strValue); !strWhy.empty()) {
      return refuse(strName + ' ' + strWhy);
    }
  }
  return std::nullopt;
}

}  // namespace qb
