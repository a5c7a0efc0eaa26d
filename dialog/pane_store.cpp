/*
 * Keeps a pane's lines in anonymous mappings and, once the process-wide tally passes the budget,
 * in a spill file without a name. Append writes text into the open buffer and a 6-byte entry at
 * its far end. When a line does not fit, SealOpenBlock packs the block into the last segment, and
 * SpillOverBudget writes the oldest packed blocks to the file and gives their pages back. Readers
 * find a block by binary search on nFirstLine and read it from memory, the one-block cache or a
 * local buffer.
 */
#include "dialog/pane_store.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/paths.h"
#include "dialog/pane_spill_file.h"

namespace qb {
namespace {

// Shared by every store in the process; the budget defaults to 268,435,456 bytes. The held tally
// is what all stores passed to Hold less what they passed to Release.
std::atomic<size_t> g_nPaneBudget{size_t{256} * 1024 * 1024};
std::atomic<size_t> g_nPaneHeld{0};

// The longest line a block can index with its 4-byte offsets.
constexpr size_t kMaxLineBytes = (size_t{1} << 31);

// Asked of the system once, on first use, and kept.
size_t PageSize() {
  static const size_t nPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return nPage;
}

// Rounds up to whole pages: with 4096-byte pages, 5000 gives 8192, 8192 stays 8192 and 0 gives 0.
size_t RoundUpToPage(size_t n) {
  const size_t nPage = PageSize();
  return (n + nPage - 1) / nPage * nPage;
}

// Reads all nCount bytes, retrying after a signal and going on after short reads. A read of
// nothing before the end counts as a cut-short file. pReason may be null.
bool ReadAt(int hFd, char* pData, size_t nCount, uint64_t nOffset, std::string* pReason) {
  while (nCount > 0) {
    const ssize_t nRead = ::pread(hFd, pData, nCount, static_cast<off_t>(nOffset));
    if (nRead < 0 && errno == EINTR) continue;
    if (nRead <= 0) {
      if (pReason != nullptr) *pReason = nRead < 0 ? std::strerror(errno) : "the file is cut short";
      return false;
    }
    pData += nRead;
    nCount -= static_cast<size_t>(nRead);
    nOffset += static_cast<uint64_t>(nRead);
  }
  return true;
}

// Writes all nCount bytes at nOffset, retrying after a signal and going on after short writes. A
// write of zero bytes counts as failure, so the loop cannot spin.
bool WriteAt(int hFd, const char* pData, size_t nCount, uint64_t nOffset, std::string* pReason) {
  while (nCount > 0) {
    const ssize_t nWritten = ::pwrite(hFd, pData, nCount, static_cast<off_t>(nOffset));
    if (nWritten < 0 && errno == EINTR) continue;
    if (nWritten <= 0) {
      *pReason = nWritten < 0 ? std::strerror(errno) : "nothing was written";
      return false;
    }
    pData += nWritten;
    nCount -= static_cast<size_t>(nWritten);
    nOffset += static_cast<uint64_t>(nWritten);
  }
  return true;
}

// Little-endian, low 24 bits only: 0x012345 is stored as 0x45, 0x23, 0x01. Higher bits are
// dropped, which is why Append compares against kEntryLimit first.
void PutThreeBytes(char* p, uint32_t n) {
  p[0] = static_cast<char>(n & 0xFF);
  p[1] = static_cast<char>((n >> 8) & 0xFF);
  p[2] = static_cast<char>((n >> 16) & 0xFF);
}

uint32_t GetThreeBytes(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return uint32_t{u[0]} | (uint32_t{u[1]} << 8) | (uint32_t{u[2]} << 16);
}

}  // namespace

// Stores read the budget at each check, so a new value takes effect at the next append or spill.
size_t PaneMemoryBudget() {
  return g_nPaneBudget.load();
}

void SetPaneMemoryBudget(size_t nBytes) {
  g_nPaneBudget.store(nBytes);
}

size_t PaneMemoryHeld() {
  return g_nPaneHeld.load();
}

CPaneStore::~CPaneStore() {
  Clear();
}

CPaneStore::CPaneStore(CPaneStore&& other) noexcept {
  MoveFrom(other);
}

CPaneStore& CPaneStore::operator=(CPaneStore&& other) noexcept {
  if (this != &other) {
    Clear();
    MoveFrom(other);
  }
  return *this;
}

// Leaves other an empty store. Its m_hSpill of -1 means it closes nothing, and its m_nHeld of 0
// means its Clear releases nothing from the shared tally. Move assignment clears this store first,
// so its own mappings and file are given back.
void CPaneStore::MoveFrom(CPaneStore& other) noexcept {
  m_blocks = std::exchange(other.m_blocks, {});
  m_segments = std::exchange(other.m_segments, {});
  m_pOpen = std::exchange(other.m_pOpen, nullptr);
  m_nOpenMapped = std::exchange(other.m_nOpenMapped, 0);
  m_bOpen = std::exchange(other.m_bOpen, false);
  m_nLines = std::exchange(other.m_nLines, 0);
  m_nHeld = std::exchange(other.m_nHeld, 0);
  m_nFirstInMemory = std::exchange(other.m_nFirstInMemory, 0);
  m_hSpill = std::exchange(other.m_hSpill, -1);
  m_nFileEnd = std::exchange(other.m_nFileEnd, 0);
  m_cache = std::exchange(other.m_cache, {});
  m_nCachedBlock = std::exchange(other.m_nCachedBlock, SIZE_MAX);
  m_nRefusedBytes = std::exchange(other.m_nRefusedBytes, 0);
  m_strFailure = std::exchange(other.m_strFailure, {});
  m_bNewFailure = std::exchange(other.m_bNewFailure, false);
}

// Each counted byte goes into both tallies, so the budget check sees all stores and UnmapAll can
// take back exactly this store's share.
void CPaneStore::Hold(size_t nBytes) {
  m_nHeld += nBytes;
  g_nPaneHeld.fetch_add(nBytes);
}

void CPaneStore::Release(size_t nBytes) {
  m_nHeld -= nBytes;
  g_nPaneHeld.fetch_sub(nBytes);
}

// The same text again is no new failure, so a failure that repeats on every spill is handed out by
// TakeNewFailure only once.
void CPaneStore::Fail(std::string strText) {
  if (strText == m_strFailure) return;
  m_strFailure = std::move(strText);
  m_bNewFailure = true;
}

bool CPaneStore::TakeNewFailure(std::string* pText) {
  if (!m_bNewFailure) return false;
  m_bNewFailure = false;
  *pText = m_strFailure;
  return true;
}

uint32_t CPaneStore::LineEnd(const Block& block, const char* pData, size_t nEndsTop, size_t k) {
  if (block.nLines == 1) return block.nTextBytes;
  return GetThreeBytes(pData + nEndsTop - kEntryBytes * (k + 1));
}

// The time half of line k's entry, three bytes past its end.
uint32_t CPaneStore::LineTimeOffset(const char* pData, size_t nEndsTop, size_t k) {
  return GetThreeBytes(pData + nEndsTop - kEntryBytes * (k + 1) + 3);
}

bool CPaneStore::Append(std::string_view strLine, int64_t nTimeMs) {
  if (strLine.size() > kMaxLineBytes) {
    Fail("a line of " + std::to_string(strLine.size()) + " bytes is too long to keep");
    return false;
  }
  // The line's text plus its 6-byte entry.
  const size_t nNeed = strLine.size() + kEntryBytes;
  // Applies only while a spill has failed and none has succeeded since, because SpillBlock clears
  // m_strFailure on success.
  if (!m_strFailure.empty() && PaneMemoryHeld() > 2 * PaneMemoryBudget()) {
    // Spilling failed and the panes hold twice their budget: now and then the spill is tried
    // again (the disk may have room by now); until it works, lines are refused.
    m_nRefusedBytes += nNeed;
    // The spill is tried again once refused entries add up to a block. With 20-byte lines, 26
    // bytes each, that is every 10,083rd refused line.
    if (m_nRefusedBytes >= kBlockBytes) {
      m_nRefusedBytes = 0;
      SpillOverBudget();
    }
    if (PaneMemoryHeld() > 2 * PaneMemoryBudget()) {
      Fail("the panes hold twice their memory budget and cannot spill: new lines are not kept");
      return false;
    }
  }
  if (m_bOpen) {
    const Block& open = m_blocks.back();
    // What the block's 3-byte entries cannot hold (a time 4.6 hours on or a clock set back, an
    // end beyond 16 MiB) starts a block of its own.
    const bool bTimeFits = nTimeMs >= open.nTimeBase && nTimeMs - open.nTimeBase < kEntryLimit;
    const bool bEndFits = open.nTextBytes + strLine.size() < kEntryLimit;
    // m_nOpenMapped - open.Bytes() is the gap between the text growing up and the entries growing
    // down. If the gap is smaller than nNeed, or a field would not fit, the block is sealed and a
    // fresh one opens.
    if ((m_nOpenMapped - open.Bytes() < nNeed || !bTimeFits || !bEndFits) && !SealOpenBlock()) {
      return false;
    }
  }
  // A new block's base is this line's time, so the line's own time offset is 0.
  if (!m_bOpen && !OpenBlock(nNeed, nTimeMs)) return false;
  Block& block = m_blocks.back();
  std::memcpy(m_pOpen + block.nTextBytes, strLine.data(), strLine.size());
  block.nTextBytes += static_cast<uint32_t>(strLine.size());
  ++block.nLines;
  // The entry of the line just added: the nLines-th entry from the top of the buffer.
  char* pEntry = m_pOpen + m_nOpenMapped - kEntryBytes * block.nLines;
  // The end of a line that has a block of its own may not fit: LineEnd takes it from the block.
  PutThreeBytes(pEntry, block.nTextBytes & (kEntryLimit - 1));
  PutThreeBytes(pEntry + 3, static_cast<uint32_t>(nTimeMs - block.nTimeBase));
  ++m_nLines;
  return true;
}

bool CPaneStore::OpenBlock(size_t nLineBytes, int64_t nTimeBase) {
  // The buffer is kept from block to block; only a line longer than a block changes its size.
  const size_t nWanted = std::max(kBlockBytes, RoundUpToPage(nLineBytes));
  // A line of 300,000 bytes needs 300,006, rounded up to 303,104. The block-size buffer is
  // unmapped and one of that size is mapped; the next ordinary block maps 262,144 again.
  if (m_pOpen != nullptr && m_nOpenMapped != nWanted) {
    ::munmap(m_pOpen, m_nOpenMapped);
    Release(m_nOpenMapped);
    m_pOpen = nullptr;
    m_nOpenMapped = 0;
  }
  if (m_pOpen == nullptr) {
    void* p = ::mmap(nullptr, nWanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      Fail(std::string("no memory for more lines: ") + std::strerror(errno));
      return false;
    }
    m_pOpen = static_cast<char*>(p);
    m_nOpenMapped = nWanted;
    // The whole buffer counts as held from the start, whether its pages have been touched or not.
    Hold(nWanted);
  }
  Block block;
  // nFirstLine is the count so far, so blocks stay sorted by first line for BlockOf.
  block.nFirstLine = m_nLines;
  block.nTimeBase = nTimeBase;
  m_blocks.push_back(block);
  m_bOpen = true;
  return true;
}

bool CPaneStore::SealOpenBlock() {
  // On failure the block stays open with its lines, and Append refuses the new line.
  if (!PackOpenBlock()) return false;
  m_bOpen = false;
  SpillOverBudget();
  return true;
}

// Text, then the ends as they lie in the open block, at the end of the last segment.
bool CPaneStore::PackOpenBlock() {
  Block& block = m_blocks.back();
  const size_t nBytes = block.Bytes();
  // A new segment is mapped when there is none, when the last one was unmapped after spilling, or
  // when the block does not fit in what is left. Anonymous pages cost memory only once written,
  // and MAP_NORESERVE also leaves swap unreserved.
  if (m_segments.empty() || m_segments.back().pData == nullptr ||
      m_segments.back().nMapped - m_segments.back().nFill < nBytes) {
    const size_t nMapped = std::max(kSegmentBytes, RoundUpToPage(nBytes));
    void* p = ::mmap(nullptr, nMapped, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
      Fail(std::string("no memory for more lines: ") + std::strerror(errno));
      return false;
    }
    // SpillBlock never unmaps the last segment, so a fully spilled one is unmapped here, as it
    // stops being last, and its remaining held pages are released.
    if (!m_segments.empty()) {
      Segment& last = m_segments.back();
      if (last.pData != nullptr && last.nSpilled == last.nFill) {
        ::munmap(last.pData, last.nMapped);
        Release(RoundUpToPage(last.nFill) - last.nReleased);
        last.pData = nullptr;
      }
    }
    m_segments.push_back(Segment{static_cast<char*>(p), nMapped, 0, 0, 0});
  }
  Segment& segment = m_segments.back();
  char* pTo = segment.pData + segment.nFill;
  // The entries are copied in the same order. Counted back from the packed block's end (EndsTop is
  // Bytes()), each one sits where it sat counted back from the buffer's top.
  std::memcpy(pTo, m_pOpen, block.nTextBytes);
  std::memcpy(pTo + block.nTextBytes, m_pOpen + m_nOpenMapped - kEntryBytes * block.nLines,
              kEntryBytes * block.nLines);
  // Held grows by the pages the fill newly reaches: a fill going from 5000 to 15000 holds 16384 -
  // 8192 = 8192 bytes.
  const size_t nPagesBefore = RoundUpToPage(segment.nFill);
  block.nSegment = static_cast<uint32_t>(m_segments.size() - 1);
  block.nOffset = segment.nFill;
  segment.nFill += nBytes;
  Hold(RoundUpToPage(segment.nFill) - nPagesBefore);
  return true;
}

void CPaneStore::SpillOverBudget() {
  // Oldest packed blocks go first; the open block never spills. A failed block stops the loop and
  // stays at m_nFirstInMemory, so it is tried first next time.
  const size_t nPacked = m_blocks.size() - (m_bOpen ? 1 : 0);
  while (PaneMemoryHeld() > PaneMemoryBudget() && m_nFirstInMemory < nPacked) {
    if (!SpillBlock(m_blocks[m_nFirstInMemory])) return;
    ++m_nFirstInMemory;
  }
}

bool CPaneStore::SpillBlock(Block& block) {
  // The folder is asked for on every spill. The file is opened at the first spill and kept until
  // Clear.
  const std::string strDir = StateDir();
  std::string strReason;
  if (m_hSpill < 0) m_hSpill = OpenPaneSpillFile(strDir, &strReason);
  if (m_hSpill < 0) {
    Fail("cannot keep lines in " + strDir + ": " + strReason + "; they stay in memory");
    return false;
  }
  Segment& segment = m_segments[block.nSegment];
  if (!WriteAt(m_hSpill, segment.pData + block.nOffset, block.Bytes(), m_nFileEnd, &strReason)) {
    // What part of the block did get written would only take disk space.
    static_cast<void>(::ftruncate(m_hSpill, static_cast<off_t>(m_nFileEnd)) == 0);
    Fail("cannot keep lines in " + strDir + ": " + strReason + "; they stay in memory");
    return false;
  }
  // Success ends the failed state that Append checks, without handing out anything new through
  // TakeNewFailure.
  m_strFailure.clear();
  block.bSpilled = true;
  block.nFileOffset = m_nFileEnd;
  m_nFileEnd += block.Bytes();
  // Blocks spill in order, so the segment's spilled part is where it starts; the page that
  // the next block shares stays.
  segment.nSpilled = block.nOffset + block.Bytes();
  // Only whole pages below the spilled end are given back: with 4096-byte pages and 10,000 bytes
  // spilled, that is 8192. nReleased keeps any page from being released twice.
  const size_t nRelease = segment.nSpilled / PageSize() * PageSize();
  if (nRelease > segment.nReleased) {
    ::madvise(segment.pData + segment.nReleased, nRelease - segment.nReleased, MADV_DONTNEED);
    Release(nRelease - segment.nReleased);
    segment.nReleased = nRelease;
  }
  // The last segment stays mapped while blocks may still be packed into it.
  if (segment.nSpilled == segment.nFill && &segment != &m_segments.back()) {
    ::munmap(segment.pData, segment.nMapped);
    Release(RoundUpToPage(segment.nFill) - segment.nReleased);
    segment.pData = nullptr;
  }
  return true;
}

size_t CPaneStore::BlockOf(size_t n) const {
  auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), n,
                             [](size_t nLine, const Block& b) { return nLine < b.nFirstLine; });
  return static_cast<size_t>(it - m_blocks.begin()) - 1;
}

const char* CPaneStore::InMemory(const Block& block) const {
  if (block.bSpilled) return nullptr;
  // The open block's data is its buffer, whose entries end at m_nOpenMapped rather than after its
  // text.
  if (block.nSegment == kOpenBlock) return m_pOpen;
  return m_segments[block.nSegment].pData + block.nOffset;
}

const char* CPaneStore::BlockData(size_t nBlock, std::string* pReason) const {
  const Block& block = m_blocks[nBlock];
  if (const char* pData = InMemory(block)) return pData;
  // The cached index is cleared before reading, so a failed read leaves no block marked as cached.
  // Reading two spilled blocks by turns rereads the file each time.
  if (m_nCachedBlock != nBlock) {
    m_nCachedBlock = SIZE_MAX;
    m_cache.resize(block.Bytes());
    if (!ReadAt(m_hSpill, m_cache.data(), m_cache.size(), block.nFileOffset, pReason)) {
      return nullptr;
    }
    m_nCachedBlock = nBlock;
  }
  return m_cache.data();
}

std::string CPaneStore::Line(size_t n) const {
  if (n >= m_nLines) return {};
  const size_t nBlock = BlockOf(n);
  const char* pData = BlockData(nBlock, nullptr);
  if (pData == nullptr) return {};
  const Block& block = m_blocks[nBlock];
  const size_t k = n - block.nFirstLine;
  const size_t nTop = EndsTop(block);
  // Line k runs from where line k - 1 ends (0 for a block's first line) to its own end.
  const uint32_t nBegin = k == 0 ? 0 : LineEnd(block, pData, nTop, k - 1);
  return std::string(pData + nBegin, LineEnd(block, pData, nTop, k) - nBegin);
}

size_t CPaneStore::LineSize(size_t n) const {
  if (n >= m_nLines) return 0;
  const Block& block = m_blocks[BlockOf(n)];
  const size_t k = n - block.nFirstLine;
  // Reads only the one or two entries it needs, from memory or straight from the file, leaving the
  // cache alone.
  if (block.nLines == 1) return block.nTextBytes;
  // Line k's entry, and line k - 1's just above it.
  char entries[2 * kEntryBytes];
  const size_t nEntriesBytes = k == 0 ? kEntryBytes : 2 * kEntryBytes;
  const size_t nAt = EndsTop(block) - kEntryBytes * (k + 1);
  if (const char* pData = InMemory(block)) {
    std::memcpy(entries, pData + nAt, nEntriesBytes);
  } else if (!ReadAt(m_hSpill, entries, nEntriesBytes, block.nFileOffset + nAt, nullptr)) {
    return 0;
  }
  // Line k's entry is at 0 and line k - 1's at 6; ends of 25 and 10 give a size of 15.
  return GetThreeBytes(entries) - (k == 0 ? 0 : GetThreeBytes(entries + kEntryBytes));
}

int64_t CPaneStore::LineTime(size_t n) const {
  if (n >= m_nLines) return 0;
  const Block& block = m_blocks[BlockOf(n)];
  const size_t k = n - block.nFirstLine;
  char entry[kEntryBytes];
  const size_t nAt = EndsTop(block) - kEntryBytes * (k + 1);
  if (const char* pData = InMemory(block)) {
    std::memcpy(entry, pData + nAt, kEntryBytes);
  } else if (!ReadAt(m_hSpill, entry, kEntryBytes, block.nFileOffset + nAt, nullptr)) {
    return 0;
  }
  // The copied entry is read as a block of one entry whose top is at kEntryBytes, so 6 - 6 * 1 + 3
  // = 3 addresses its time.
  return block.nTimeBase + LineTimeOffset(entry, kEntryBytes, 0);
}

bool CPaneStore::ForEach(size_t nBegin, size_t nEnd,
                         const std::function<bool(std::string_view)>& fn,
                         std::string* pReason) const {
  return ForEachTimed(
      nBegin, nEnd, [&fn](std::string_view line, int64_t) { return fn(line); }, pReason);
}

bool CPaneStore::ForEachTimed(size_t nBegin, size_t nEnd,
                              const std::function<bool(std::string_view, int64_t)>& fn,
                              std::string* pReason) const {
  // nEnd is clamped, so SIZE_MAX means up to the last line; an empty range succeeds without
  // calling fn.
  nEnd = std::min(nEnd, m_nLines);
  if (nBegin >= nEnd) return true;
  // A buffer of its own, so that fn may read single lines through the cache meanwhile.
  std::string buffer;
  // Starts at nBegin's block; each spilled block is read whole, once, into buffer.
  for (size_t nBlock = BlockOf(nBegin); nBlock < m_blocks.size() && nBegin < nEnd; ++nBlock) {
    const Block& block = m_blocks[nBlock];
    const char* pData = InMemory(block);
    if (pData == nullptr) {
      buffer.resize(block.Bytes());
      if (!ReadAt(m_hSpill, buffer.data(), buffer.size(), block.nFileOffset, pReason)) {
        return false;
      }
      pData = buffer.data();
    }
    const size_t nTop = EndsTop(block);
    const size_t nBlockEnd = std::min(nEnd, block.nFirstLine + block.nLines);
    for (; nBegin < nBlockEnd; ++nBegin) {
      const size_t k = nBegin - block.nFirstLine;
      const uint32_t nFrom = k == 0 ? 0 : LineEnd(block, pData, nTop, k - 1);
      const int64_t nTime = block.nTimeBase + LineTimeOffset(pData, nTop, k);
      if (!fn(std::string_view(pData + nFrom, LineEnd(block, pData, nTop, k) - nFrom), nTime)) {
        // fn asking to stop is not a failure.
        return true;
      }
    }
  }
  return true;
}

// Needs the segment pointers, so it runs before m_segments is dropped. Segments already unmapped
// have null pData and are skipped. Release(m_nHeld) takes back all this store still counts and
// leaves m_nHeld at 0.
void CPaneStore::UnmapAll() {
  for (Segment& segment : m_segments) {
    if (segment.pData != nullptr) ::munmap(segment.pData, segment.nMapped);
  }
  if (m_pOpen != nullptr) ::munmap(m_pOpen, m_nOpenMapped);
  m_pOpen = nullptr;
  m_nOpenMapped = 0;
  Release(m_nHeld);
}

void CPaneStore::Clear() {
  UnmapAll();
  // Swapping with empty containers frees their capacity, so MemoryBytes drops to near zero; the
  // store takes lines again afterwards.
  std::vector<Block>().swap(m_blocks);
  std::vector<Segment>().swap(m_segments);
  m_bOpen = false;
  m_nLines = 0;
  m_nFirstInMemory = 0;
  if (m_hSpill >= 0) ::close(m_hSpill);
  m_hSpill = -1;
  m_nFileEnd = 0;
  std::string().swap(m_cache);
  m_nCachedBlock = SIZE_MAX;
  m_nRefusedBytes = 0;
  m_strFailure.clear();
  m_bNewFailure = false;
}

size_t CPaneStore::MemoryBytes() const {
  // Unlike m_nHeld, this also counts the vectors' capacity and the read cache.
  return m_nHeld + m_blocks.capacity() * sizeof(Block) + m_segments.capacity() * sizeof(Segment) +
         m_cache.capacity();
}

}  // namespace qb
