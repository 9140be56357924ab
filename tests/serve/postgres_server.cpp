// The tests' own PostgreSQL server.
#include "tests/serve/postgres_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace serve_test {

namespace {

// The newest installed server's binaries, or nothing.
std::string FindBinaries() {
  std::error_code error;
  std::string best;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    const std::filesystem::path bin = entry.path() / "bin";
    if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "pg_ctl") &&
        std::filesystem::exists(bin / "postgres") && bin.string() > best) {
      best = bin.string();
    }
  }
  return best;
}

// A port nothing listens on now (the kernel's choice).
int FreePort() {
  // Binding to port 0, as the zeroed address has it, lets the kernel pick; getsockname reads the
  // choice back. The socket is closed before returning so that the server can bind the port.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(s);
  return port;
}

std::string Tail(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

}  // namespace

PostgresServer& PostgresServer::Shared() {
  static PostgresServer server;
  return server;
}

// Each step that fails puts its reason in missing_ and returns with running_ still false, so
// Available() is false and the destructor has no server to stop.
PostgresServer::PostgresServer() : bin_(FindBinaries()) {
  if (bin_.empty()) {
    missing_ = "PostgreSQL's server binaries are not installed (apt-get install postgresql)";
    return;
  }
  std::string pattern = std::filesystem::temp_directory_path() / "quiz-pg-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    missing_ = "cannot make a temporary folder";
    return;
  }
  folder_ = pattern;
  // The folder mkdtemp makes is open to its owner alone, so nobody must own it before initdb can
  // write there.
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      missing_ = "running as root, and cannot give the server's folder to nobody";
      return;
    }
    as_user_ = "runuser -u nobody -- ";
  }
  // Forked here because the child works on copies of folder_, bin_ and as_user_, which are set by
  // now, and must be waiting before there is a server to stop.
  Watch();
  port_ = FreePort();
  // No sync at initdb: the cluster is thrown away; the running server syncs as it always does.
  if (Run("initdb -D " + folder_ + "/data -U quiz -A trust -E UTF8 --locale=C --no-sync") != 0) {
    missing_ = "initdb failed:\n" + Tail(folder_ + "/commands.log");
    return;
  }
  Start();
}

PostgresServer::~PostgresServer() {
  if (running_) Stop();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

void PostgresServer::Watch() {
  // A process that outlives this one only to stop the server and remove its folder, should this
  // one end without its destructors (killed, or stopped by a sanitizer): it waits for the end of
  // a pipe whose writing end only this process holds open.
  int ends[2];
  // Close-on-exec keeps the commands started by Run, and the server they leave behind, from
  // inheriting the writing end; holding it, they would keep the watcher from seeing the pipe's
  // end.
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  const pid_t watcher = fork();
  if (watcher == 0) {
    // The child's own copy must go too, or its read would never return 0.
    close(ends[1]);
    char byte;
    while (read(ends[0], &byte, 1) != 0) {
    }
    std::error_code ignored;
    if (!std::filesystem::exists(folder_ + "/data", ignored)) _exit(0);  // stopped as it should
    Run("pg_ctl -D " + folder_ + "/data -m immediate stop");
    std::filesystem::remove_all(folder_, ignored);
    // _exit leaves out the exit handlers and static destructors inherited from the parent, which
    // are not the watcher's to run.
    _exit(0);
  }
  // The parent leaves ends[1] open on purpose: the kernel closes it when the process ends, and
  // that wakes the watcher.
  close(ends[0]);
  if (watcher < 0) close(ends[1]);
}

int PostgresServer::Run(const std::string& arguments) {
  const std::string command =
      as_user_ + bin_ + "/" + arguments + " >>" + folder_ + "/commands.log 2>&1 </dev/null";
  return std::system(command.c_str());
}

void PostgresServer::Start() {
  const std::string options =
      "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " + folder_;
  if (Run("pg_ctl -D " + folder_ + "/data -l " + folder_ + "/server.log -w -t 60 -o '" + options +
          "' start") != 0) {
    running_ = false;
    missing_ =
        "pg_ctl start failed:\n" + Tail(folder_ + "/commands.log") + Tail(folder_ + "/server.log");
    return;
  }
  running_ = true;
}

void PostgresServer::Stop() {
  Run("pg_ctl -D " + folder_ + "/data -w -t 60 -m fast stop");
  running_ = false;
}

void PostgresServer::Restart() {
  // pg_ctl restart reuses the options of the last start, so the port and the URLs already given
  // out stay good.
  if (Run("pg_ctl -D " + folder_ + "/data -w -t 60 -m fast restart") != 0) {
    throw std::runtime_error("pg_ctl restart failed:\n" + Tail(folder_ + "/commands.log"));
  }
}

std::string PostgresServer::Uri(const std::string& database) const {
  return "postgresql://quiz@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PostgresServer::NewDatabase() {
  const std::string name = "answers_" + std::to_string(++databases_);
  // initdb creates the database postgres, so there is something to connect to. A failed connection
  // needs no check of its own: the status is then not PGRES_COMMAND_OK. The message is copied
  // because PQfinish frees it.
  PGconn* connection = PQconnectdb(Uri("postgres").c_str());
  PGresult* result = PQexec(connection, ("CREATE DATABASE " + name).c_str());
  const bool made = PQresultStatus(result) == PGRES_COMMAND_OK;
  const std::string why = PQerrorMessage(connection);
  PQclear(result);
  PQfinish(connection);
  if (!made) throw std::runtime_error("cannot create database " + name + ": " + why);
  return Uri(name);
}

}  // namespace serve_test
