/*
 * Keeps the ledger in one SQLite file with two tables: a one-row range table holding the serial
 * range and the index of the next serial to hand out, and a chips table with one record per chip.
 * OpenSqliteLedger opens the file, sets the busy wait, WAL and full sync, and wraps the handle in
 * CSqliteLedger, which closes it when destroyed. Each write runs inside BEGIN IMMEDIATE and ends
 * in Commit or Rollback, so a reservation reads and advances the counter under the write lock.
 * CStatement owns one prepared statement per call, and Failure maps SQLite result codes to
 * LedgerError values.
 */
#include "ledger/sqlite_ledger.h"

#include <sqlite3.h>

#include "ledger/ledger_schema.h"

namespace qb {
namespace {

// One prepared statement, finalized on every path.
class CStatement {
 public:
  // A failed prepare leaves m_pStmt null and keeps the code, so Ok and Step report the failure
  // instead of running anything.
  CStatement(sqlite3* pDb, const std::string& strSql) {
    m_nPrepare = sqlite3_prepare_v2(pDb, strSql.c_str(), -1, &m_pStmt, nullptr);
  }
  ~CStatement() { sqlite3_finalize(m_pStmt); }
  CStatement(const CStatement&) = delete;
  CStatement& operator=(const CStatement&) = delete;

  bool Ok() const { return m_nPrepare == SQLITE_OK; }
  int PrepareCode() const { return m_nPrepare; }
  sqlite3_stmt* Get() { return m_pStmt; }
  void Bind(int n, int64_t nValue) { sqlite3_bind_int64(m_pStmt, n, nValue); }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go away before Step
  // runs.
  void Bind(int n, const std::string& str) {
    sqlite3_bind_text(m_pStmt, n, str.data(), static_cast<int>(str.size()), SQLITE_TRANSIENT);
  }
  // An empty vector binds NULL. In UpdateChip's COALESCE, that keeps the stored image rather than
  // clearing it.
  void BindBlob(int n, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
      sqlite3_bind_null(m_pStmt, n);
    } else {
      sqlite3_bind_blob(m_pStmt, n, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
  }
  // No serial binds NULL, and SQLite's UNIQUE constraint accepts NULL on any number of rows.
  void BindSerial(int n, const std::optional<uint32_t>& serial) {
    if (serial) {
      Bind(n, static_cast<int64_t>(*serial));
    } else {
      sqlite3_bind_null(m_pStmt, n);
    }
  }
  // When preparation failed this returns the prepare code, so callers comparing against
  // SQLITE_DONE or SQLITE_ROW treat it as a failure and pass it to Failure.
  int Step() { return Ok() ? sqlite3_step(m_pStmt) : m_nPrepare; }
  int64_t Int(int n) { return sqlite3_column_int64(m_pStmt, n); }
  bool IsNull(int n) { return sqlite3_column_type(m_pStmt, n) == SQLITE_NULL; }
  std::string Text(int n) {
    const unsigned char* p = sqlite3_column_text(m_pStmt, n);
    // Copies the text up to the first NUL; a NULL column gives an empty string.
    return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
  }
  std::vector<uint8_t> Blob(int n) {
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(m_pStmt, n));
    // A NULL column or a zero-length blob gives an empty vector.
    return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(m_pStmt, n))
             : std::vector<uint8_t>();
  }

 private:
  sqlite3_stmt* m_pStmt = nullptr;
  int m_nPrepare = SQLITE_OK;
};

// Reads columns by position, so the select list must give them in this order: id, serial, state,
// image, offsets, the eight start fields, started and ended times, and note. State text that does
// not parse reads as kReserved.
ChipRecord ReadChip(CStatement& stmt) {
  ChipRecord record;
  record.nId = stmt.Int(0);
  if (!stmt.IsNull(1)) record.serial = static_cast<uint32_t>(stmt.Int(1));
  record.state = ParseChipState(stmt.Text(2)).value_or(ChipState::kReserved);
  record.image = stmt.Blob(3);
  record.strOffsets = stmt.Text(4);
  record.start.strVendorID = stmt.Text(5);
  record.start.strProductID = stmt.Text(6);
  record.start.strReleaseNO = stmt.Text(7);
  record.start.strStation = stmt.Text(8);
  record.start.strUser = stmt.Text(9);
  record.start.strProgramVersion = stmt.Text(10);
  record.start.strDeviceName = stmt.Text(11);
  record.start.strDeviceTarget = stmt.Text(12);
  record.nStartMs = stmt.Int(13);
  record.nEndMs = stmt.Int(14);
  record.strNote = stmt.Text(15);
  return record;
}

class CSqliteLedger : public ILedger {
 public:
  CSqliteLedger(sqlite3* pDb, std::string strPath) : m_pDb(pDb), m_strName("sqlite:" + strPath) {}
  ~CSqliteLedger() override { sqlite3_close(m_pDb); }

  const std::string& Name() const override { return m_strName; }

  // Creates both tables, both indexes and the range row in one transaction. HasRange runs under
  // the write lock, so two stations initialising at once cannot both succeed.
  LedgerResult Init(const SerialRange& range) override {
    if (LedgerResult result = Begin(); !result) return result;
    if (HasRange()) {
      Exec("ROLLBACK");
      return {LedgerError::kExists, "a ledger exists already"};
    }
    const std::string strSql =
        std::string("CREATE TABLE ") + kRangeTable +
        " (id INTEGER PRIMARY KEY CHECK (id = 1), first_serial INTEGER NOT NULL, last_serial "
        "INTEGER NOT NULL, step INTEGER NOT NULL, next_index INTEGER NOT NULL);"
        "CREATE TABLE " +
        kChipTable +
        " (id INTEGER PRIMARY KEY AUTOINCREMENT, serial INTEGER UNIQUE, state TEXT NOT NULL, "
        "image BLOB, offsets TEXT NOT NULL DEFAULT '', vendor_id TEXT, product_id TEXT, "
        "release_no TEXT, station TEXT NOT NULL, user_name TEXT, program_version TEXT, "
        "device_name TEXT, device_target TEXT, started_ms INTEGER NOT NULL, ended_ms INTEGER NOT "
        "NULL DEFAULT 0, note TEXT NOT NULL DEFAULT '');"
        "CREATE INDEX qb_ledger_chips_started ON " +
        kChipTable +
        " (started_ms);"
        "CREATE INDEX qb_ledger_chips_station ON " +
        kChipTable + " (station, started_ms);";
    // sqlite3_exec runs the semicolon-separated statements in order; the first failure stops it,
    // and the whole transaction is rolled back.
    if (LedgerResult result = Exec(strSql); !result) return Rollback(result);
    // The CHECK allows only id 1, so there is never more than one range row; next_index starts at
    // 0.
    CStatement insert(m_pDb,
                      std::string("INSERT INTO ") + kRangeTable + " VALUES (1, ?1, ?2, ?3, 0)");
    insert.Bind(1, range.nFirst);
    insert.Bind(2, range.nLast);
    insert.Bind(3, range.nStep);
    if (int nStep = insert.Step(); nStep != SQLITE_DONE) return Rollback(Failure(nStep));
    return Commit();
  }

  LedgerResult ReadRange(SerialRange* pRange) override {
    int64_t nNext = 0;
    return ReadCounter(pRange, &nNext);
  }

  // Turns next_index into a serial with SerialAt, moves the counter on and inserts a reserved
  // record, all in one immediate transaction, so counter and record commit together or not at all.
  // Without bTakeSerial, the record gets a NULL serial and the counter is left alone.
  LedgerResult OpenChip(const ChipStart& start, bool bTakeSerial, int64_t nNowMs, int64_t* pnId,
                        std::optional<uint32_t>* pSerial) override {
    // The reservation is synced to the disk before the chip is touched.
    SetSync(true);
    if (LedgerResult result = Begin(); !result) return result;
    SerialRange range;
    int64_t nNext = 0;
    if (LedgerResult result = ReadCounter(&range, &nNext); !result) return Rollback(result);
    std::optional<uint32_t> serial;
    if (bTakeSerial) {
      serial = SerialAt(range, nNext);
      // When SerialAt gives no serial, the result is kExhausted and nothing has been written.
      if (!serial) return Rollback({LedgerError::kExhausted, RangeUsedUp(range)});
      CStatement update(m_pDb, std::string("UPDATE ") + kRangeTable +
                                   " SET next_index = next_index + 1 WHERE id = 1");
      if (int nStep = update.Step(); nStep != SQLITE_DONE) return Rollback(Failure(nStep));
    }
    CStatement insert(m_pDb, std::string("INSERT INTO ") + kChipTable +
                                 " (serial, state, vendor_id, product_id, release_no, station, "
                                 "user_name, program_version, device_name, device_target, "
                                 "started_ms) VALUES (?1, 'reserved', ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                                 "?9, ?10)");
    insert.BindSerial(1, serial);
    insert.Bind(2, start.strVendorID);
    insert.Bind(3, start.strProductID);
    insert.Bind(4, start.strReleaseNO);
    insert.Bind(5, start.strStation);
    insert.Bind(6, start.strUser);
    insert.Bind(7, start.strProgramVersion);
    insert.Bind(8, start.strDeviceName);
    insert.Bind(9, start.strDeviceTarget);
    insert.Bind(10, nNowMs);
    if (int nStep = insert.Step(); nStep != SQLITE_DONE) return Rollback(Failure(nStep));
    // Taken before Commit, right after this connection's insert.
    const int64_t nId = sqlite3_last_insert_rowid(m_pDb);
    // The out-parameters are written only after a successful commit.
    if (LedgerResult result = Commit(); !result) return result;
    *pnId = nId;
    *pSerial = serial;
    return {};
  }

  // An empty image keeps the stored one. ended_ms is reset to 0 while IsOpenState holds for the
  // new state, and takes nNowMs otherwise.
  LedgerResult UpdateChip(int64_t nId, ChipState state, const std::vector<uint8_t>& image,
                          const std::string& strOffsets, int64_t nNowMs) override {
    // A state change survives the station's end as soon as it is committed (the log is in the
    // system's hands); the next reservation's sync takes it to the disk.
    SetSync(false);
    if (LedgerResult result = Begin(); !result) return result;
    CStatement update(m_pDb, std::string("UPDATE ") + kChipTable +
                                 " SET state = ?1, image = COALESCE(?2, image), offsets = ?3, "
                                 "ended_ms = ?4 WHERE id = ?5");
    update.Bind(1, ChipStateName(state));
    update.BindBlob(2, image);
    update.Bind(3, strOffsets);
    update.Bind(4, IsOpenState(state) ? 0 : nNowMs);
    update.Bind(5, nId);
    if (int nStep = update.Step(); nStep != SQLITE_DONE) return Rollback(Failure(nStep));
    // An unknown id matches no row, which SQLite does not treat as an error; sqlite3_changes tells
    // the cases apart.
    if (sqlite3_changes(m_pDb) == 0) {
      return Rollback({LedgerError::kNotFound, "no record " + std::to_string(nId)});
    }
    return Commit();
  }

  // Uses plain BEGIN rather than Begin, so no write lock is taken and stations writing meanwhile
  // are not held up.
  LedgerResult Status(const std::string& strStation, int64_t nSinceMs, bool bCounts,
                      LedgerStatus* pStatus) override {
    // One read transaction: the counter and the counts are of the same moment.
    if (LedgerResult result = Exec("BEGIN"); !result) return result;
    LedgerStatus status;
    int64_t nNext = 0;
    if (LedgerResult result = ReadCounter(&status.range, &nNext); !result) {
      return Rollback(result);
    }
    status.next = SerialAt(status.range, nNext);
    const std::pair<const char*, std::map<std::string, int64_t>*> groups[] = {
        {"state", &status.byState}, {"station", &status.byStation}};
    // With bCounts false the loop breaks at once, and byState and byStation stay empty. Both
    // groups run the same query with the column name spliced in.
    for (const auto& [pszColumn, pCounts] : groups) {
      if (!bCounts) break;
      CStatement count(m_pDb, std::string("SELECT ") + pszColumn + ", COUNT(*) FROM " + kChipTable +
                                  " GROUP BY 1 ORDER BY 1");
      int nStep;
      while ((nStep = count.Step()) == SQLITE_ROW) (*pCounts)[count.Text(0)] = count.Int(1);
      if (nStep != SQLITE_DONE) return Rollback(Failure(nStep));
    }
    CStatement today(m_pDb, std::string("SELECT COUNT(*) FROM ") + kChipTable +
                                " WHERE station = ?1 AND started_ms >= ?2");
    today.Bind(1, strStation);
    today.Bind(2, nSinceMs);
    // COUNT(*) always yields one row, so anything other than SQLITE_ROW is an error.
    if (int nStep = today.Step(); nStep != SQLITE_ROW) return Rollback(Failure(nStep));
    status.nStationSince = today.Int(0);
    Exec("COMMIT");
    *pStatus = status;
    return {};
  }

  // CheckInitialized turns a missing table into kNotInitialized before any query runs. *pRecords
  // is cleared first and filled in id order, so a failure partway leaves the rows read so far.
  LedgerResult List(int64_t nSinceMs, std::vector<ChipRecord>* pRecords) override {
    if (LedgerResult result = CheckInitialized(); !result) return result;
    CStatement select(m_pDb, std::string("SELECT ") + kChipColumns + " FROM " + kChipTable +
                                 " WHERE started_ms >= ?1 ORDER BY id");
    select.Bind(1, nSinceMs);
    pRecords->clear();
    int nStep;
    while ((nStep = select.Step()) == SQLITE_ROW) pRecords->push_back(ReadChip(select));
    if (nStep != SQLITE_DONE) return Failure(nStep);
    return {};
  }

  // serial is UNIQUE, so at most one row matches, and SQLITE_DONE at the first step means none.
  LedgerResult Find(uint32_t nSerial, ChipRecord* pRecord) override {
    if (LedgerResult result = CheckInitialized(); !result) return result;
    CStatement select(m_pDb, std::string("SELECT ") + kChipColumns + " FROM " + kChipTable +
                                 " WHERE serial = ?1");
    select.Bind(1, nSerial);
    const int nStep = select.Step();
    if (nStep == SQLITE_DONE) return {LedgerError::kNotFound, "no record of that serial"};
    if (nStep != SQLITE_ROW) return Failure(nStep);
    *pRecord = ReadChip(select);
    return {};
  }

  // Voids the record with that serial whatever its current state; a ledger without a range table
  // is reported as kNotInitialized before the UPDATE.
  LedgerResult Void(uint32_t nSerial, const std::string& strWhy, int64_t nNowMs) override {
    if (LedgerResult result = Begin(); !result) return result;
    if (!HasRange()) return Rollback({LedgerError::kNotInitialized, "no ledger has been made"});
    CStatement update(m_pDb, std::string("UPDATE ") + kChipTable +
                                 " SET state = 'voided', note = ?1, ended_ms = ?2 WHERE serial "
                                 "= ?3");
    update.Bind(1, strWhy);
    update.Bind(2, nNowMs);
    update.Bind(3, nSerial);
    if (int nStep = update.Step(); nStep != SQLITE_DONE) return Rollback(Failure(nStep));
    if (sqlite3_changes(m_pDb) == 0) {
      return Rollback({LedgerError::kNotFound, "no record of that serial"});
    }
    return Commit();
  }

 private:
  // The connection's message replaces the generic code text when they differ. Masking with 0xFF
  // strips the extended bits: SQLITE_BUSY_SNAPSHOT (517) masks to 5, SQLITE_BUSY, and becomes
  // kBusy. A "no such table" message means the ledger was never made, CANTOPEN means unreachable,
  // and everything else is kUnwritable.
  LedgerResult Failure(int nCode) const {
    const int nPrimary = nCode & 0xFF;
    std::string strWhy = sqlite3_errstr(nCode);
    const char* pszMessage = sqlite3_errmsg(m_pDb);
    if (pszMessage && strWhy != pszMessage) strWhy = pszMessage;
    if (nPrimary == SQLITE_BUSY || nPrimary == SQLITE_LOCKED) {
      return {LedgerError::kBusy, "other stations kept the ledger busy for longer than the wait"};
    }
    if (strWhy.rfind("no such table", 0) == 0) {
      return {LedgerError::kNotInitialized, "no ledger has been made (qbscript ledger init)"};
    }
    if (nPrimary == SQLITE_CANTOPEN) return {LedgerError::kUnreachable, strWhy};
    return {LedgerError::kUnwritable, strWhy};
  }

  LedgerResult Exec(const std::string& strSql) {
    const int nCode = sqlite3_exec(m_pDb, strSql.c_str(), nullptr, nullptr, nullptr);
    return nCode == SQLITE_OK ? LedgerResult() : Failure(nCode);
  }
  // A writer takes the write lock at its first statement, so two reservations never both
  // read the counter before either has moved it on.
  LedgerResult Begin() { return Exec("BEGIN IMMEDIATE"); }
  // A failed COMMIT is rolled back so the connection is not left inside an open transaction.
  LedgerResult Commit() {
    LedgerResult result = Exec("COMMIT");
    if (!result) Exec("ROLLBACK");
    return result;
  }
  // sqlite3_get_autocommit is nonzero when no transaction is open, for example after SQLite has
  // already rolled one back, so ROLLBACK is sent only when needed.
  LedgerResult Rollback(LedgerResult result) {
    if (!sqlite3_get_autocommit(m_pDb)) Exec("ROLLBACK");
    return result;
  }

  void SetSync(bool bFull) {
    if (bFull == m_bFullSync) return;
    if (Exec(bFull ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL")) {
      m_bFullSync = bFull;
    }
  }

  // Checks sqlite_master for the range table itself rather than its row, so a table with no row
  // still counts as an existing ledger.
  bool HasRange() {
    CStatement select(m_pDb, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    select.Bind(1, kRangeTable);
    return select.Step() == SQLITE_ROW;
  }
  // Only prepares the select on the range table: preparation fails with "no such table" when the
  // ledger was never made, which Failure turns into kNotInitialized.
  LedgerResult CheckInitialized() {
    CStatement select(m_pDb, std::string("SELECT 1 FROM ") + kRangeTable);
    if (!select.Ok()) return Failure(select.PrepareCode());
    return {};
  }

  // %08X prints each end as eight hex digits. The longest text, with a ten-digit step, is 65
  // characters, within the 96-byte buffer.
  std::string RangeUsedUp(const SerialRange& range) const {
    char text[96];
    std::snprintf(text, sizeof text, "every serial from %08X to %08X (step %u) is taken",
                  range.nFirst, range.nLast, range.nStep);
    return text;
  }

  // A missing row is kNotInitialized. The 64-bit column values are cast back to uint32_t for the
  // range.
  LedgerResult ReadCounter(SerialRange* pRange, int64_t* pnNext) {
    CStatement select(m_pDb, std::string("SELECT first_serial, last_serial, step, next_index "
                                         "FROM ") +
                                 kRangeTable + " WHERE id = 1");
    if (!select.Ok()) return Failure(select.PrepareCode());
    const int nStep = select.Step();
    if (nStep == SQLITE_DONE) return {LedgerError::kNotInitialized, "the ledger has no range"};
    if (nStep != SQLITE_ROW) return Failure(nStep);
    pRange->nFirst = static_cast<uint32_t>(select.Int(0));
    pRange->nLast = static_cast<uint32_t>(select.Int(1));
    pRange->nStep = static_cast<uint32_t>(select.Int(2));
    *pnNext = select.Int(3);
    return {};
  }

  sqlite3* m_pDb;
  std::string m_strName;
  bool m_bFullSync = true;
};

}  // namespace

// Without bCreate, a missing file is reported as kNotInitialized rather than as an unreachable
// path. On any failure the handle is closed, null is returned and *pResult says why.
std::unique_ptr<ILedger> OpenSqliteLedger(const std::string& strPath, bool bCreate,
                                          LedgerResult* pResult, int nBusyWaitMs) {
  sqlite3* pDb = nullptr;
  const int nFlags = SQLITE_OPEN_READWRITE | (bCreate ? SQLITE_OPEN_CREATE : 0);
  const int nOpen = sqlite3_open_v2(strPath.c_str(), &pDb, nFlags, nullptr);
  if (nOpen != SQLITE_OK) {
    const bool bMissing = !bCreate && (nOpen & 0xFF) == SQLITE_CANTOPEN;
    *pResult = {bMissing ? LedgerError::kNotInitialized : LedgerError::kUnreachable,
                bMissing ? "there is no ledger file (qbscript ledger init makes one)"
                         : std::string(pDb ? sqlite3_errmsg(pDb) : sqlite3_errstr(nOpen))};
    // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here; closing a
    // null handle does nothing.
    sqlite3_close(pDb);
    return nullptr;
  }
  // Waits up to nBusyWaitMs for other connections' locks before SQLITE_BUSY is returned.
  sqlite3_busy_timeout(pDb, nBusyWaitMs);
  // With extended codes on, Failure and this function mask codes with 0xFF to compare primary
  // codes.
  sqlite3_extended_result_codes(pDb, 1);
  // WAL lets readers (status, export) go on while a station writes; FULL syncs every commit
  // until a record's update asks for less.
  char* pszError = nullptr;
  // Switching to WAL needs a lock and can fail with SQLITE_BUSY while another connection holds the
  // file, which is reported as kBusy.
  int nCode = sqlite3_exec(pDb, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", nullptr,
                           nullptr, &pszError);
  if (nCode != SQLITE_OK) {
    const bool bBusy = (nCode & 0xFF) == SQLITE_BUSY;
    *pResult = {bBusy ? LedgerError::kBusy : LedgerError::kUnwritable,
                pszError ? pszError : sqlite3_errstr(nCode)};
    sqlite3_free(pszError);
    sqlite3_close(pDb);
    return nullptr;
  }
  *pResult = {};
  return std::make_unique<CSqliteLedger>(pDb, strPath);
}

}  // namespace qb
