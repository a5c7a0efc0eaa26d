#include "device/device_map.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace qb {
namespace {

using namespace std::string_literals;

// "[devices]\nCOM4 = /dev/ttyUSB0\n" as UTF-16LE with its byte-order mark.
std::string Utf16LeMap() {
  std::string s = "\xFF\xFE";
  for (char c : "[devices]\nCOM4 = /dev/ttyUSB0\n"s) s += std::string{c, '\0'};
  return s;
}

struct MapCase {
  std::string text;
  std::map<std::string, std::string> entries;
  Family family;
  std::vector<int> warningLines;
};

TEST(DeviceMapTest, ReadsAsPeopleWriteIt) {
  const MapCase cases[] = {
      // Comments after white space, with ';' or '#'.
      {"[devices]\nCOM3 = emulated   ; a chip\nCOM4 = /dev/ttyUSB0\t# adapter\n"
       "[platform]\nfamily = 9x ; old family\n",
       {{"COM3", "emulated"}, {"COM4", "/dev/ttyUSB0"}},
       Family::k9x,
       {}},
      // Whole-line comments with either mark; blank lines; CR line ends.
      {"# map\r\n; another\r\n\r\n[devices]\r\nCOM3=emulated\r\n",
       {{"COM3", "emulated"}},
       Family::kNt,
       {}},
      // A mark inside a word is part of the value.
      {"[devices]\nCOM5 = /dev/serial/by-id/usb-A;B#C-if00\n",
       {{"COM5", "/dev/serial/by-id/usb-A;B#C-if00"}},
       Family::kNt,
       {}},
      // family in any case; anything else is reported and the default stays.
      {"[platform]\nFAMILY = 9X\n", {}, Family::k9x, {}},
      {"[platform]\nfamily = Nt\n", {}, Family::kNt, {}},
      {"[platform]\nfamily = 95\n", {}, Family::kNt, {2}},
      {"[platform]\nfamily = 9x trailing\n", {}, Family::kNt, {2}},
      // Unknown section: reported once, its lines ignored, the rest counts.
      {"[device]\nCOM3 = emulated\nCOM4 = emulated\n[devices]\nCOM5 = emulated\n",
       {{"COM5", "emulated"}},
       Family::kNt,
       {1}},
      // Unknown key in [platform].
      {"[platform]\nfamliy = 9x\n[devices]\nCOM3 = emulated\n",
       {{"COM3", "emulated"}},
       Family::kNt,
       {2}},
      // Unknown target form: reported, kept for a backend that may serve it.
      {"[devices]\nCOM3 = emulatd\nCOM4 = ttyUSB0\nUSBCOM-1 = emulated:\n",
       {{"COM3", "emulatd"}, {"COM4", "ttyUSB0"}, {"USBCOM-1", "emulated:"}},
       Family::kNt,
       {2, 3, 4}},
      // Lines that are no NAME = VALUE, lines outside a section, names given twice.
      {"COM9 = emulated\n[devices]\nCOM3\n= emulated\ncom3 = emulated\nCOM3 = /dev/ttyS0\n",
       {{"COM3", "emulated"}},
       Family::kNt,
       {1, 3, 4, 6}},
      // A section line without its bracket.
      {"[devices\nCOM3 = emulated\n", {}, Family::kNt, {1}},
      // Quotes around a value go; the comment after them too.
      {"[devices]\nCOM3 = \"emulated\" ; quoted\n", {{"COM3", "emulated"}}, Family::kNt, {}},
      // A byte-order mark is no part of the first line; UTF-16 with its mark is read as text.
      {"\xEF\xBB\xBF[devices]\nCOM3 = emulated\n", {{"COM3", "emulated"}}, Family::kNt, {}},
      {"\xEF\xBB\xBF# map\n[devices]\nCOM3 = emulated\n", {{"COM3", "emulated"}}, Family::kNt, {}},
      {Utf16LeMap(), {{"COM4", "/dev/ttyUSB0"}}, Family::kNt, {}},
      // A NUL or another control character in a name, or a NUL in a target: the line is refused.
      {"[devices]\nCOM\0"
       "5 = emulated\nCOM6 = emulated\n"s,
       {{"COM6", "emulated"}},
       Family::kNt,
       {2}},
      {"[devices]\nCOM5\0 = emulated\n"s, {}, Family::kNt, {2}},
      {"[devices]\nCO\tM5 = emulated\nCOM\x7F"
       "6 = emulated\n",
       {},
       Family::kNt,
       {2, 3}},
      {"[devices]\nCOM5 = /dev/ttyS0\0/x\n"s, {}, Family::kNt, {2}},
  };
  for (const MapCase& c : cases) {
    CDeviceMap map = CDeviceMap::FromText(c.text);
    EXPECT_EQ(map.Entries(), c.entries) << c.text;
    EXPECT_EQ(map.GetFamily(), c.family) << c.text;
    std::vector<int> lines;
    for (const MapWarning& w : map.Warnings()) {
      lines.push_back(w.nLine);
      EXPECT_FALSE(w.strText.empty());
    }
    EXPECT_EQ(lines, c.warningLines) << c.text;
  }
}

// The map files and statements the README and the manual pages show, as they show them (the
// next test keeps them in step): each reads without a warning, to the entries it names.
const MapCase kDocumentedMaps[] = {
    {"[devices]\n"
     "COM3 = emulated             ; an emulated chip of its own\n"
     "USBCOM-1 = emulated:COM3    ; the bridge driver's device of COM3's chip\n"
     "COM9 = /dev/ttyS0           # a platform UART is only opened when the map names it\n"
     "\n"
     "[platform]\n"
     "family = nt                 ; or 9x (in any case): the Windows 95/98/Me route to the bridge "
     "driver\n",
     {{"COM3", "emulated"}, {"USBCOM-1", "emulated:COM3"}, {"COM9", "/dev/ttyS0"}},
     Family::kNt,
     {}},
    {"[devices]\n"
     "; an emulated chip, and the bridge driver's own device of it\n"
     "COM3 = emulated\n"
     "USBCOM-1 = emulated:COM3\n"
     "; a real serial adapter\n"
     "COM4 = /dev/ttyUSB0\n"
     "\n"
     "[platform]\n"
     "; nt or 9x\n"
     "family = nt\n",
     {{"COM3", "emulated"}, {"USBCOM-1", "emulated:COM3"}, {"COM4", "/dev/ttyUSB0"}},
     Family::kNt,
     {}},
    // The package's example map, and the lines it shows commented out. A pty's link outside
    // /dev is a tty target like any absolute path.
    {"; The device map: copy to ~/.config/qb7140/devices.ini (or $XDG_CONFIG_HOME/qb7140/) and "
     "edit.\n"
     "; Without the file, COM3 and USBCOM-1 are the emulated bridge below and the family is nt.\n"
     "; Serial adapters on USB need no line: each one found gets a COM name from COM4 up.\n"
     "\n"
     "[devices]\n"
     "COM3 = emulated             ; an emulated chip of its own\n"
     "USBCOM-1 = emulated:COM3    ; the bridge driver's device of COM3's chip\n"
     "; A real adapter by its stable link, a platform UART, a pty's link outside /dev:\n"
     ";COM4 = /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0\n"
     ";COM9 = /dev/ttyS0\n"
     ";COM5 = /tmp/ttyV0\n"
     "\n"
     "[platform]\n"
     "family = nt                 ; or 9x: the driver requests go through USBCOM-1\n",
     {{"COM3", "emulated"}, {"USBCOM-1", "emulated:COM3"}},
     Family::kNt,
     {}},
    {"[devices]\nCOM4 = /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0\n"
     "COM9 = /dev/ttyS0\nCOM5 = /tmp/ttyV0\n",
     {{"COM4", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0"},
      {"COM9", "/dev/ttyS0"},
      {"COM5", "/tmp/ttyV0"}},
     Family::kNt,
     {}},
};

TEST(DeviceMapTest, ReadsTheDocumentedMaps) {
  for (const MapCase& c : kDocumentedMaps) {
    CDeviceMap map = CDeviceMap::FromText(c.text);
    EXPECT_EQ(map.Entries(), c.entries) << c.text;
    EXPECT_EQ(map.GetFamily(), c.family) << c.text;
    EXPECT_TRUE(map.Warnings().empty()) << c.text << map.Warnings()[0].strText;
  }
}

std::string ReadSourceFile(const std::string& strRelative) {
  std::ifstream in(std::string(QB_SOURCE_DIR) + "/" + strRelative);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "NAME = VALUE" with a name of letters, digits and dashes and a value without blanks.
bool IsQuotedStatement(std::string_view span) {
  const size_t nEquals = span.find(" = ");
  if (nEquals == 0 || nEquals == std::string_view::npos || nEquals + 3 == span.size()) {
    return false;
  }
  for (char c : span.substr(0, nEquals)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return span.substr(nEquals + 3).find(' ') == std::string_view::npos;
}

// Every NAME = VALUE statement of the papers, with its comment: the lines of their map blocks
// (a fenced block holding [devices] or [platform], or the whole of a map file) and the
// statements quoted in their text. A statement commented out counts also without its ';'.
std::vector<std::string> DocumentedStatements(const std::string& strText, bool bMapFile) {
  std::vector<std::string> statements;
  std::istringstream in(strText);
  std::string strLine;
  bool bInBlock = false;
  std::vector<std::string> block;
  auto flush = [&] {
    bool bMap = false;
    for (const std::string& l : block) bMap = bMap || l == "[devices]" || l == "[platform]";
    for (const std::string& l : block) {
      if (!bMap || l.find('=') == std::string::npos) continue;
      statements.push_back(l);
      if (l[0] == ';') statements.push_back(l.substr(1));
    }
    block.clear();
  };
  while (std::getline(in, strLine)) {
    if (bMapFile) {
      block.push_back(strLine);
    } else if (strLine.rfind("```", 0) == 0) {
      if (bInBlock) flush();
      bInBlock = !bInBlock;
    } else if (bInBlock) {
      block.push_back(strLine);
    } else {
      // Spans quoted as `code` (Markdown) or *bold* (scdoc).
      for (size_t nOpen = strLine.find_first_of("`*"); nOpen != std::string::npos;) {
        const size_t nClose = strLine.find(strLine[nOpen], nOpen + 1);
        if (nClose == std::string::npos) break;
        const std::string_view span =
            std::string_view(strLine).substr(nOpen + 1, nClose - nOpen - 1);
        if (IsQuotedStatement(span)) statements.emplace_back(span);
        nOpen = strLine.find_first_of("`*", nClose + 1);
      }
    }
  }
  if (bMapFile) flush();
  return statements;
}

TEST(DeviceMapTest, EveryDocumentedStatementIsACase) {
  for (const char* pszPaper :
       {"README.md", "packaging/man/qb7140-test.1.scd", "packaging/man/qb7140-kilnmark.1.scd",
        "packaging/man/qbscript.1.scd", "packaging/examples/devices.ini"}) {
    const std::string strPaper = pszPaper;
    const std::string strText = ReadSourceFile(strPaper);
    ASSERT_FALSE(strText.empty()) << pszPaper;
    const bool bMapFile = strPaper.size() > 4 && strPaper.substr(strPaper.size() - 4) == ".ini";
    for (const std::string& statement : DocumentedStatements(strText, bMapFile)) {
      bool bFound = false;
      for (const MapCase& c : kDocumentedMaps) {
        bFound = bFound || std::string(c.text).find(statement + "\n") != std::string::npos;
      }
      EXPECT_TRUE(bFound) << pszPaper << " shows a map statement no case reads: " << statement;
    }
  }
}

TEST(DeviceMapTest, WarningsNameWhatWasWrong) {
  CDeviceMap map = CDeviceMap::FromText(
      "[platform]\nfamily = 98\ncolour = red\n[ports]\n[devices]\nCOM4 = ttyUSB0\n");
  ASSERT_EQ(map.Warnings().size(), 4u);
  EXPECT_EQ(map.Warnings()[0].strText, "family is nt or 9x, not 98");
  EXPECT_EQ(map.Warnings()[1].strText, "unknown key colour in [platform]");
  EXPECT_EQ(map.Warnings()[2].strText, "unknown section [ports]; its lines are ignored");
  EXPECT_EQ(map.Warnings()[3].strText,
            "COM4 = ttyUSB0: a target is emulated, emulated:NAME or an absolute tty path");
}

TEST(DeviceMapTest, ControlBytesInAWarningAreNotPrinted) {
  CDeviceMap map = CDeviceMap::FromText("[platform]\nfamily = \x1b[31m\n");
  ASSERT_EQ(map.Warnings().size(), 1u);
  EXPECT_EQ(map.Warnings()[0].strText.find('\x1b'), std::string::npos);
}

TEST(DeviceMapTest, FindsTheTtyByPathOrStableLink) {
  CDeviceMap map;
  FoundTty tty;
  tty.strTty = "ttyUSB0";
  tty.strDevPath = "/dev/ttyUSB0";
  tty.strByIdPath = "/dev/serial/by-id/usb-X-if00-port0";
  map.SetFoundTtys({tty});
  EXPECT_NE(map.FindTty("/dev/ttyUSB0"), nullptr);
  EXPECT_NE(map.FindTty("/dev/serial/by-id/usb-X-if00-port0"), nullptr);
  EXPECT_EQ(map.FindTty("/dev/ttyUSB1"), nullptr);
  EXPECT_EQ(map.FindTty(""), nullptr);
}

}  // namespace
}  // namespace qb
