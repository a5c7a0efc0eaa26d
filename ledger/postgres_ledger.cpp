#include "ledger/postgres_ledger.h"

#include <cstring>

#include "ledger/ledger_schema.h"
#include "ledger/ledger_settings.h"
#include "ledger/pq_library.h"

namespace qb {
namespace {

const char kSequence[] = "qb_ledger_serial_index";

// The client library's calls. A ledger is opened only once the library has loaded, so every
// call below finds it.
const PqLibrary& Pq() {
  return *LoadPqLibrary(nullptr);
}

// One result, cleared on every path.
class CResult {
 public:
  explicit CResult(PGresult* pResult) : m_pResult(pResult) {}
  ~CResult() { Pq().pfnClear(m_pResult); }
  CResult(const CResult&) = delete;
  CResult& operator=(const CResult&) = delete;

  PGresult* Get() const { return m_pResult; }
  bool Ok() const {
    const ExecStatusType status = Pq().pfnResultStatus(m_pResult);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }
  int Rows() const { return Pq().pfnNtuples(m_pResult); }
  bool IsNull(int nRow, int nCol) const { return Pq().pfnGetisnull(m_pResult, nRow, nCol) != 0; }
  std::string Text(int nRow, int nCol) const { return Pq().pfnGetvalue(m_pResult, nRow, nCol); }
  int64_t Int(int nRow, int nCol) const {
    return IsNull(nRow, nCol) ? 0
                              : std::strtoll(Pq().pfnGetvalue(m_pResult, nRow, nCol), nullptr, 10);
  }
  std::vector<uint8_t> Bytes(int nRow, int nCol) const {
    std::vector<uint8_t> bytes;
    if (IsNull(nRow, nCol)) return bytes;
    size_t nLength = 0;
    unsigned char* p = Pq().pfnUnescapeBytea(
        reinterpret_cast<const unsigned char*>(Pq().pfnGetvalue(m_pResult, nRow, nCol)), &nLength);
    if (p) bytes.assign(p, p + nLength);
    Pq().pfnFreemem(p);
    return bytes;
  }

 private:
  PGresult* m_pResult;
};

std::string FirstLine(const char* psz) {
  std::string str = psz ? psz : "";
  const size_t nEnd = str.find('\n');
  if (nEnd != std::string::npos) str.resize(nEnd);
  return str;
}

std::string HexBytea(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string str = "\\x";
  for (uint8_t b : bytes) {
    str += kDigits[b >> 4];
    str += kDigits[b & 0xF];
  }
  return str;
}

ChipRecord ReadChip(const CResult& result, int nRow) {
  ChipRecord record;
  record.nId = result.Int(nRow, 0);
  if (!result.IsNull(nRow, 1)) record.serial = static_cast<uint32_t>(result.Int(nRow, 1));
  record.state = ParseChipState(result.Text(nRow, 2)).value_or(ChipState::kReserved);
  record.image = result.Bytes(nRow, 3);
  record.strOffsets = result.Text(nRow, 4);
  record.start.strVendorID = result.Text(nRow, 5);
  record.start.strProductID = result.Text(nRow, 6);
  record.start.strReleaseNO = result.Text(nRow, 7);
  record.start.strStation = result.Text(nRow, 8);
  record.start.strUser = result.Text(nRow, 9);
  record.start.strProgramVersion = result.Text(nRow, 10);
  record.start.strDeviceName = result.Text(nRow, 11);
  record.start.strDeviceTarget = result.Text(nRow, 12);
  record.nStartMs = result.Int(nRow, 13);
  record.nEndMs = result.Int(nRow, 14);
  record.strNote = result.Text(nRow, 15);
  return record;
}

void IgnoreNotice(void*, const char*) {}

class CPostgresLedger : public ILedger {
 public:
  CPostgresLedger(PGconn* pConn, std::string strName)
      : m_pConn(pConn), m_strName(std::move(strName)) {}
  ~CPostgresLedger() override { Pq().pfnFinish(m_pConn); }

  const std::string& Name() const override { return m_strName; }

  LedgerResult Init(const SerialRange& range) override {
    if (LedgerResult result = Exec("BEGIN"); !result) return result;
    const std::string strSql =
        std::string("CREATE TABLE ") + kRangeTable +
        " (id INTEGER PRIMARY KEY CHECK (id = 1), first_serial BIGINT NOT NULL, last_serial "
        "BIGINT NOT NULL, step BIGINT NOT NULL, next_index BIGINT NOT NULL DEFAULT 0);"
        "CREATE SEQUENCE " +
        kSequence +
        " AS BIGINT MINVALUE 0 START 0;"
        "CREATE TABLE " +
        kChipTable +
        " (id BIGSERIAL PRIMARY KEY, serial BIGINT UNIQUE, state TEXT NOT NULL, image BYTEA, "
        "offsets TEXT NOT NULL DEFAULT '', vendor_id TEXT, product_id TEXT, release_no TEXT, "
        "station TEXT NOT NULL, user_name TEXT, program_version TEXT, device_name TEXT, "
        "device_target TEXT, started_ms BIGINT NOT NULL, ended_ms BIGINT NOT NULL DEFAULT 0, "
        "note TEXT NOT NULL DEFAULT '');"
        "CREATE INDEX qb_ledger_chips_started ON " +
        kChipTable +
        " (started_ms);"
        "CREATE INDEX qb_ledger_chips_station ON " +
        kChipTable + " (station, started_ms);";
    if (LedgerResult result = Exec(strSql); !result) {
      Exec("ROLLBACK");
      if (m_strLastState == "42P07") return {LedgerError::kExists, "a ledger exists already"};
      return result;
    }
    const std::string params[] = {std::to_string(range.nFirst), std::to_string(range.nLast),
                                  std::to_string(range.nStep)};
    CResult insert(Params(std::string("INSERT INTO ") + kRangeTable +
                              " (id, first_serial, last_serial, step) VALUES (1, $1, $2, $3)",
                          params));
    if (!insert.Ok()) {
      LedgerResult result = Failure(insert);
      Exec("ROLLBACK");
      return result;
    }
    return Exec("COMMIT");
  }

  LedgerResult ReadRange(SerialRange* pRange) override {
    if (LedgerResult result = Connect(); !result) return result;
    CResult select(
        Pq().pfnExec(m_pConn, (std::string("SELECT first_serial, last_serial, step FROM ") +
                               kRangeTable + " WHERE id = 1")
                                  .c_str()));
    if (!select.Ok()) return Failure(select);
    if (select.Rows() != 1) return {LedgerError::kNotInitialized, "the ledger has no range"};
    pRange->nFirst = static_cast<uint32_t>(select.Int(0, 0));
    pRange->nLast = static_cast<uint32_t>(select.Int(0, 1));
    pRange->nStep = static_cast<uint32_t>(select.Int(0, 2));
    return {};
  }

  LedgerResult OpenChip(const ChipStart& start, bool bTakeSerial, int64_t nNowMs, int64_t* pnId,
                        std::optional<uint32_t>* pSerial) override {
    if (LedgerResult result = Connect(); !result) return result;
    std::optional<uint32_t> serial;
    if (bTakeSerial) {
      // nextval is outside every transaction: a failure after it leaves a gap, and no two
      // sessions ever see the same value.
      CResult next(Pq().pfnExec(
          m_pConn, (std::string("SELECT nextval('") + kSequence +
                    "'), first_serial, last_serial, step FROM " + kRangeTable + " WHERE id = 1")
                       .c_str()));
      if (!next.Ok()) return Failure(next);
      if (next.Rows() != 1) return {LedgerError::kNotInitialized, "the ledger has no range"};
      SerialRange range;
      range.nFirst = static_cast<uint32_t>(next.Int(0, 1));
      range.nLast = static_cast<uint32_t>(next.Int(0, 2));
      range.nStep = static_cast<uint32_t>(next.Int(0, 3));
      serial = SerialAt(range, next.Int(0, 0));
      if (!serial) {
        char text[96];
        std::snprintf(text, sizeof text, "every serial from %08X to %08X (step %u) is taken",
                      range.nFirst, range.nLast, range.nStep);
        return {LedgerError::kExhausted, text};
      }
    }
    const std::string params[] = {serial ? std::to_string(*serial) : std::string(),
                                  start.strVendorID,
                                  start.strProductID,
                                  start.strReleaseNO,
                                  start.strStation,
                                  start.strUser,
                                  start.strProgramVersion,
                                  start.strDeviceName,
                                  start.strDeviceTarget,
                                  std::to_string(nNowMs)};
    CResult insert(Params(std::string("INSERT INTO ") + kChipTable +
                              " (serial, state, vendor_id, product_id, release_no, station, "
                              "user_name, program_version, device_name, device_target, "
                              "started_ms) VALUES (NULLIF($1, '')::BIGINT, 'reserved', $2, $3, "
                              "$4, $5, $6, $7, $8, $9, $10) RETURNING id",
                          params));
    if (!insert.Ok()) return Failure(insert);
    *pnId = insert.Int(0, 0);
    *pSerial = serial;
    return {};
  }

  LedgerResult UpdateChip(int64_t nId, ChipState state, const std::vector<uint8_t>& image,
                          const std::string& strOffsets, int64_t nNowMs) override {
    if (LedgerResult result = Connect(); !result) return result;
    // A state change need not wait for the server's disk: a crash of the server may lose the
    // last fraction of a second of them, never a reservation (those commit synchronously).
    CResult(Pq().pfnExec(m_pConn, "BEGIN; SET LOCAL synchronous_commit = off"));
    const std::string params[] = {ChipStateName(state), image.empty() ? "" : HexBytea(image),
                                  strOffsets, std::to_string(IsOpenState(state) ? 0 : nNowMs),
                                  std::to_string(nId)};
    CResult update(Params(std::string("UPDATE ") + kChipTable +
                              " SET state = $1, image = COALESCE(NULLIF($2, '')::BYTEA, image), "
                              "offsets = $3, ended_ms = $4 WHERE id = $5",
                          params));
    if (!update.Ok()) {
      LedgerResult result = Failure(update);
      Exec("ROLLBACK");
      return result;
    }
    if (std::strcmp(Pq().pfnCmdTuples(update.Get()), "0") == 0) {
      Exec("ROLLBACK");
      return {LedgerError::kNotFound, "no record " + std::to_string(nId)};
    }
    return Exec("COMMIT");
  }

  LedgerResult Status(const std::string& strStation, int64_t nSinceMs, bool bCounts,
                      LedgerStatus* pStatus) override {
    if (LedgerResult result = Connect(); !result) return result;
    // One snapshot for the counter and the counts.
    if (LedgerResult result = Exec("BEGIN ISOLATION LEVEL REPEATABLE READ"); !result) {
      return result;
    }
    LedgerStatus status;
    LedgerResult result = ReadStatus(strStation, nSinceMs, bCounts, &status);
    Exec(result ? "COMMIT" : "ROLLBACK");
    if (result) *pStatus = status;
    return result;
  }

  LedgerResult List(int64_t nSinceMs, std::vector<ChipRecord>* pRecords) override {
    const std::string params[] = {std::to_string(nSinceMs)};
    return Select(" WHERE started_ms >= $1 ORDER BY id", params, pRecords);
  }

  LedgerResult Find(uint32_t nSerial, ChipRecord* pRecord) override {
    const std::string params[] = {std::to_string(nSerial)};
    std::vector<ChipRecord> records;
    if (LedgerResult result = Select(" WHERE serial = $1", params, &records); !result) {
      return result;
    }
    if (records.empty()) return {LedgerError::kNotFound, "no record of that serial"};
    *pRecord = records.front();
    return {};
  }

  LedgerResult Void(uint32_t nSerial, const std::string& strWhy, int64_t nNowMs) override {
    if (LedgerResult result = Connect(); !result) return result;
    const std::string params[] = {strWhy, std::to_string(nNowMs), std::to_string(nSerial)};
    CResult update(Params(std::string("UPDATE ") + kChipTable +
                              " SET state = 'voided', note = $1, ended_ms = $2 WHERE serial = $3",
                          params));
    if (!update.Ok()) return Failure(update);
    if (std::strcmp(Pq().pfnCmdTuples(update.Get()), "0") == 0) {
      return {LedgerError::kNotFound, "no record of that serial"};
    }
    return {};
  }

 private:
  // A connection lost since the last call (a restarted server) is made again once.
  LedgerResult Connect() {
    if (Pq().pfnStatus(m_pConn) == CONNECTION_OK) return {};
    Pq().pfnReset(m_pConn);
    if (Pq().pfnStatus(m_pConn) == CONNECTION_OK) return {};
    return {LedgerError::kUnreachable, FirstLine(Pq().pfnErrorMessage(m_pConn))};
  }

  LedgerResult Failure(const CResult& result) {
    const char* pszState = Pq().pfnResultErrorField(result.Get(), PG_DIAG_SQLSTATE);
    m_strLastState = pszState ? pszState : "";
    // An error without a SQLSTATE comes from libpq itself: the connection is gone.
    if (Pq().pfnStatus(m_pConn) != CONNECTION_OK || m_strLastState.empty() ||
        m_strLastState.rfind("08", 0) == 0 || m_strLastState.rfind("57P", 0) == 0) {
      std::string strWhy = FirstLine(Pq().pfnErrorMessage(m_pConn));
      if (strWhy.empty()) strWhy = "the connection to the server was lost";
      return {LedgerError::kUnreachable, strWhy};
    }
    const char* pszMessage = Pq().pfnResultErrorField(result.Get(), PG_DIAG_MESSAGE_PRIMARY);
    std::string strWhy =
        pszMessage ? pszMessage : FirstLine(Pq().pfnResultErrorMessage(result.Get()));
    if (m_strLastState == "42P01") {
      return {LedgerError::kNotInitialized, "no ledger has been made (qbscript ledger init)"};
    }
    if (m_strLastState == "55P03" || m_strLastState == "40001" || m_strLastState == "40P01") {
      return {LedgerError::kBusy, strWhy};
    }
    return {LedgerError::kUnwritable, strWhy};
  }

  LedgerResult Exec(const std::string& strSql) {
    if (LedgerResult result = Connect(); !result) return result;
    CResult result(Pq().pfnExec(m_pConn, strSql.c_str()));
    return result.Ok() ? LedgerResult() : Failure(result);
  }

  template <size_t N>
  PGresult* Params(const std::string& strSql, const std::string (&params)[N]) {
    const char* values[N];
    for (size_t i = 0; i < N; ++i) values[i] = params[i].c_str();
    return Pq().pfnExecParams(m_pConn, strSql.c_str(), static_cast<int>(N), nullptr, values,
                              nullptr, nullptr, 0);
  }

  template <size_t N>
  LedgerResult Select(const std::string& strWhere, const std::string (&params)[N],
                      std::vector<ChipRecord>* pRecords) {
    if (LedgerResult result = Connect(); !result) return result;
    CResult select(
        Params(std::string("SELECT ") + kChipColumns + " FROM " + kChipTable + strWhere, params));
    if (!select.Ok()) return Failure(select);
    pRecords->clear();
    for (int nRow = 0; nRow < select.Rows(); ++nRow) pRecords->push_back(ReadChip(select, nRow));
    return {};
  }

  LedgerResult ReadStatus(const std::string& strStation, int64_t nSinceMs, bool bCounts,
                          LedgerStatus* pStatus) {
    if (LedgerResult result = ReadRange(&pStatus->range); !result) return result;
    CResult counter(Pq().pfnExec(
        m_pConn, (std::string("SELECT last_value, is_called FROM ") + kSequence).c_str()));
    if (!counter.Ok()) return Failure(counter);
    const int64_t nNext = counter.Int(0, 0) + (counter.Text(0, 1) == "t" ? 1 : 0);
    pStatus->next = SerialAt(pStatus->range, nNext);
    const std::pair<const char*, std::map<std::string, int64_t>*> groups[] = {
        {"state", &pStatus->byState}, {"station", &pStatus->byStation}};
    for (const auto& [pszColumn, pCounts] : groups) {
      if (!bCounts) break;
      CResult count(Pq().pfnExec(m_pConn, (std::string("SELECT ") + pszColumn + ", COUNT(*) FROM " +
                                           kChipTable + " GROUP BY 1 ORDER BY 1")
                                              .c_str()));
      if (!count.Ok()) return Failure(count);
      for (int nRow = 0; nRow < count.Rows(); ++nRow) {
        (*pCounts)[count.Text(nRow, 0)] = count.Int(nRow, 1);
      }
    }
    const std::string params[] = {strStation, std::to_string(nSinceMs)};
    CResult today(Params(std::string("SELECT COUNT(*) FROM ") + kChipTable +
                             " WHERE station = $1 AND started_ms >= $2",
                         params));
    if (!today.Ok()) return Failure(today);
    pStatus->nStationSince = today.Int(0, 0);
    return {};
  }

  PGconn* m_pConn;
  std::string m_strName;
  std::string m_strLastState;  // SQLSTATE of the last failure
};

}  // namespace

std::unique_ptr<ILedger> OpenPostgresLedger(const std::string& strUrl, LedgerResult* pResult) {
  // A server that does not answer is given up after a few seconds unless the URL says
  // otherwise: the URL's own settings come after these and win.
  const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {"5", "qb7140-ledger", strUrl.c_str(), nullptr};
  if (std::string strWhy; LoadPqLibrary(&strWhy) == nullptr) {
    *pResult = {LedgerError::kUnreachable, strWhy};
    return nullptr;
  }
  PGconn* pConn = Pq().pfnConnectdbParams(keywords, values, 1);
  if (pConn == nullptr) {
    *pResult = {LedgerError::kUnreachable, "out of memory"};
    return nullptr;
  }
  if (Pq().pfnStatus(pConn) != CONNECTION_OK) {
    *pResult = {LedgerError::kUnreachable, FirstLine(Pq().pfnErrorMessage(pConn))};
    Pq().pfnFinish(pConn);
    return nullptr;
  }
  Pq().pfnSetNoticeProcessor(pConn, IgnoreNotice, nullptr);
  Pq().pfnClear(Pq().pfnExec(pConn, "SET lock_timeout = '5s'"));
  *pResult = {};
  return std::make_unique<CPostgresLedger>(pConn, HidePassword(strUrl));
}

}  // namespace qb
