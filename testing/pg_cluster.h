// A throw-away PostgreSQL cluster for tests and benchmarks: made with initdb in a temporary
// folder, listening only on a Unix socket in that folder, trusting every local user. Run as
// root, the server runs as the "postgres" system user (initdb refuses root).
#pragma once

#include <string>

namespace qb {

class CPgCluster {
 public:
  CPgCluster() = default;
  ~CPgCluster();  // stops the server and removes the folder
  CPgCluster(const CPgCluster&) = delete;
  CPgCluster& operator=(const CPgCluster&) = delete;

  // Makes and starts the cluster; returns why not, or an empty string.
  std::string Start();
  // Stops the server at once (as a crash would) / starts it again on the same folder.
  bool Stop();
  bool Restart();

  // A new empty database; returns its URL, or an empty string after a failure.
  std::string CreateDatabase(const std::string& strName);
  const std::string& Folder() const { return m_strFolder; }

 private:
  bool Run(const std::string& strCommand);  // a command line, as the server's user

  std::string m_strFolder;
  std::string m_strBin;
  std::string m_strLog;
  bool m_bStarted = false;
};

}  // namespace qb
