// The production ledger: one allocator of serial numbers for a whole line and one record per
// chip written. Two stores share this interface and schema: a SQLite file (one host, many
// processes) and a PostgreSQL database (stations on several hosts).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qb {

// A record's life: reserved (the serial is taken, the chip not yet written), written (the write
// request succeeded), verified (the read-back matched), failed (the write request failed or the
// read-back differed), interrupted (the program ended in between), voided (taken out by hand).
enum class ChipState { kReserved, kWritten, kVerified, kFailed, kInterrupted, kVoided };

const char* ChipStateName(ChipState state);
std::optional<ChipState> ParseChipState(const std::string& strName);

struct SerialRange {
  uint32_t nFirst = 0;
  uint32_t nLast = 0;
  uint32_t nStep = 1;
  bool operator==(const SerialRange&) const = default;
};

// The serial of the nIndex-th reservation, or none past the range's end.
std::optional<uint32_t> SerialAt(const SerialRange& range, int64_t nIndex);
// A serial as the writer shows it: eight upper-case hexadecimal digits.
std::string SerialText(uint32_t nSerial);

// What is known of a chip when its record opens.
struct ChipStart {
  std::string strVendorID;
  std::string strProductID;
  std::string strReleaseNO;
  std::string strStation;
  std::string strUser;
  std::string strProgramVersion;
  std::string strDeviceName;
  std::string strDeviceTarget;
};

struct ChipRecord {
  int64_t nId = 0;
  std::optional<uint32_t> serial;
  ChipState state = ChipState::kReserved;
  std::vector<uint8_t> image;  // empty until the write request has been sent
  std::string strOffsets;      // failed read-back: the differing offsets, "3,26"; else a reason
  ChipStart start;
  int64_t nStartMs = 0;  // milliseconds since the epoch
  int64_t nEndMs = 0;    // 0 while the record is open
  std::string strNote;   // why it was voided
};

struct LedgerStatus {
  SerialRange range;
  std::optional<uint32_t> next;  // none when the range is used up
  std::map<std::string, int64_t> byState;
  std::map<std::string, int64_t> byStation;
  int64_t nStationSince = 0;  // records of the asked station started since the asked time
};

enum class LedgerError {
  kNone,
  kNotInitialized,  // the store holds no ledger yet
  kExists,          // init on a ledger that exists
  kExhausted,       // every serial of the range has been handed out
  kUnreachable,     // cannot open the file or connect to the server
  kUnwritable,      // opened, but a write was refused (read-only, disk full, ...)
  kBusy,            // other writers held the ledger for longer than the wait allows
  kNotFound,
};

struct LedgerResult {
  LedgerError error = LedgerError::kNone;
  std::string strReason;  // plain words, never a password
  explicit operator bool() const { return error == LedgerError::kNone; }
};

class ILedger {
 public:
  virtual ~ILedger() = default;

  // How the ledger is named to people: "sqlite:/path" or the URL without its password.
  virtual const std::string& Name() const = 0;

  virtual LedgerResult Init(const SerialRange& range) = 0;
  virtual LedgerResult ReadRange(SerialRange* pRange) = 0;

  // Opens a chip's record, with the next serial of the range when bTakeSerial. Both are
  // committed durably before this returns: a serial once returned is never returned again.
  virtual LedgerResult OpenChip(const ChipStart& start, bool bTakeSerial, int64_t nNowMs,
                                int64_t* pnId, std::optional<uint32_t>* pSerial) = 0;
  // Moves an open record on; a non-empty image replaces the stored one. Reserved and written
  // records stay open, the other states end the record at nNowMs.
  virtual LedgerResult UpdateChip(int64_t nId, ChipState state, const std::vector<uint8_t>& image,
                                  const std::string& strOffsets, int64_t nNowMs) = 0;

  // The range, the next serial and strStation's records since nSinceMs; with bCounts also the
  // counts by state and by station, which read every record.
  virtual LedgerResult Status(const std::string& strStation, int64_t nSinceMs, bool bCounts,
                              LedgerStatus* pStatus) = 0;
  // Records started at or after nSinceMs, oldest first.
  virtual LedgerResult List(int64_t nSinceMs, std::vector<ChipRecord>* pRecords) = 0;
  virtual LedgerResult Find(uint32_t nSerial, ChipRecord* pRecord) = 0;
  // The serial stays taken; its record becomes voided with the reason.
  virtual LedgerResult Void(uint32_t nSerial, const std::string& strWhy, int64_t nNowMs) = 0;
};

}  // namespace qb
