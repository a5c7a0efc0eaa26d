/*
 * Runs a temporary PostgreSQL server through shell commands from the directory that pg_config
 * names. Start makes a private folder, runs initdb into it, then calls Restart. Run sends each
 * command's output to server.log and, as root, runs it through runuser as the postgres user.
 * CreateDatabase reaches the server with libpq through the socket in the folder. The destructor
 * stops the server and deletes the folder, and Stop and Restart can cycle the server on the same
 * data in between.
 */
#include "testing/pg_cluster.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace qb {
namespace {

const char kServerUser[] = "postgres";

std::string ReadCommand(const char* pszCommand) {
  std::string strOut;
  if (FILE* pPipe = popen(pszCommand, "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pPipe)) strOut += buffer;
    pclose(pPipe);
  }
  while (!strOut.empty() && (strOut.back() == '\n' || strOut.back() == ' ')) strOut.pop_back();
  return strOut;
}

std::string Quote(const std::string& str) {
  std::string strOut = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : str) strOut += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return strOut + "'";
}

}  // namespace

CPgCluster::~CPgCluster() {
  Stop();
  if (!m_strFolder.empty()) {
    std::error_code error;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_strFolder, error);
  }
}

bool CPgCluster::Run(const std::string& strCommand) {
  std::string strLine = strCommand + " >>" + Quote(m_strLog) + " 2>&1";
  if (geteuid() == 0) strLine = "runuser -u " + std::string(kServerUser) + " -- " + strLine;
  // A command counts as done only when the shell exits with 0.
  return std::system(strLine.c_str()) == 0;
}

std::string CPgCluster::Start() {
  m_strBin = ReadCommand("pg_config --bindir 2>/dev/null");
  // pg_config must answer, and initdb must be executable in that directory.
  if (m_strBin.empty() || access((m_strBin + "/initdb").c_str(), X_OK) != 0) {
    return "no PostgreSQL server programs (pg_config --bindir has no initdb): install "
           "postgresql (scripts/setup.sh does)";
  }
  struct passwd* pUser = nullptr;
  // pUser is looked up only as root; otherwise it stays null and the chown steps are skipped.
  if (geteuid() == 0 && (pUser = getpwnam(kServerUser)) == nullptr) {
    return "running as root and there is no \"postgres\" user to run the server as";
  }
  std::string strTemplate = (std::filesystem::temp_directory_path() / "qb-pg-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, inside strTemplate's own buffer.
  if (mkdtemp(strTemplate.data()) == nullptr) return "cannot make a temporary folder";
  m_strFolder = strTemplate;
  m_strLog = m_strFolder + "/server.log";
  if (pUser && chown(m_strFolder.c_str(), pUser->pw_uid, pUser->pw_gid) != 0) {
    return "cannot give " + m_strFolder + " to the postgres user";
  }
  if (pUser) {
    // The server's user must reach the folder through every parent (/tmp is open to all).
    if (FILE* pLog = std::fopen(m_strLog.c_str(), "w")) std::fclose(pLog);
    if (chown(m_strLog.c_str(), pUser->pw_uid, pUser->pw_gid) != 0) return "cannot chown log";
  }
  // Trust authentication lets CreateDatabase connect without a password.
  if (!Run(Quote(m_strBin + "/initdb") + " -D " + Quote(m_strFolder + "/data") +
           " -A trust -U postgres --no-sync -E UTF8 --locale=C")) {
    return "initdb failed; see " + m_strLog;
  }
  if (!Restart()) return "the server did not start; see " + m_strLog;
  return "";
}

bool CPgCluster::Restart() {
  // No TCP port: the socket lives in the folder. fsync stays on, so a commit costs what it
  // costs on a real line.
  m_bStarted = Run(Quote(m_strBin + "/pg_ctl") + " -D " + Quote(m_strFolder + "/data") +
                   " -w -t 30 -l " + Quote(m_strFolder + "/postgres.log") + " -o " +
                   Quote("-c listen_addresses= -k " + m_strFolder) + " start");
  // pg_ctl -w waits up to 30 s for the server to accept connections. The flag decides whether Stop
  // does anything.
  return m_bStarted;
}

bool CPgCluster::Stop() {
  if (!m_bStarted) return true;
  // The flag is cleared before stopping, so a second Stop returns true without running pg_ctl
  // again.
  m_bStarted = false;
  return Run(Quote(m_strBin + "/pg_ctl") + " -D " + Quote(m_strFolder + "/data") +
             " -w -m immediate stop");
}

std::string CPgCluster::CreateDatabase(const std::string& strName) {
  const std::string strBase = "postgresql:///";
  const std::string strParams = "?host=" + m_strFolder + "&user=postgres";
  // host= with a folder path makes libpq use the Unix socket there. The postgres database is only
  // a place from which to issue CREATE DATABASE.
  PGconn* pConn = PQconnectdb((strBase + "postgres" + strParams).c_str());
  bool bMade = PQstatus(pConn) == CONNECTION_OK;
  if (bMade) {
    PGresult* pResult = PQexec(pConn, ("CREATE DATABASE \"" + strName + "\"").c_str());
    bMade = PQresultStatus(pResult) == PGRES_COMMAND_OK;
    PQclear(pResult);
  }
  // PQfinish runs even after a failed connect, which frees the connection object.
  PQfinish(pConn);
  return bMade ? strBase + strName + strParams : std::string();
}

}  // namespace qb
