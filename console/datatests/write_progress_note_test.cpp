#include "console/datatests/write_progress_note.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qb {
namespace {

TEST(WriteProgressNoteTest, CountsAndTimeLeftReadAsWords) {
  struct Case {
    WriteProgress progress;
    const char* pszNote;
  };
  const Case cases[] = {
      {{33280, 40000, true, 161000}, "writing 33,280 of 40,000 bytes \u00B7 2:41 left"},
      {{0, 999, true, 1000}, "writing 0 of 999 bytes \u00B7 0:01 left"},
      {{1000, 1048576, true, 0}, "writing 1,000 of 1,048,576 bytes \u00B7 0:00 left"},
      // Whole seconds rounded up: the last second shows "0:01" until it is over.
      {{1, 2, true, 1}, "writing 1 of 2 bytes \u00B7 0:01 left"},
      {{1, 2, true, 1001}, "writing 1 of 2 bytes \u00B7 0:02 left"},
      {{1, 2, true, 59001}, "writing 1 of 2 bytes \u00B7 1:00 left"},
      {{1, 2, true, 3599001}, "writing 1 of 2 bytes \u00B7 1:00:00 left"},
      {{1, 2, true, 3661000}, "writing 1 of 2 bytes \u00B7 1:01:01 left"},
      {{UINT32_MAX, UINT32_MAX, true, UINT32_MAX},
       "writing 4,294,967,295 of 4,294,967,295 bytes \u00B7 1193:02:48 left"},
      // A write without a time-out waits as long as it takes: no time is said.
      {{4096, 5000, false, 0}, "writing 4,096 of 5,000 bytes"},
      {{0, 0, false, 123}, "writing 0 of 0 bytes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatWriteProgressNote(c.progress), c.pszNote);
  }
}

}  // namespace
}  // namespace qb
