// A private PostgreSQL 15 server for one test (tests/support/postgres-server.sh): made
// in a short folder of its own, stopped and removed when the test ends however it ends
// (the script's watcher stops it should the test program die first), and stopped and
// started again in between for an outage.
//
//   Start(tcp)              initdb and start; on a Unix socket, or also on a free
//                           loopback port (user postgres, password "fwflash-test");
//                           false with the reason in Failure()
//   Uri()                   the connection URI the script printed; empty before a start
//   AdminUri()              a URI that logs in as postgres, with its password
//   Dir()                   the server's folder
//   Query(sql, database)    psql's rows, fields split at '|'
//   Pause(), Resume()       the server stopped (its clients cut off) and started again
//                           on the same data, socket and port
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/program_run.h"

class PostgresServer {
 public:
  PostgresServer() = default;
  ~PostgresServer() {
    if (!dir_.empty()) RunScript({"stop", dir_});
  }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool Start(bool tcp) {
    char pattern[] = "/tmp/fwpg.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return failure_ = "cannot make a folder under /tmp", false;
    dir_ = pattern;
    // The script stops the server once this test program has gone, however it went.
    setenv("POSTGRES_SERVER_OWNER", std::to_string(getpid()).c_str(), 1);
    const ProgramResult run = RunScript(tcp ? std::vector<std::string>{"start", dir_, "tcp"}
                                            : std::vector<std::string>{"start", dir_});
    if (run.status == 0) uri_ = run.out.substr(0, run.out.find('\n'));
    if (uri_.empty()) return failure_ = run.err, false;
    const size_t colon = uri_.rfind(':'), slash = uri_.rfind('/');
    port_ = tcp ? uri_.substr(colon + 1, slash - colon - 1) : "5432";
    tcp_ = tcp;
    return true;
  }

  const std::string& Uri() const { return uri_; }
  const std::string& Failure() const { return failure_; }
  std::string AdminUri() const {
    return tcp_ ? "postgresql://postgres:fwflash-test@127.0.0.1:" + port_ + "/postgres" : uri_;
  }
  std::string Dir() const { return dir_; }

  std::vector<std::vector<std::string>> Query(const std::string& sql, const std::string& database = "postgres") const {
    std::string uri = AdminUri();
    if (database != "postgres") uri.replace(uri.rfind("/postgres"), 9, "/" + database);
    const ProgramResult run = RunProgram({"/usr/bin/psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1",
                                          "-d", uri, "-c", sql});
    EXPECT_EQ(run.status, 0) << sql << ": " << run.err;
    return SplitRows(run.out);
  }

  bool Pause() const { return Succeeds(RunScript({"pause", dir_})); }
  bool Resume() const { return Succeeds(RunScript({"resume", dir_})); }

 private:
  static ProgramResult RunScript(const std::vector<std::string>& command) {
    std::vector<std::string> args = {std::string(FWFLASH_SOURCE_DIR) + "/tests/support/postgres-server.sh"};
    args.insert(args.end(), command.begin(), command.end());
    return RunProgram(args);
  }
  static bool Succeeds(const ProgramResult& run) {
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status == 0;
  }

  std::string dir_, uri_, port_, failure_;
  bool tcp_ = false;
};
