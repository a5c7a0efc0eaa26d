// The production ledger as the writer sees it: the serial for the chip about to be written
// and the chip's record. The program that sets a ledger up owns it; without one the writer
// counts serial numbers in its form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qb {

struct ChipLedgerStart {
  bool bTakeSerial = false;
  std::string strVendorID;
  std::string strProductID;
  std::string strReleaseNO;
  std::string strDevicePath;
};

class IChipLedger {
 public:
  virtual ~IChipLedger() = default;
  // Opens the record of the chip about to be written, with the next serial when asked; both
  // are committed before this returns. False, with a whole sentence naming the ledger in
  // *pstrError, when the chip must not be written.
  virtual bool OpenChip(const ChipLedgerStart& start, std::optional<uint32_t>* pSerial,
                        std::string* pstrError) = 0;
  // The open chip after its write request: sent with this image, or refused.
  virtual bool RecordWrite(const std::vector<uint8_t>& image, bool bWritten,
                           std::string* pstrError) = 0;
  // The open chip after its read-back: the bytes read, or none when the read failed. Ends
  // the record.
  virtual bool RecordReadBack(const std::optional<std::vector<uint8_t>>& readBack,
                              std::string* pstrError) = 0;
  // The serial the next reservation takes as far as the ledger knows; none when used up or
  // unknown.
  virtual std::optional<uint32_t> NextSerial() = 0;
  // One line for the status bar: the ledger, the station and the next serial, or why the
  // ledger cannot be used.
  virtual std::string StatusText() = 0;
};

IChipLedger* GetChipLedger();  // null: no ledger in use
void SetChipLedger(IChipLedger* pLedger);

}  // namespace qb
