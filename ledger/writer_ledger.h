// The ledger behind the writer: settings read at start, the store opened (again) when needed,
// the open chip's record carried from reservation to read-back, and the status bar's line.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/chip_ledger.h"
#include "ledger/ledger.h"
#include "ledger/ledger_settings.h"

namespace qb {

class CWriterLedger : public IChipLedger {
 public:
  // strSettingsError: why the settings cannot be used (the ledger then refuses every chip).
  CWriterLedger(LedgerSettings settings, std::string strSettingsError);
  // A record still open (the program ends between reservation and read-back) is marked
  // interrupted.
  ~CWriterLedger() override;

  bool OpenChip(const ChipLedgerStart& start, std::optional<uint32_t>* pSerial,
                std::string* pstrError) override;
  bool RecordWrite(const std::vector<uint8_t>& image, bool bWritten,
                   std::string* pstrError) override;
  bool RecordReadBack(const std::optional<std::vector<uint8_t>>& readBack,
                      std::string* pstrError) override;
  std::optional<uint32_t> NextSerial() override { return m_next; }
  std::string StatusText() override { return m_strStatus; }

  const std::string& Name() const { return m_strName; }

 private:
  LedgerResult EnsureOpen();
  bool Update(ChipState state, const std::string& strOffsets, std::string* pstrError);
  void Refresh();  // the next serial and the status line, as the ledger sees them now
  std::string Sentence(const LedgerResult& result, const std::string& strAfter) const;

  LedgerSettings m_settings;
  std::string m_strSettingsError;
  std::string m_strName;
  std::unique_ptr<ILedger> m_pLedger;
  std::optional<int64_t> m_nOpenId;  // the chip between reservation and read-back
  std::optional<uint32_t> m_openSerial;
  std::vector<uint8_t> m_image;
  std::optional<uint32_t> m_next;
  std::string m_strStatus;
};

// The writer's ledger from the --ledger option and the [Ledger] section of the INI file;
// null when neither names one.
std::unique_ptr<CWriterLedger> StartWriterLedger(const std::string& strOptionUrl,
                                                 const std::string& strIniPath);

// Milliseconds since the epoch, now and at the start of today (local time).
int64_t LedgerNowMs();
int64_t LedgerTodayStartMs();

// "Ledger …/ledger.sqlite": the file's folder shortened, a server's URL as it is.
std::string ShortLedgerName(const std::string& strName);

}  // namespace qb
