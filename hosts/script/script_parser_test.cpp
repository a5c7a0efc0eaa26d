/*
 * Tests ParseScriptLine table by table: skipped lines, control commands with their id and text,
 * program, key and wait commands, plain and regex expects, device actions, and rejected lines with
 * part of the message each must carry. A last test gives CScriptReader an endless stream and a
 * line of exactly kMaxScriptLineBytes to check the line cap. Parse expects success and still
 * returns the command, so a failure reports the line and the parser's error.
 */
#include "hosts/script/script_parser.h"

#include <gtest/gtest.h>

#include <istream>
#include <sstream>
#include <streambuf>

#include "dialog/dialog_template.h"
#include "driver/bridge_requests.h"
#include "hosts/script/device_commands.h"
#include "hosts/script/script_reader.h"

namespace qb {
namespace {

ScriptCommand Parse(const std::string& strLine) {
  ScriptCommand command;
  std::string strError;
  EXPECT_TRUE(ParseScriptLine(strLine, &command, &strError)) << strLine << ": " << strError;
  return command;
}

// The device action's word, from the row the parser found.
std::string_view Action(const ScriptCommand& command) {
  // Empty when the parser set no device verb row, so a comparison fails instead of reading through
  // a null pointer.
  return command.device.pVerb != nullptr ? command.device.pVerb->strWord : "";
}

TEST(ScriptParser, SkipsBlankLinesAndComments) {
  // A lone CR counts as blank because the parser strips it, and "#click 5" shows that no blank is
  // needed after '#'.
  for (const char* pszLine : {"", "   ", "\t", "\r", "# a comment", "  # indented", "#click 5"}) {
    EXPECT_EQ(Parse(pszLine).verb, ScriptVerb::kNone) << '"' << pszLine << '"';
  }
}

TEST(ScriptParser, ReadsControlCommands) {
  struct Case {
    const char* pszLine;
    ScriptVerb verb;
    int nId;
    const char* pszText;
    int nCommand;
  };
  // Blanks and tabs around words are skipped, but for select, type and set the text is everything
  // after the single separator. So "type 1015  two words" keeps one leading blank, a trailing
  // blank survives, and the line's final CR does not.
  const Case cases[] = {
      {"click 1003", ScriptVerb::kClick, 1003, "", 0},
      {"  click\t1003  ", ScriptVerb::kClick, 1003, "", 0},
      {"show 1016", ScriptVerb::kShow, 1016, "", 0},
      {"show status", ScriptVerb::kShowStatus, 0, "", 0},
      {"select 1005 COM12", ScriptVerb::kSelect, 1005, "COM12", 0},
      // The text is everything after the one blank that follows the id.
      {"select 1005 ", ScriptVerb::kSelect, 1005, "", 0},
      {"select 1005", ScriptVerb::kSelect, 1005, "", 0},
      {"type 1015 12ab ", ScriptVerb::kType, 1015, "12ab ", 0},
      {"type 1015  two words", ScriptVerb::kType, 1015, " two words", 0},
      {"type 1015\tx", ScriptVerb::kType, 1015, "x", 0},
      {"set 1016 USBCOM-1\r", ScriptVerb::kSet, 1016, "USBCOM-1", 0},
      {"set 1016 # not a comment", ScriptVerb::kSet, 1016, "# not a comment", 0},
      {"context 1002", ScriptVerb::kContext, 1002, "", 0},
      {"context 1002 32771", ScriptVerb::kContext, 1002, "", 32771},
      // A path is the rest of the line, as for savefile; "off" alone stops the log.
      {"log /tmp/a b.log", ScriptVerb::kLog, 0, "/tmp/a b.log", 0},
      {"log off", ScriptVerb::kLog, 0, "", 0},
      {"log ./off", ScriptVerb::kLog, 0, "./off", 0},
      {"log off ", ScriptVerb::kLog, 0, "off ", 0},
  };
  // All four fields are checked for each case, so a value left over from another verb is caught.
  for (const auto& c : cases) {
    ScriptCommand command = Parse(c.pszLine);
    EXPECT_EQ(command.verb, c.verb) << c.pszLine;
    EXPECT_EQ(command.nId, c.nId) << c.pszLine;
    EXPECT_EQ(command.strText, c.pszText) << c.pszLine;
    EXPECT_EQ(command.nCommand, c.nCommand) << c.pszLine;
  }
}

TEST(ScriptParser, ReadsProgramKeyAndWaitCommands) {
  // start takes one of two program words, mapped to kConsole and kWriter.
  EXPECT_EQ(Parse("start test").program, ScriptProgram::kConsole);
  EXPECT_EQ(Parse("start Kilnmark").program, ScriptProgram::kWriter);
  EXPECT_EQ(Parse("key enter").verb, ScriptVerb::kKeyEnter);
  EXPECT_EQ(Parse("key enter").nId, kNoId);  // Enter with nothing focused
  EXPECT_EQ(Parse("key enter 1003").verb, ScriptVerb::kKeyEnter);
  EXPECT_EQ(Parse("key enter 1003").nId, 1003);
  EXPECT_EQ(Parse("key escape").verb, ScriptVerb::kKeyEscape);
  EXPECT_EQ(Parse("close").verb, ScriptVerb::kClose);
  // 4294967295 is the largest uint32_t, the top of what wait accepts; one more is rejected in the
  // bad-line table.
  ScriptCommand wait = Parse("wait 4294967295");
  EXPECT_EQ(wait.verb, ScriptVerb::kWait);
  EXPECT_EQ(wait.nMilliseconds, 4294967295u);
}

TEST(ScriptParser, ReadsExpect) {
  struct Case {
    const char* pszLine;
    bool bRegex;
    const char* pszText;
  };
  // Like TEXT after an ID: everything after the one blank that follows the word.
  const Case cases[] = {
      {"expect 1001| OPEN COM3 port OK.", false, "1001| OPEN COM3 port OK."},
      {"expect  two blanks \r", false, " two blanks "},
      {"expect # not a comment", false, "# not a comment"},
      {"expect ~^box\\| ERROR\\| error\\| .*failed", true, "^box\\| ERROR\\| error\\| .*failed"},
      {"expect ~~", true, "~"},
  };
  // A leading ~ marks a regex and only that first ~ is removed, so "~~" is a regex for a literal
  // ~.
  for (const Case& c : cases) {
    ScriptCommand command = Parse(c.pszLine);
    EXPECT_EQ(command.verb, ScriptVerb::kExpect) << c.pszLine;
    // A set pPattern is what tells a regex expect from a plain-text one.
    EXPECT_EQ(command.pPattern != nullptr, c.bRegex) << c.pszLine;
    EXPECT_EQ(command.strText, c.pszText) << c.pszLine;
  }
}

TEST(ScriptParser, ReadsDeviceCommands) {
  ScriptCommand c = Parse("device COM3 plug none");
  EXPECT_EQ(c.verb, ScriptVerb::kDevice);
  EXPECT_EQ(c.device.strName, "COM3");
  EXPECT_EQ(Action(c), "plug");
  EXPECT_FALSE(c.device.bLoopBack);
  EXPECT_TRUE(Parse("device COM3 plug loopback").device.bLoopBack);

  // lines sets only the signals it names; the others stay -1, as DSR and RI do here.
  c = Parse("device COM3 lines DCD=1 CTS=0");
  EXPECT_EQ(Action(c), "lines");
  EXPECT_EQ(c.device.nCts, 0);
  EXPECT_EQ(c.device.nDsr, -1);
  EXPECT_EQ(c.device.nDcd, 1);
  EXPECT_EQ(c.device.nRi, -1);

  for (const char* pszAction : {"break", "unplug", "replug"}) {
    EXPECT_EQ(Action(Parse(std::string("device COM3 ") + pszAction)), pszAction);
  }
  EXPECT_EQ(Parse("device COM3 error framing").device.error, LineError::kFraming);
  EXPECT_EQ(Parse("device COM3 error parity").device.error, LineError::kParity);
  EXPECT_EQ(Parse("device COM3 error overrun").device.error, LineError::kOverrun);
  EXPECT_EQ(Parse("device COM3 receive 41 0a FF").device.bytes,
            (std::vector<uint8_t>{0x41, 0x0A, 0xFF}));

  // With no count after the request name, fail uses a count of 1.
  c = Parse("device USBCOM-1 fail IOCTL_BRIDGE_EEPROM_READ");
  EXPECT_EQ(Action(c), "fail");
  EXPECT_EQ(c.device.nCode, IOCTL_BRIDGE_EEPROM_READ);
  EXPECT_EQ(c.device.nCount, 1u);
  EXPECT_EQ(Parse("device COM3 fail IOCTL_BRIDGE_GP1_GET 3").device.nCount, 3u);

  struct OffsetCase {
    const char* pszLine;
    uint32_t nOffset;
  };
  // An offset is hex only with a 0x or 0X prefix; a leading 0 does not mean octal, so 010 reads as
  // 10.
  for (const auto& o : {OffsetCase{"device COM3 eeprom 16 3C 0E", 16},
                        OffsetCase{"device COM3 eeprom 0x1e 3C 0E", 0x1E},
                        OffsetCase{"device COM3 eeprom 0X10 3C 0E", 0x10},
                        OffsetCase{"device COM3 eeprom 010 3C 0E", 10}}) {
    c = Parse(o.pszLine);
    EXPECT_EQ(Action(c), "eeprom") << o.pszLine;
    EXPECT_EQ(c.device.nOffset, o.nOffset) << o.pszLine;
    EXPECT_EQ(c.device.bytes, (std::vector<uint8_t>{0x3C, 0x0E})) << o.pszLine;
  }

  EXPECT_EQ(Parse("device COM3 layout plain").device.layout, ConfigLayout::kPlain);
  EXPECT_EQ(Parse("device COM3 layout functional").device.layout, ConfigLayout::kFunctional);
  EXPECT_EQ(Action(Parse("device COM3 dump eeprom")), "dump");
}

TEST(ScriptParser, RejectsBadLinesWithAMessage) {
  struct Case {
    const char* pszLine;
    const char* pszMessagePart;
  };
  // Each case needs only part of the message to appear. Verbs are case-sensitive ("Click" is
  // unknown), ids and wait values above the uint32_t range are refused, and a wrong number of
  // words gives the command's usage text.
  const Case cases[] = {
      {"press 1003", "unknown command 'press'"},
      {"Click 1003", "unknown command"},
      // Messages show a word safely: bytes other than printable ASCII as \xHH, quotes and
      // backslashes escaped, long words cut.
      {"bo\x01gus 1", "unknown command 'bo\\x01gus'"},
      {"caf\xC3\xA9 1", "unknown command 'caf\\xC3\\xA9'"},
      {"\xFF\x7F 1", "unknown command '\\xFF\\x7F'"},
      {"it's\\ 1", "unknown command 'it\\'s\\\\'"},
      {"click 1234567890123456789012345678901234567890123",
       "'1234567890123456789012345678901234567890...'"},
      {"start", "start test|Kilnmark"},
      {"start writer", "start test|Kilnmark"},
      {"start test now", "start test|Kilnmark"},
      {"click", "click ID"},
      {"click 1003 1004", "click ID"},
      {"click abc", "bad control id 'abc'"},
      {"click -5", "bad control id"},
      {"click 99999999999", "bad control id"},
      {"select", "missing control id"},
      {"type 1015x 12", "bad control id '1015x'"},
      {"show", "show ID|status"},
      {"show status 1", "show ID|status"},
      {"show Status", "bad control id 'Status'"},
      {"context", "context ID"},
      {"context 1002 0", "bad menu command '0'"},
      {"context 1002 clear", "bad menu command"},
      {"context 1002 32771 1", "context ID"},
      {"key", "key enter [ID]|escape"},
      {"key tab", "key enter [ID]|escape"},
      {"key enter x", "bad control id 'x'"},
      {"key escape 1003", "key enter [ID]|escape"},
      {"key enter 1 2", "key enter [ID]|escape"},
      {"close now", "usage: close"},
      {"log", "usage: log PATH|off"},
      {"log ", "usage: log PATH|off"},
      {"wait", "wait MS"},
      {"wait 1.5", "bad milliseconds"},
      {"wait -1", "bad milliseconds"},
      {"wait 4294967296", "bad milliseconds"},
      {"expect", "usage: expect TEXT|~REGEX"},
      {"expect ", "usage: expect TEXT|~REGEX"},
      {"expect ~", "usage: expect TEXT|~REGEX"},
      {"expect ~[a", "bad regular expression '[a': "},
      {"expect ~a{2,1}", "bad regular expression 'a{2,1}': "},
      {"expect ~(?<n>x)", "bad regular expression"},  // no such group syntax
      {"device", "device NAME ACTION"},
      {"device COM3", "device NAME ACTION"},
      {"device COM3 jump", "unknown device action 'jump'"},
      {"device COM3 plug", "plug loopback|none"},
      {"device COM3 plug serial", "plug loopback|none"},
      {"device COM3 lines", "lines CTS"},
      {"device COM3 lines CTS=2", "bad line setting 'CTS=2'"},
      {"device COM3 lines RTS=1", "bad line setting"},
      {"device COM3 lines CTS", "bad line setting"},
      {"device COM3 lines CTS=1 CTS=0", "CTS set twice"},
      {"device COM3 break now", "usage: device NAME break"},
      {"device COM3 unplug 1", "usage: device NAME unplug"},
      {"device COM3 error", "framing|parity|overrun"},
      {"device COM3 error noise", "framing|parity|overrun"},
      {"device COM3 receive", "two hex digits"},
      {"device COM3 receive 4", "bad byte '4'"},
      {"device COM3 receive 414", "bad byte"},
      {"device COM3 receive 4G", "bad byte '4G'"},
      {"device COM3 fail", "fail IOCTL_BRIDGE_"},
      {"device COM3 fail IOCTL_BRIDGE_NOTHING", "unknown request 'IOCTL_BRIDGE_NOTHING'"},
      {"device COM3 fail IOCTL_BRIDGE_GP0_GET x", "bad count 'x'"},
      {"device COM3 eeprom", "eeprom OFFSET"},
      {"device COM3 eeprom 0x", "bad offset '0x'"},
      {"device COM3 eeprom 0xZ1 00", "bad offset"},
      {"device COM3 eeprom 12", "two hex digits"},
      {"device COM3 layout", "plain|functional"},
      {"device COM3 layout fancy", "plain|functional"},
      {"device COM3 dump", "dump eeprom"},
      {"device COM3 dump flash", "dump eeprom"},
  };
  // Every case must both fail and carry its message part; the error is printed when the part is
  // missing.
  for (const auto& c : cases) {
    ScriptCommand command;
    std::string strError;
    EXPECT_FALSE(ParseScriptLine(c.pszLine, &command, &strError)) << c.pszLine;
    EXPECT_NE(strError.find(c.pszMessagePart), std::string::npos)
        << c.pszLine << " gave: " << strError;
  }
}

// An endless line (a script read from /dev/zero, say): a stream that never ends.
class CEndlessLine final : public std::streambuf {
 protected:
  // Resets the get area to the zero-filled buffer and returns a non-EOF value, so reading never
  // ends and never meets a newline.
  int_type underflow() override {
    setg(m_buffer, m_buffer, m_buffer + sizeof m_buffer);
    return 'x';
  }

 private:
  char m_buffer[4096] = {};
};

TEST(ScriptReader, RefusesALineOverTheCapWithoutReadingItAll) {
  CEndlessLine endless;
  std::istream in(&endless);
  CScriptReader reader(in);
  ScriptCommand command;
  std::string strError;
  ASSERT_EQ(reader.Next(&command, &strError), CScriptReader::Result::kError);
  // 65536 is kMaxScriptLineBytes, 64 times 1024.
  EXPECT_EQ(strError, "a script line may hold at most 65536 bytes");
  EXPECT_EQ(reader.LineNumber(), 1);

  // A line of exactly the cap is read and judged as a line.
  std::istringstream justFits("# " + std::string(kMaxScriptLineBytes - 2, 'c') + "\nclick 1003\n");
  CScriptReader fits(justFits);
  ASSERT_EQ(fits.Next(&command, &strError), CScriptReader::Result::kCommand);
  EXPECT_EQ(fits.LineNumber(), 2);
  // After the last line the stream is exhausted, so Next reports kEnd.
  EXPECT_EQ(fits.Next(&command, &strError), CScriptReader::Result::kEnd);
}

}  // namespace
}  // namespace qb
