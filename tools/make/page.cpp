// The quiz's browser page as one HTML file (quiz-make --page).
#include "tools/make/page.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace tools {

namespace {

// Builds one self-contained HTML document by swapping exact tags of index.html for inline scripts
// and base64 data. PageFolders gives the candidate folders, ReadPage loads the first that holds
// every file named here, and OnePage fetches those files with at(), which throws if one is absent.
// A file OnePage cannot do without therefore belongs in this list.
constexpr const char* kNeeded[] = {"index.html", "words.js", "page.js", "quiz.js", "quiz.wasm"};

std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // An empty file sets the fail bit of `bytes`, not of `in`, so it is returned as an empty string
  // and counts as present.
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return bytes.str();
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs under two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four digits of 6: "Man" gives "TWFu". The casts keep
    // bytes above 0x7F from spreading a sign over the other bits.
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kDigits[v >> 18], kDigits[v >> 12 & 63], kDigits[v >> 6 & 63], kDigits[v & 63]};
  }
  // The rest is padded to four digits: "M" gives "TQ==" and "Ma" gives "TWE=".
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kDigits[v >> 18], kDigits[v >> 12 & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v =
        static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += {kDigits[v >> 18], kDigits[v >> 12 & 63], kDigits[v >> 6 & 63], '='};
  }
  return out;
}

// A script's text as it may stand inside <script>: no "</script" can end it early (in the
// scripts it stands in strings and patterns only, where "<\/" means the same).
std::string Inline(std::string text) {
  for (const std::string_view end : {"</script", "</SCRIPT", "</Script"}) {
    // Two characters become three, and the step of 3 resumes the search behind them: "</script>"
    // turns into "<\/script>".
    for (std::size_t at = 0; (at = text.find(end, at)) != std::string::npos; at += 3) {
      text.replace(at, 2, "<\\/");
    }
  }
  return "<script>\n" + text + "\n</script>";
}

// A JavaScript string literal of UTF-8 text.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '<') {
      out += "\\u003c";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // A raw line end would break the literal, so control characters become blanks. The cast
      // keeps UTF-8 bytes, negative where char is signed, out of this case.
      out += ' ';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Changes the first match only, and a tag that is not found leaves the page as it is, so the tags
// in OnePage must match index.html to the letter.
void Replace(std::string& html, std::string_view what, const std::string& with) {
  const std::size_t at = html.find(what);
  if (at != std::string::npos) html.replace(at, what.size(), with);
}

}  // namespace

std::vector<std::filesystem::path> PageFolders(const std::filesystem::path& program) {
  std::vector<std::filesystem::path> folders;
  // A variable set to nothing counts as unset.
  if (const char* told = std::getenv("QUIZ_PAGE_DIR"); told != nullptr && *told != '\0') {
    folders.emplace_back(told);
  }
  // For /opt/bin/quiz-make the two folders are /opt/share/quiz/page and /opt/bin/web/site.
  const std::filesystem::path beside = program.parent_path();
  folders.push_back(beside.parent_path() / "share" / "quiz" / "page");
  folders.push_back(beside / "web" / "site");
  return folders;
}

std::optional<PageFiles> ReadPage(const std::vector<std::filesystem::path>& folders,
                                  std::filesystem::path& found) {
  for (const std::filesystem::path& folder : folders) {
    // Fresh for each folder, so that files of an incomplete folder never mix with another's.
    PageFiles files;
    bool whole = true;
    for (const char* name : kNeeded) {
      std::optional<std::string> bytes = ReadWhole(folder / name);
      if (!bytes) {
        whole = false;
        break;
      }
      files[name] = std::move(*bytes);
    }
    if (!whole) continue;
    // The icon is optional; without it OnePage drops its tag.
    if (std::optional<std::string> icon = ReadWhole(folder / "icon-192.png")) {
      files["icon-192.png"] = std::move(*icon);
    }
    found = folder;
    return files;
  }
  return std::nullopt;
}

std::string OnePage(const PageFiles& page, const TestBytes& test, const std::string& shown) {
  std::string html = page.at("index.html");
  // Nothing beside the file: no manifest, no icon files (the icon goes inline).
  Replace(html, "<link rel=\"manifest\" href=\"manifest.webmanifest\">\n", "");
  Replace(html, "<link rel=\"icon\" href=\"favicon.ico\">\n", "");
  Replace(html, "<link rel=\"apple-touch-icon\" href=\"icon-192.png\">\n", "");
  const auto icon = page.find("icon-192.png");
  Replace(html, "<link rel=\"icon\" href=\"icon-192.png\" type=\"image/png\" sizes=\"192x192\">",
          icon == page.end() ? std::string()
                             : "<link rel=\"icon\" type=\"image/png\" sizes=\"192x192\" "
                               "href=\"data:image/png;base64," +
                                   Base64(icon->second) + "\">");
  // Base64 has no quotes, backslashes or "<", so only the name needs Quoted.
  const std::string inside = "var QuizInside = {\n  name: " + Quoted(shown) +
                             ",\n  files: { test1: \"" + Base64(test.size) + "\", test: \"" +
                             Base64(test.items) + "\" },\n  wasm: \"" +
                             Base64(page.at("quiz.wasm")) + "\",\n};";
  // Inline breaks up "</script" in the inserted text, so the searches below cannot match a tag
  // quoted inside a script already placed.
  Replace(html, "<script src=\"words.js\"></script>", Inline(page.at("words.js")));
  // The data goes in a script of its own ahead of page.js, so QuizInside is set when page.js runs.
  Replace(html, "<script src=\"page.js\"></script>",
          Inline(inside) + "\n" + Inline(page.at("page.js")));
  Replace(html, "<script src=\"quiz.js\" async></script>", Inline(page.at("quiz.js")));
  // A class server's page only: the one file opens from the disk.
  Replace(html, "<script src=\"class.js\"></script>\n", "");
  return html;
}

}  // namespace tools
