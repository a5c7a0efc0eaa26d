/*
 * Keeps a pane's selection as sorted, disjoint ranges that never touch, changed only through
 * Click, SelectAll and Clear. Click chooses among a Shift range from the anchor, a Ctrl toggle and
 * a plain click. Add merges a range with the neighbours it overlaps or touches, and Remove splits
 * a range around one line; both keep the order that lets IsSelected binary search.
 */
#include "dialog/pane_selection.h"

#include <algorithm>

namespace qb {

void CPaneSelection::Click(size_t nLine, bool bShift, bool bCtrl) {
  if (bShift && m_bHasAnchor) {
    // With the anchor at 4, a click on 7 gives [4,8) and a click on 1 gives [1,5); the early
    // return leaves the anchor where it was.
    const LineRange range{std::min(m_nAnchor, nLine), std::max(m_nAnchor, nLine) + 1};
    if (!bCtrl) m_ranges.clear();
    Add(range);
    return;
  }
  if (bCtrl) {
    if (IsSelected(nLine)) {
      Remove(nLine);
    } else {
      Add({nLine, nLine + 1});
    }
  } else {
    // A plain click replaces every range with the one line.
    m_ranges.assign(1, {nLine, nLine + 1});
  }
  m_nAnchor = nLine;
  m_bHasAnchor = true;
}

void CPaneSelection::SelectAll(size_t nLines) {
  m_ranges.clear();
  // Zero lines leave no ranges, never an empty range.
  if (nLines > 0) m_ranges.push_back({0, nLines});
}

void CPaneSelection::Clear() {
  m_ranges.clear();
  m_bHasAnchor = false;
}

bool CPaneSelection::IsSelected(size_t nLine) const {
  // The first range that ends after the line is the only one that can hold it.
  auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), nLine,
                             [](size_t n, const LineRange& r) { return n < r.nEnd; });
  return it != m_ranges.end() && it->nBegin <= nLine;
}

size_t CPaneSelection::Count() const {
  size_t nCount = 0;
  for (const LineRange& r : m_ranges) nCount += r.nEnd - r.nBegin;
  return nCount;
}

void CPaneSelection::Add(LineRange range) {
  // Ranges that overlap or touch the new one merge into it.
  auto first = std::lower_bound(m_ranges.begin(), m_ranges.end(), range.nBegin,
                                [](const LineRange& r, size_t n) { return r.nEnd < n; });
  auto last = first;
  // The <= also merges a range that begins exactly at nEnd.
  while (last != m_ranges.end() && last->nBegin <= range.nEnd) {
    range.nBegin = std::min(range.nBegin, last->nBegin);
    range.nEnd = std::max(range.nEnd, last->nEnd);
    ++last;
  }
  first = m_ranges.erase(first, last);
  m_ranges.insert(first, range);
}

void CPaneSelection::Remove(size_t nLine) {
  auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), nLine,
                             [](size_t n, const LineRange& r) { return n < r.nEnd; });
  if (it == m_ranges.end() || it->nBegin > nLine) return;
  const LineRange whole = *it;
  it = m_ranges.erase(it);
  if (nLine + 1 < whole.nEnd) it = m_ranges.insert(it, {nLine + 1, whole.nEnd});
  if (whole.nBegin < nLine) m_ranges.insert(it, {whole.nBegin, nLine});
}

}  // namespace qb
