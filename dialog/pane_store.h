// The lines of a list pane, kept at the size of their text. A new line goes into the open
// block, a buffer whose text grows from its start and whose index entries grow from its far
// end: each line's end and the time it was appended, 3 bytes each, the time as milliseconds after
// the block's base time (a line more than 4.6 hours after it starts a new block, and a line that
// would end beyond 16 MiB of text too, so that a longer line has a block of its own). A full
// block is packed, text then entries, into a segment: a large mapping whose pages the system
// provides only as they fill. So a line costs its bytes plus 6, and the store a few pages more.
// Mappings come from the system directly, so emptying the pane gives every byte back.
//
// All panes of the process share one memory budget (PaneMemoryBudget). Once they hold more, a
// pane writes its oldest blocks to a spill file in the state folder (pane_spill_file.h), gives
// their pages back, and reads them from there on demand; every line stays readable in order.
// When the spill file cannot be written the blocks stay in memory and the pane says why
// (TakeNewFailure); only beyond twice the budget are further lines refused, so that a flood
// cannot exhaust memory.
//
// A store belongs to one thread (the dialog's UI thread); reading a spilled line moves a
// one-block read cache, so even the const readers are not for other threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// Bytes the panes of the process may hold in memory before they spill; 256 MiB unless set.
size_t PaneMemoryBudget();
void SetPaneMemoryBudget(size_t nBytes);
// Bytes all panes of the process hold in memory now.
size_t PaneMemoryHeld();

class CPaneStore {
 public:
  static constexpr size_t kBlockBytes = 256 * 1024;

  CPaneStore() = default;
  ~CPaneStore();
  CPaneStore(CPaneStore&& other) noexcept;
  CPaneStore& operator=(CPaneStore&& other) noexcept;
  CPaneStore(const CPaneStore&) = delete;
  CPaneStore& operator=(const CPaneStore&) = delete;

  size_t Count() const { return m_nLines; }
  bool IsEmpty() const { return m_nLines == 0; }
  // Adds a line at the end, appended at nTimeMs (milliseconds on the caller's clock; see
  // PaneTimeNow). False, and the line is not kept, only when spilling has failed and the panes
  // hold twice their budget.
  bool Append(std::string_view strLine, int64_t nTimeMs = 0);
  // Line n, or empty when n is out of range or its spilled block cannot be read back.
  std::string Line(size_t n) const;
  size_t LineSize(size_t n) const;
  // When line n was appended; 0 when n is out of range or cannot be read back.
  int64_t LineTime(size_t n) const;
  // Calls fn with lines nBegin to nEnd - 1 in order, reading each spilled block once, until fn
  // returns false. False with a reason when a spilled block could not be read back.
  bool ForEach(size_t nBegin, size_t nEnd, const std::function<bool(std::string_view)>& fn,
               std::string* pReason = nullptr) const;
  // As ForEach, with the time each line was appended.
  bool ForEachTimed(size_t nBegin, size_t nEnd,
                    const std::function<bool(std::string_view, int64_t)>& fn,
                    std::string* pReason = nullptr) const;
  // Empties the store: its memory goes back to the system and its spill file is closed.
  void Clear();

  // Bytes mapped for lines, their index and the read cache; what the store costs in memory.
  size_t MemoryBytes() const;
  // Bytes of lines in the spill file.
  size_t SpilledBytes() const { return m_nFileEnd; }
  // Why the store last failed to spill or to keep a line (empty while all is well), handed out
  // once each time it changes.
  bool TakeNewFailure(std::string* pText);

 private:
  static constexpr size_t kSegmentBytes = 64 * 1024 * 1024;
  static constexpr uint32_t kOpenBlock = UINT32_MAX;  // Block::nSegment of the open block
  static constexpr size_t kEntryBytes = 6;            // a line's end and its time, 3 bytes each
  static constexpr uint32_t kEntryLimit = 1u << 24;   // what 3 bytes hold

  struct Block {
    uint32_t nSegment = kOpenBlock;  // where a packed block lies
    bool bSpilled = false;
    uint32_t nTextBytes = 0;
    uint32_t nLines = 0;
    size_t nOffset = 0;  // in its segment
    size_t nFirstLine = 0;
    uint64_t nFileOffset = 0;  // where a spilled block starts in the spill file
    int64_t nTimeBase = 0;     // the lines' times count from it
    size_t Bytes() const { return nTextBytes + kEntryBytes * nLines; }
  };
  struct Segment {
    char* pData = nullptr;  // null once every block in it has spilled
    size_t nMapped = 0;
    size_t nFill = 0;      // bytes of packed blocks
    size_t nSpilled = 0;   // bytes of spilled blocks, from the start
    size_t nReleased = 0;  // the pages before it are given back
  };

  bool OpenBlock(size_t nLineBytes, int64_t nTimeBase);
  bool SealOpenBlock();
  void SpillOverBudget();
  bool SpillBlock(Block& block);
  void Fail(std::string strText);
  void Hold(size_t nBytes);
  void Release(size_t nBytes);
  size_t BlockOf(size_t n) const;
  // The block's bytes (text, then the ends), from memory or read back through the cache.
  const char* BlockData(size_t nBlock, std::string* pReason) const;
  const char* InMemory(const Block& block) const;  // null when spilled
  size_t EndsTop(const Block& block) const {
    return block.nSegment == kOpenBlock ? m_nOpenMapped : block.Bytes();
  }
  bool PackOpenBlock();
  void UnmapAll();
  // Where the block's line k ends, counted from the block's start (a block of one line, which
  // may be longer than an entry holds, ends where its text does), and when it was appended,
  // counted from the block's base time.
  static uint32_t LineEnd(const Block& block, const char* pData, size_t nEndsTop, size_t k);
  static uint32_t LineTimeOffset(const char* pData, size_t nEndsTop, size_t k);
  void MoveFrom(CPaneStore& other) noexcept;

  std::vector<Block> m_blocks;  // the last one is the open block while m_bOpen
  std::vector<Segment> m_segments;
  char* m_pOpen = nullptr;  // the open block's buffer
  size_t m_nOpenMapped = 0;
  bool m_bOpen = false;
  size_t m_nLines = 0;
  size_t m_nHeld = 0;           // bytes of pages this store may have in memory
  size_t m_nFirstInMemory = 0;  // blocks before it are spilled
  int m_hSpill = -1;
  uint64_t m_nFileEnd = 0;
  mutable std::string m_cache;  // one spilled block, read back
  mutable size_t m_nCachedBlock = SIZE_MAX;
  size_t m_nRefusedBytes = 0;  // text refused since spilling was last tried
  std::string m_strFailure;
  bool m_bNewFailure = false;
};

}  // namespace qb
