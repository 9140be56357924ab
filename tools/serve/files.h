// The files the server offers: the page's own files from the page's folder, the tests from the
// class's folder, the list of tests, and the checks that keep every request inside them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace serve {

// A request's path as a relative path of '/'-separated names, or why it is refused: a bad
// percent escape, an encoded '/' or '\', a backslash, a NUL or a control character, a "." or ".."
// name, an empty name. Hidden names (starting with '.') are refused separately, as not found.
struct RequestPath {
  std::string relative;  // "" for the root
  std::string refused;   // why, when refused
  bool hidden = false;   // a name starting with '.'
};
RequestPath ParseRequestPath(std::string_view target_path);

// Percent-decodes a query or form value ('+' is a space); nothing for a bad escape.
std::optional<std::string> DecodeComponent(std::string_view text);
// The value of `name` in a query or form body "a=1&b=2", decoded; nothing when absent or bad.
std::optional<std::string> FormValue(std::string_view query, std::string_view name);

// The file at `relative` under `root`, when it is a regular file whose real path (symbolic links
// resolved) lies inside the real path of `root`.
std::optional<std::filesystem::path> FileInside(const std::filesystem::path& root,
                                                const std::string& relative);

// The tests of the folder, as index.txt lists them: every regular file of the folder and its
// subfolders, one relative path a line with '/' between folders, sorted bytewise; hidden files
// and folders, files outside the folder, the list itself, index.html and the names the page
// folder holds left out.
std::string TestIndex(const std::filesystem::path& folder, const std::filesystem::path& page);

// The Content-Type of a file by its name; a test file (any other name) is bytes.
std::string_view ContentType(std::string_view name);

}  // namespace serve
