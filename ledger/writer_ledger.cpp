/*
 * Tracks each chip's ledger record for the writer, from reservation through the write to the
 * read-back, on top of an ILedger opened from the settings. EnsureOpen opens the store, makes it
 * from the settings' range when it is not set up yet, and checks the store's range against the
 * settings. OpenChip, Update and Refresh all go through it, and an unreachable result drops the
 * store so that the next call opens it again. OpenChip keeps the record id and serial, RecordWrite
 * keeps the image, and RecordReadBack compares the read-back with that image. Refresh rebuilds the
 * next serial and the status line after an opening attempt and after each finished chip.
 */
#include "ledger/writer_ledger.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "base/version.h"
#include "device/device_api.h"
#include "device/device_description.h"
#include "ledger/ledger_schema.h"

namespace qb {
namespace {

std::string UserName() {
  // When the passwd database has no entry for the effective user, the numeric id is recorded
  // instead.
  if (const struct passwd* pUser = getpwuid(geteuid())) return pUser->pw_name;
  return std::to_string(geteuid());
}

// Yields the device map's target for the path, or an empty string when the map cannot describe the
// name.
std::string DeviceTarget(const std::string& strPath) {
  // "\\.\COM3" and "COM3" are the same name to the device map.
  std::string strName = strPath;
  // rfind with position 0 only matches a prefix, so the four characters are removed only from the
  // front.
  if (strName.rfind("\\\\.\\", 0) == 0) strName.erase(0, 4);
  DeviceDescription description;
  if (!DescribeDevice(GetDeviceMap(), strName, &description)) return "";
  return description.strTarget;
}

// Lists, comma-separated, every offset where the two images differ; offsets past the end of the
// shorter one count as different. For example, written {1,2,3} and read {1,9} give "1,2". An empty
// result means the images are equal.
std::string Offsets(const std::vector<uint8_t>& written, const std::vector<uint8_t>& read) {
  std::string str;
  for (size_t i = 0; i < written.size() || i < read.size(); ++i) {
    if (i < written.size() && i < read.size() && written[i] == read[i]) continue;
    str += (str.empty() ? "" : ",") + std::to_string(i);
  }
  return str;
}

}  // namespace

int64_t LedgerNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t LedgerTodayStartMs() {
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  // With tm_isdst at -1, mktime works out whether daylight time applies at that midnight, so the
  // start of the day is not an hour off.
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local)) * 1000;
}

// Other names come back unchanged. "sqlite:/var/q/ledger.sqlite" becomes "…/ledger.sqlite", and
// "sqlite:ledger.sqlite", which has no slash, becomes "ledger.sqlite" because substr(7) drops the
// seven-character prefix.
std::string ShortLedgerName(const std::string& strName) {
  if (strName.rfind("sqlite:", 0) != 0) return strName;
  const size_t nSlash = strName.rfind('/');
  return nSlash == std::string::npos ? strName.substr(7) : "…" + strName.substr(nSlash);
}

// m_strName stays empty when the settings are unusable, and Sentence and Refresh then leave the
// name out.
CWriterLedger::CWriterLedger(LedgerSettings settings, std::string strSettingsError)
    : m_settings(std::move(settings)),
      m_strSettingsError(std::move(strSettingsError)),
      m_strName(m_strSettingsError.empty() ? LedgerName(m_settings) : "") {
  // Running Refresh here tries to open the store and fills the next serial and the status line
  // before the first chip.
  Refresh();
}

CWriterLedger::~CWriterLedger() {
  // m_nOpenId is still set only while a record is in an open state, because Update clears it on
  // any final state. The result is ignored, since a destructor has no way to report it.
  if (m_nOpenId && m_pLedger) {
    m_pLedger->UpdateChip(*m_nOpenId, ChipState::kInterrupted, {},
                          "the program ended before the read-back", LedgerNowMs());
  }
}

LedgerResult CWriterLedger::EnsureOpen() {
  // A settings error is reported as unreachable, so every chip is refused with that reason.
  if (!m_strSettingsError.empty()) return {LedgerError::kUnreachable, m_strSettingsError};
  // The range check below runs only when the store is first opened; later calls return here.
  if (m_pLedger) return {};
  LedgerResult result;
  // A range in the settings makes the ledger the first time; without one it must exist.
  std::unique_ptr<ILedger> pLedger = OpenLedger(m_settings, m_settings.range.has_value(), &result);
  if (!pLedger) return result;
  SerialRange range;
  result = pLedger->ReadRange(&range);
  // The store is made only when it reports that it is not set up and the settings carry a range.
  if (result.error == LedgerError::kNotInitialized && m_settings.range) {
    result = pLedger->Init(*m_settings.range);
    // Another station may have made it in the meantime: its range must be ours.
    if (result.error == LedgerError::kExists)
      result = pLedger->ReadRange(&range);
    else
      range = *m_settings.range;
  }
  if (!result) return result;
  // The range is compared both when the store was just made and when it already existed.
  if (m_settings.range && range != *m_settings.range) {
    // snprintf truncates the message to fit the 160 bytes.
    char text[160];
    std::snprintf(text, sizeof text,
                  "its range %08X to %08X (step %u) is not the one of the settings, %08X to %08X "
                  "(step %u)",
                  range.nFirst, range.nLast, range.nStep, m_settings.range->nFirst,
                  m_settings.range->nLast, m_settings.range->nStep);
    return {LedgerError::kUnwritable, text};
  }
  // The store is kept only after every check passes; otherwise pLedger is destroyed here and the
  // next call tries again.
  m_pLedger = std::move(pLedger);
  return {};
}

// For example, kBusy with reason "x" and name "N" gives "Ledger N stayed busy: x." followed by a
// blank line and strAfter. Any error not listed, such as kUnwritable, reads "cannot be written".
std::string CWriterLedger::Sentence(const LedgerResult& result, const std::string& strAfter) const {
  std::string strWhat;
  switch (result.error) {
    case LedgerError::kExhausted:
      strWhat = "has no serial number left: ";
      break;
    case LedgerError::kUnreachable:
      strWhat = "cannot be reached: ";
      break;
    case LedgerError::kBusy:
      strWhat = "stayed busy: ";
      break;
    case LedgerError::kNotInitialized:
      strWhat = "is not set up: ";
      break;
    default:
      strWhat = "cannot be written: ";
      break;
  }
  const std::string strName = m_strName.empty() ? "" : " " + m_strName;
  return "Ledger" + strName + " " + strWhat + result.strReason + ".\n\n" + strAfter;
}

bool CWriterLedger::OpenChip(const ChipLedgerStart& start, std::optional<uint32_t>* pSerial,
                             std::string* pstrError) {
  LedgerResult result = EnsureOpen();
  if (result) {
    ChipStart chip;
    chip.strVendorID = start.strVendorID;
    chip.strProductID = start.strProductID;
    chip.strReleaseNO = start.strReleaseNO;
    chip.strStation = m_settings.strStation;
    chip.strUser = UserName();
    chip.strProgramVersion = kProjectVersion;
    chip.strDeviceName = start.strDevicePath;
    chip.strDeviceTarget = DeviceTarget(start.strDevicePath);
    int64_t nId = 0;
    result = m_pLedger->OpenChip(chip, start.bTakeSerial, LedgerNowMs(), &nId, pSerial);
    if (result) {
      m_nOpenId = nId;
      m_openSerial = *pSerial;
      // The previous chip's image is cleared so that it cannot end up in this chip's record.
      m_image.clear();
    }
  }
  // Dropping an unreachable store makes the next EnsureOpen reconnect, which lets a restarted
  // server be used again.
  if (!result && result.error == LedgerError::kUnreachable) m_pLedger.reset();
  // Refresh runs on both success and failure, so the status line shows either the new next serial
  // or the reason.
  Refresh();
  if (!result) *pstrError = Sentence(result, "Nothing was written to the chip.");
  return static_cast<bool>(result);
}

bool CWriterLedger::Update(ChipState state, const std::string& strOffsets, std::string* pstrError) {
  // With no ledger or no open record, nothing is recorded and the caller goes on.
  if (!m_nOpenId || !m_pLedger) return true;
  const LedgerResult result =
      m_pLedger->UpdateChip(*m_nOpenId, state, m_image, strOffsets, LedgerNowMs());
  // The status line changes only when a chip is done or the ledger failed.
  if (!IsOpenState(state)) m_nOpenId.reset();
  if (!IsOpenState(state) || !result) Refresh();
  if (result) return true;
  const std::string strChip = m_openSerial ? "chip " + SerialText(*m_openSerial) : "the chip";
  *pstrError = Sentence(result, "The record of " + strChip + " stays in its last state, not " +
                                    ChipStateName(state) + ".");
  return false;
}

bool CWriterLedger::RecordWrite(const std::vector<uint8_t>& image, bool bWritten,
                                std::string* pstrError) {
  // The image is stored before the update, so the written record carries it and the read-back is
  // compared against it.
  m_image = image;
  return bWritten ? Update(ChipState::kWritten, "", pstrError)
                  : Update(ChipState::kFailed, "the write request failed", pstrError);
}

bool CWriterLedger::RecordReadBack(const std::optional<std::vector<uint8_t>>& readBack,
                                   std::string* pstrError) {
  // A missing read-back is recorded as failed, with the reason text put in the offsets field.
  if (!readBack) return Update(ChipState::kFailed, "the read-back failed", pstrError);
  const std::string strOffsets = Offsets(m_image, *readBack);
  return strOffsets.empty() ? Update(ChipState::kVerified, "", pstrError)
                            : Update(ChipState::kFailed, strOffsets, pstrError);
}

void CWriterLedger::Refresh() {
  LedgerResult result = EnsureOpen();
  LedgerStatus status;
  if (result)
    result = m_pLedger->Status(m_settings.strStation, LedgerTodayStartMs(), false, &status);
  if (!result) {
    if (result.error == LedgerError::kUnreachable) m_pLedger.reset();
    // Clearing m_next means NextSerial offers no serial while the ledger is unusable.
    m_next.reset();
    const std::string strName = m_strName.empty() ? "" : " " + ShortLedgerName(m_strName);
    m_strStatus = "Ledger" + strName + " unusable: " + result.strReason;
    return;
  }
  // A missing next serial in the status shows as "range used up".
  m_next = status.next;
  m_strStatus = "Ledger " + ShortLedgerName(m_strName) + " · station " + m_settings.strStation +
                " · " + (m_next ? "next " + SerialText(*m_next) : std::string("range used up")) +
                " · " + std::to_string(status.nStationSince) + " today";
}

std::unique_ptr<CWriterLedger> StartWriterLedger(const std::string& strOptionUrl,
                                                 const std::string& strIniPath) {
  LedgerSettings settings;
  std::string strError;
  // A false return gives null; a settings error in strError still builds a ledger, and that ledger
  // refuses every chip.
  if (!ReadLedgerSettings(strOptionUrl, strIniPath, &settings, &strError)) return nullptr;
  return std::make_unique<CWriterLedger>(std::move(settings), std::move(strError));
}

}  // namespace qb
