// Counts how often top-level windows are drawn in their first moments on the screen. Every
// draw of a top-level window goes through the toolkit's "draw" signal; a draw whose clip covers
// the whole window is a full-window paint, any other a partial one. A window that is painted
// once and then only where something changes shows one full draw and no partial ones; a second
// full draw is a needless layout, a run of partial ones an animation.
#pragma once

#include <chrono>
#include <vector>

namespace qb {

class CWindowDrawProbe {
 public:
  // Watches every top-level window realized from now on, for nWatchMs after the first draw of
  // any of them.
  explicit CWindowDrawProbe(int nWatchMs = 1000);
  ~CWindowDrawProbe();
  CWindowDrawProbe(const CWindowDrawProbe&) = delete;
  CWindowDrawProbe& operator=(const CWindowDrawProbe&) = delete;

  // False when the toolkit's draw signal cannot be watched (the counts then stay zero).
  bool IsWatching() const { return m_nHook != 0; }
  // Each draw on stderr as it happens: its time after the first and its clip.
  void SetListDraws(bool bList) { m_bListDraws = bList; }
  int GetFullDraws() const { return m_nFull; }
  // The size of the window at its first full draw; 0 by 0 before one.
  int GetFirstFullWidth() const { return m_nFirstFullWidth; }
  int GetFirstFullHeight() const { return m_nFirstFullHeight; }
  int GetPartialDraws() const { return m_nPartial; }

 private:
  static int OnRealize(void* pHint, unsigned nValues, const void* pValues, void* pData);
  static int OnDraw(void* pWidget, void* pCairo, void* pData);

  struct Watched {
    void* pWidget = nullptr;  // cleared by the toolkit when the window goes
    unsigned long nHandler = 0;
  };
  std::chrono::milliseconds m_watch;
  unsigned m_nRealizeSignal = 0;
  unsigned long m_nHook = 0;
  std::vector<Watched*> m_watched;
  bool m_bListDraws = false;
  bool m_bDrawn = false;
  std::chrono::steady_clock::time_point m_firstDraw;
  int m_nFull = 0;
  int m_nPartial = 0;
  int m_nFirstFullWidth = 0;
  int m_nFirstFullHeight = 0;
};

}  // namespace qb
