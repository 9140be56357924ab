// Typed file names: the FAT naming rules (device prefix, drive, relative and absolute names,
// upper-casing, refused bytes, dots, eight-plus-three, the length limit) and the search that
// matches a resolved name to a host file whatever the letter case of the host's names.
//
// The host has one drive, C:. Its root is the host root "/", and its current directory is the
// process's working directory, taken as it stands: the rules apply to what the user typed, never
// to the host components of the working directory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_system.h"

namespace storage {

inline constexpr char kCurrentDrive = 'C';
inline constexpr std::size_t kMaxResolvedLength = 129;

// A typed name after the naming rules, before it meets the host.
struct ResolvedName {
  bool absolute = false;  // from the root of C:; otherwise from the working directory
  int levels_up = 0;      // relative names: ".." steps taken above the working directory
  std::vector<std::string> components;  // resolved, "NAME" or "NAME.EXT"
  std::vector<std::string> typed;       // the same components as the user typed them
  // "C:\..\DIR\NAME.EXT": the drive and the typed part, relative names from a virtual root.
  std::string Text() const;
};

// One path component in its resolved form ("test1" -> "TEST1", "abcdefghij" -> "ABCDEFGH.IJ",
// "quiz.text" -> "QUIZ.TEX"), or nothing when the rules refuse it. Host entries are resolved by
// the same rules to be compared.
std::optional<std::string> ResolveComponent(std::string_view component);

// Resolves a typed name (CP866). `working_depth` is the number of host components of the working
// directory, the farthest ".." can climb. Raises "Bad file name or number", "Bad file name",
// "Device unavailable" or "Path not found".
ResolvedName ResolveName(std::string_view typed, std::size_t working_depth);

// Among host entry names (UTF-8), the one that serves for a resolved component: an entry equal
// byte for byte to what was typed, else one equal to the resolved form, else the first in
// ascending byte order whose own resolved form is equal. Returns the index, or -1.
int MatchEntry(const std::vector<DirEntry>& entries, std::string_view typed,
               std::string_view resolved, bool directories_only);

// Resolves `typed` and finds its host file; raises every failure of the name and of the search
// ("Path not found", "File not found", "Path/File access error", ...).
HostPath LocateFile(FileSystem& fs, std::string_view typed);

// Where a file written under the typed name is found by LocateFile: the host directory that
// LocateFile reaches, and in it the file that already serves for the name or, when none does, the
// name as typed. Raises the failures of the name and of the directories on the way.
HostPath PlaceFile(FileSystem& fs, std::string_view typed);

// The failure an unsuccessful file-system result is reported with.
int FailureOf(FsResult result);

}  // namespace storage
