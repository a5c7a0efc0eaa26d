/*
 * Checks the profile lookup rules on a text held in memory, then checks GetProfileString's
 * defaults and byte cut on a file in the test's temporary folder.
 */
#include "base/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace qb {
namespace {

TEST(ProfileTest, LookupRules) {
  CProfile p;
  // The text mixes CRLF and LF endings; TrimBlanks removes the CR, so both kinds of line parse
  // alike.
  p.Parse(
      "; comment\r\n"
      "[Application]\r\n"
      "VendorID=0E3C\r\n"
      "productid =  7140  \r\n"
      "Empty=\r\n"
      "Quoted=\"a b\"\r\n"
      "VendorID=FFFF\r\n"
      "NoEquals\r\n"
      "[other]\n"
      "VendorID=1234\n");
  struct Case {
    const char* section;
    const char* key;
    bool found;
    const char* value;
  };
  // NoEquals has no '=', so it is skipped and not found, and Absent names no section at all.
  const Case cases[] = {
      {"Application", "VendorID", true, "0E3C"},   // first occurrence wins
      {"APPLICATION", "ProductID", true, "7140"},  // names without regard to case, trimmed
      {"application", "empty", true, ""},          // present and empty
      {"Application", "Quoted", true, "a b"},     {"Application", "Missing", false, ""},
      {"Application", "NoEquals", false, ""},     {"Other", "VendorID", true, "1234"},
      {"Absent", "VendorID", false, ""},
  };
  for (const auto& c : cases) {
    std::string v;
    EXPECT_EQ(p.Lookup(c.section, c.key, &v), c.found) << c.section << "/" << c.key;
    if (c.found) {
      EXPECT_EQ(v, c.value) << c.section << "/" << c.key;
    }
  }
}

TEST(ProfileTest, GetProfileStringDefaultsAndCutsToTheBuffer) {
  const std::string path = ::testing::TempDir() + "profile_test.ini";
  {
    std::ofstream f(path);
    f << "[Application]\nSerialNumber=123456789\nVendorID=\n";
  }
  // A buffer of 9 bytes leaves room for 8 of the nine digits.
  EXPECT_EQ(GetProfileString(path, "Application", "SerialNumber", "x", 9), "12345678");
  // VendorID is present but empty, so it gives "" and not the default.
  EXPECT_EQ(GetProfileString(path, "Application", "VendorID", "0E3C", 9), "");
  EXPECT_EQ(GetProfileString(path, "Application", "ProductID", "7140", 9), "7140");
  EXPECT_EQ(GetProfileString(path + ".missing", "Application", "ProductID", "7140", 9), "7140");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace qb
