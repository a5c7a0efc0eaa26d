#include "platform/device_map.h"

#include <gtest/gtest.h>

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

TEST(DeviceMapTest, WarningsNameWhatWasWrong) {
  CDeviceMap map = CDeviceMap::FromText(
      "[platform]\nfamily = 98\ncolour = red\n[ports]\n[devices]\nCOM4 = ttyUSB0\n");
  ASSERT_EQ(map.Warnings().size(), 4u);
  EXPECT_EQ(map.Warnings()[0].strText, "family is nt or 9x, not 98");
  EXPECT_EQ(map.Warnings()[1].strText, "unknown key colour in [platform]");
  EXPECT_EQ(map.Warnings()[2].strText, "unknown section [ports]; its lines are ignored");
  EXPECT_EQ(map.Warnings()[3].strText,
            "COM4 = ttyUSB0: a target is emulated, emulated:NAME or a /dev path");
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
