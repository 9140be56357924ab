// quiz-serve: serves a folder of tests and the browser page to a class, keeps every answer in a
// database and shows them to the teacher.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "tools/common/cli.h"
#include "tools/serve/server.h"
#include "tools/serve/store/answer_store.h"
#include "tools/serve/terminal_code.h"
#include "tools/serve/token.h"

namespace {

// Reads the command line into the server's options, opens the answer store, starts the server over
// it and prints the addresses to open. Mistakes in the arguments end in a usage error, and a
// missing folder or a failed start in exit code 1, before any address is printed. The order of the
// later steps matters: the store is opened before the server that uses it, stop signals are
// blocked before the server is made, and at the end the server goes before the store.
constexpr char kTool[] = "quiz-serve";
constexpr char kUsage[] =
    "usage: quiz-serve [--listen ADDR:PORT] [--database URL] [--cert FILE --key FILE] [--page DIR] "
    "[--rate N] FOLDER";
constexpr char kHelp[] =
    "Serves the tests in FOLDER and the browser page to a class, keeps every answer the learners\n"
    "give in a database, and shows them live to the teacher at the address printed at the start.\n"
    "\n"
    "  --listen ADDR:PORT  the address and port to listen on (default: all addresses, port 8080;\n"
    "                      [::1]:8080 for an IPv6 address, :PORT for all addresses)\n"
    "  --database URL      sqlite:PATH or postgresql://... (default: "
    "sqlite:FOLDER/.quiz/answers.sqlite)\n"
    "  --cert FILE         the certificate chain (PEM) for https, with --key\n"
    "  --key FILE          its private key (PEM)\n"
    "  --page DIR          the page's own files (default: the installed page)\n"
    "  --rate N            requests a second each address may make (default 20, bursts of 600;\n"
    "                      0: no limit)\n"
    "  -h, --help          this help\n"
    "  --version           the version\n";

constexpr std::uint16_t kDefaultPort = 8080;

// The installed page (PREFIX/share/quiz/page beside PREFIX/bin), or the page built beside the
// program in a build tree.
std::filesystem::path DefaultPage() {
  // An empty path means that no page was found. For /usr/bin/quiz-serve the first candidate is
  // /usr/share/quiz/page; for build/quiz-serve the second is build/web/site.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  for (const std::filesystem::path& candidate :
       {self.parent_path().parent_path() / "share/quiz/page", self.parent_path() / "web/site"}) {
    // The folder counts only if quiz.wasm is in it, so an empty or half-made one is passed over.
    if (std::filesystem::is_regular_file(candidate / "quiz.wasm", error)) return candidate;
  }
  return {};
}

// "HOST:PORT", "[V6]:PORT", ":PORT" or "HOST".
bool ReadListen(const std::string& text, std::string& host, std::uint16_t& port) {
  // `port` is written only when the text names one, so the caller's default survives "HOST" and
  // "[V6]". "[::1]:8080" gives the host "::1" and the port 8080.
  std::string port_text;
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return false;
      port_text = text.substr(close + 2);
    }
  } else {
    const std::size_t colon = text.rfind(':');
    // The first and the last colon differ only when there are several, as in "::1". Such text is
    // all host, so a port after an IPv6 address needs the brackets.
    if (colon != std::string::npos && text.find(':') != colon) {
      host = text;  // a bare IPv6 address
    } else if (colon != std::string::npos) {
      host = text.substr(0, colon);
      port_text = text.substr(colon + 1);
    } else {
      host = text;
    }
  }
  if (!port_text.empty()) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(port_text.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "80x" leaves `end` on the 'x' and is
    // refused. Port 0 passes.
    if (errno != 0 || *end != '\0' || value < 0 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  serve::ServerOptions options;
  options.port = kDefaultPort;
  std::string database, folder;
  bool page_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the option's value and steps `i` past it, so the loop does not
    // read it again as an option. It returns false when the option is the last argument.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage << "\n\n" << kHelp;
      return 0;
    } else if (arg == "--version") {
      std::cout << kTool << " " << QUIZ_VERSION << "\n";
      return 0;
    } else if (arg == "--listen") {
      if (!value(text) || !ReadListen(text, options.host, options.port)) {
        return tools::UsageError(kTool, "--listen takes ADDR:PORT", kUsage);
      }
    } else if (arg == "--database") {
      if (!value(database)) return tools::UsageError(kTool, "--database takes a URL", kUsage);
    } else if (arg == "--cert") {
      if (!value(options.cert_file)) return tools::UsageError(kTool, "--cert takes a file", kUsage);
    } else if (arg == "--key") {
      if (!value(options.key_file)) return tools::UsageError(kTool, "--key takes a file", kUsage);
    } else if (arg == "--page") {
      std::string page;
      if (!value(page)) return tools::UsageError(kTool, "--page takes a folder", kUsage);
      options.page = page;
      page_given = true;
    } else if (arg == "--rate") {
      char* end = nullptr;
      // The comma operator stores the number first and then tests that strtod used the whole text;
      // `end` is set only once value() has succeeded.
      if (!value(text) || (options.rate = std::strtod(text.c_str(), &end), *end != '\0') ||
          options.rate < 0) {
        return tools::UsageError(kTool, "--rate takes a number of requests a second", kUsage);
      }
      // The burst is 30 seconds' worth of requests but at least 600: a rate of 20 gives 600, a
      // rate of 50 gives 1500.
      options.burst = std::max(600.0, options.rate * 30);
    } else if (arg == "--") {
      // Exactly one argument must follow "--", which lets a folder's name begin with a dash.
      if (i + 2 != argc || !folder.empty()) return tools::UsageError(kTool, "one FOLDER", kUsage);
      folder = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return tools::UsageError(kTool, "unknown option " + arg, kUsage);
    } else {
      if (!folder.empty()) return tools::UsageError(kTool, "one FOLDER", kUsage);
      folder = arg;
    }
  }
  if (folder.empty()) return tools::UsageError(kTool, "the FOLDER of tests is missing", kUsage);
  // Each is useless without the other: the two must be both given or both left out.
  if (options.cert_file.empty() != options.key_file.empty()) {
    return tools::UsageError(kTool, "--cert and --key go together", kUsage);
  }
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    std::cerr << kTool << ": " << folder << " is no folder\n";
    return 1;
  }
  options.folder = folder;
  // An empty result from DefaultPage skips the folder check below, so the server can start without
  // a page folder.
  if (!page_given) options.page = DefaultPage();
  if (!options.page.empty() && !std::filesystem::is_directory(options.page, error)) {
    std::cerr << kTool << ": the page folder " << options.page.string() << " is no folder\n";
    return 1;
  }
  if (database.empty()) {
    // The leading dot keeps the database out of the list of tests, since TestIndex passes over
    // names that start with one.
    const std::filesystem::path hidden = std::filesystem::path(folder) / ".quiz";
    std::filesystem::create_directories(hidden, error);
    // `error` is tested rather than the return value, which is false as well when the folder
    // already exists.
    if (error) {
      std::cerr << kTool << ": cannot make " << hidden.string() << ": " << error.message() << "\n";
      return 1;
    }
    database = "sqlite:" + (hidden / "answers.sqlite").string();
  }

  std::unique_ptr<serve::AnswerStore> store;
  try {
    store = serve::OpenStore(database);
  } catch (const std::invalid_argument& e) {
    return tools::UsageError(kTool, e.what(), kUsage);
  } catch (const std::exception& e) {
    std::cerr << kTool << ": cannot open the database: " << e.what() << "\n";
    return 1;
  }
  // Each learner's page and each open dashboard hold a connection: as many as the system lets.
  rlimit files{};
  // Raises the soft limit to the hard one, which needs no privilege. If it fails, the server goes
  // on with the limit it has.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  options.token = serve::MakeToken();
  // From here a stop waits for the server to take it, so that one sent as soon as the address is
  // printed still ends it cleanly.
  serve::BlockStopSignals();
  // An optional lets the server be built inside the try block, live on after it, and be ended by
  // hand before the store.
  std::optional<serve::Server> server;
  try {
    server.emplace(options, *store);
  } catch (const std::exception& e) {
    std::cerr << kTool << ": cannot start: " << e.what() << "\n";
    return 1;
  }

  const std::string scheme = server->Tls() ? "https://" : "http://";
  // Asked of the server rather than of the options: --listen accepts port 0, for which the system
  // picks a free port.
  const std::string port = ":" + std::to_string(server->Port());
  std::vector<serve::LocalAddress> addresses;
  // A wildcard address cannot be opened in a browser, so the machine's own addresses are listed
  // instead.
  if (options.host.empty() || options.host == "::" || options.host == "0.0.0.0") {
    addresses = serve::LocalAddresses();
  } else {
    const bool v6 = options.host.find(':') != std::string::npos;
    // In a URL an IPv6 address needs brackets, or its colons would run into the port: "::1"
    // becomes "[::1]".
    addresses.push_back(
        {"", v6 ? "[" + options.host + "]" : options.host,
         options.host.starts_with("127.") || options.host == "::1" || options.host == "localhost"});
  }
  std::string shown;
  std::cout << "Learners open:\n";
  for (const serve::LocalAddress& address : addresses) {
    std::cout << "  " << scheme << address.host << port << "/"
              << (address.interface_name.empty() ? "" : "  (" + address.interface_name + ")")
              << "\n";
    // The first address that is not loopback goes into the code and the teacher's link, since a
    // loopback one works only on this machine.
    if (shown.empty() && !address.loopback) shown = address.host;
  }
  if (shown.empty() && !addresses.empty()) shown = addresses.front().host;
  // The code is drawn with colour sequences for a person at a terminal: a log or a pipe gets the
  // addresses alone.
  if (!shown.empty() && isatty(STDOUT_FILENO) == 1) {
    // The code is a convenience: if it cannot be drawn, the error is printed and the server runs
    // on.
    try {
      std::cout << serve::QrCodeText(scheme + shown + port + "/");
    } catch (const std::exception& e) {
      std::cerr << kTool << ": " << e.what() << "\n";
    }
  }
  // The token is printed once, here, for the teacher; the server never writes it anywhere else.
  std::cout << "The teacher opens:\n  " << scheme << (shown.empty() ? "localhost" : shown) << port
            << "/teacher?token=" << options.token << "\n"
            << "Answers go to "
            << (database.starts_with("sqlite:") ? database : "the PostgreSQL database")
            << ". Ctrl+C ends.\n"
            << std::flush;

  // Blocks here for the whole time of serving, until a stop signal arrives.
  server->RunUntilSignalled();
  // The server was given a reference to the store, so it must be gone before the store is closed.
  // The closing message comes after both.
  server.reset();
  store.reset();
  std::cout << "Stopped; every answer acknowledged is stored.\n";
  return 0;
}
