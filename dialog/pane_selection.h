// The lines of a pane a person has selected, as in any list: a click selects one line, Shift
// extends from the anchor, Ctrl toggles one line or, with Shift, adds a range. Kept as sorted
// ranges, so that a million selected lines cost one range.
#pragma once

#include <cstddef>
#include <vector>

namespace qb {

struct LineRange {
  size_t nBegin = 0;  // first line
  size_t nEnd = 0;    // one past the last line
  bool operator==(const LineRange&) const = default;
};

class CPaneSelection {
 public:
  void Click(size_t nLine, bool bShift, bool bCtrl);
  void SelectAll(size_t nLines);
  void Clear();

  bool IsSelected(size_t nLine) const;
  bool IsEmpty() const { return m_ranges.empty(); }
  size_t Count() const;
  const std::vector<LineRange>& Ranges() const { return m_ranges; }

 private:
  void Add(LineRange range);
  void Remove(size_t nLine);

  std::vector<LineRange> m_ranges;  // sorted, disjoint, not touching
  size_t m_nAnchor = 0;
  bool m_bHasAnchor = false;
};

}  // namespace qb
