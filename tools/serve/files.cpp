// Request paths checked before any file is looked at, and files looked up only by their real path
// inside the folder they belong to.
#include "tools/serve/files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>
#include <vector>

namespace serve {
namespace fs = std::filesystem;

namespace {

// Turns raw request text into checked names, and names into files or a listing of them.
// ParseRequestPath works on the text alone and yields a relative path; FileInside then resolves
// links and tests where the result really lies, so the text checks and the disk check back each
// other up. Decode serves both paths and form values, and Inside is the one containment test, used
// for single files and for the listing. Nothing is kept between calls, and failures come back as
// empty results or a reason.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in a single pass: "%41" gives 4 * 16 + 1 = 65, 'A', while "%2541" gives "%41" and is not
// decoded again.
std::optional<std::string> Decode(std::string_view text, bool plus_is_space) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must be present: "%4" has size 2, so at i = 0 the test 2 >= 2 refuses it.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// Compares whole path components, so /srv/tests2 is not inside /srv/tests, as a plain string
// prefix would have it. Both paths must be canonical, because ".." would count here as an ordinary
// name.
bool Inside(const fs::path& real, const fs::path& root) {
  auto [root_end, real_at] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  return root_end == root.end();
}

}  // namespace

std::optional<std::string> DecodeComponent(std::string_view text) {
  return Decode(text, true);
}

// Splits on '&' and '=' before decoding, so an encoded '&' stays part of its value. The first
// match decides: "a=1&a=2" gives "1", and a bare "a" gives an empty string rather than nothing.
std::optional<std::string> FormValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) == name) {
      return DecodeComponent(eq == std::string_view::npos ? std::string_view()
                                                          : pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// A refused path and the root "/" both leave `relative` empty, so `refused` has to be looked at
// first. `hidden` is reported beside the path and refuses nothing here.
RequestPath ParseRequestPath(std::string_view path) {
  RequestPath result;
  if (path.empty() || path[0] != '/') {
    result.refused = "the path does not start with /";
    return result;
  }
  // An encoded separator or NUL would let a name hold what the checks below look for.
  for (std::size_t i = 0; i + 2 < path.size(); ++i) {
    if (path[i] != '%') continue;
    const std::string code{static_cast<char>(std::toupper(path[i + 1])),
                           static_cast<char>(std::toupper(path[i + 2]))};
    if (code == "2F" || code == "5C" || code == "00") {
      result.refused = "an encoded separator or NUL in the path";
      return result;
    }
  }
  // '+' stays as it is, since it stands for a space only in queries and forms.
  const std::optional<std::string> decoded = Decode(path.substr(1), false);
  if (!decoded) {
    result.refused = "a bad percent escape in the path";
    return result;
  }
  for (const char c : *decoded) {
    // The cast matters where char is signed: bytes of UTF-8 names from 0x80 up would be negative
    // and be taken for control characters.
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      result.refused = "a backslash or control character in the path";
      return result;
    }
  }
  if (decoded->empty()) return result;
  std::string_view rest = *decoded;
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    // An empty name also comes from a trailing slash: "a/" leaves "" after the last '/', and is
    // refused like "a//b".
    if (name.empty() || name == "." || name == "..") {
      result.refused = "an empty, . or .. name in the path";
      return result;
    }
    if (name[0] == '.') result.hidden = true;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  result.relative = *decoded;
  return result;
}

// The root is resolved too, as it may itself be reached through a link. A missing file makes
// canonical fail and gives nothing.
std::optional<fs::path> FileInside(const fs::path& root, const std::string& relative) {
  std::error_code error;
  const fs::path real_root = fs::canonical(root, error);
  if (error) return std::nullopt;
  const fs::path real = fs::canonical(root / relative, error);
  if (error || !Inside(real, real_root)) return std::nullopt;
  if (!fs::is_regular_file(real, error)) return std::nullopt;
  return real;
}

std::string TestIndex(const fs::path& folder, const fs::path& page) {
  std::vector<std::string> names;
  std::error_code error;
  const fs::path real_root = fs::canonical(folder, error);
  if (error) return {};
  fs::recursive_directory_iterator it(real_root,
                                      fs::directory_options::follow_directory_symlink |
                                          fs::directory_options::skip_permission_denied,
                                      error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '.') {
      // Without this the next increment would go down into the hidden folder.
      if (it->is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    const fs::path real = fs::canonical(it->path(), error);
    if (error || !Inside(real, real_root)) {
      // A link out of the folder is neither listed nor followed.
      if (it->is_directory(error)) it.disable_recursion_pending();
      error.clear();
      continue;
    }
    if (!fs::is_regular_file(real, error)) continue;
    // Built from the path walked, not the resolved one, so a link is listed under its own name.
    const std::string relative = it->path().lexically_relative(real_root).generic_string();
    if (relative.find('\n') != std::string::npos || relative.find('\r') != std::string::npos)
      continue;
    // The list itself, and the page's start file, which the server gives even where the page
    // folder holds none.
    if (relative == "index.txt" || relative == "index.html") continue;
    // With no page folder, nothing is left out on its account.
    if (!page.empty() && fs::is_regular_file(page / relative, error)) continue;
    names.push_back(relative);
  }
  // Directory iteration has no set order; sorting makes the list the same each time.
  std::sort(names.begin(), names.end());
  std::string index;
  for (const std::string& name : names) index += name + "\n";
  return index;
}

// Endings are matched with their case, so "A.PNG" falls through to plain bytes.
std::string_view ContentType(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".webmanifest", "application/manifest+json"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".csv", "text/csv; charset=utf-8"},
  }};
  for (const auto& [ending, type] : kTypes) {
    if (name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending)
      return type;
  }
  return "application/octet-stream";
}

}  // namespace serve
