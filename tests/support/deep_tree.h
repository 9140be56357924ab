// Directory trees deeper than one path string can name: made and removed one level at a time,
// through descriptors.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// Makes `levels` nested directories, all named `name`, under `root`; returns a descriptor of the
// deepest (the caller closes it), or -1.
int MakeDeepDirectory(const std::filesystem::path& root, int levels, const std::string& name);

// Removes the tree at `root`, whatever its depth. Symbolic links are removed, never followed.
void RemoveTree(const std::filesystem::path& root);

}  // namespace testing_support
