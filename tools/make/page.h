// The quiz's browser page as one HTML file: the page's own files, the program (its WebAssembly
// in base64) and one test, inline, so that the file works opened from the disk, offline.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/make/source.h"

namespace tools {

// The built page's files by name (index.html, words.js, page.js, quiz.js, quiz.wasm, ...).
using PageFiles = std::map<std::string, std::string>;

// The folders where the built page is looked for, in order: $QUIZ_PAGE_DIR, then share/quiz/page
// beside the program's folder (installed), then web/site in it (the build tree).
std::vector<std::filesystem::path> PageFolders(const std::filesystem::path& program);

// The page's files from the first of `folders` that holds them all; none when none does.
std::optional<PageFiles> ReadPage(const std::vector<std::filesystem::path>& folders,
                                  std::filesystem::path& found);

// The one file: the page with its scripts inline and the test under the default test's names,
// `shown` (UTF-8) naming it on the page.
std::string OnePage(const PageFiles& page, const TestBytes& test, const std::string& shown);

}  // namespace tools
