// The naming rules and the case-blind search of the host's directories.
#include "storage/names.h"

#include "console/cp866.h"
#include "console/failure.h"

namespace storage {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsRefused(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20) return true;
  switch (byte) {
    case 0x22:
    case 0x2A:
    case 0x2B:
    case 0x2C:
    case 0x3A:
    case 0x3B:
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F:
    case 0x5B:
    case 0x5D:
    case 0x7C:
      return true;
    default:
      return false;
  }
}

// The device prefixes: four letters and a colon. This host offers none of these devices.
bool HasDevicePrefix(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  std::string head;
  for (char c : name.substr(0, 4)) head += UpperAscii(c);
  for (const char* device :
       {"KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"}) {
    if (head == device) return true;
  }
  return false;
}

}  // namespace

std::string ResolvedName::Text() const {
  std::string text{kCurrentDrive, ':'};
  if (!absolute) {
    for (int i = 0; i < levels_up; ++i) text += "\\..";
  }
  for (const std::string& component : components) text += '\\' + component;
  if (text.size() == 2) text += '\\';
  return text;
}

std::optional<std::string> ResolveComponent(std::string_view component) {
  if (component.empty() || component.front() == '.') return std::nullopt;
  std::string upper;
  upper.reserve(component.size());
  for (char c : component) {
    if (IsRefused(c)) return std::nullopt;
    upper += UpperAscii(c);
  }
  std::string_view name = upper;
  std::string_view extension;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) {
    // The ninth and later characters become the extension, as if a dot stood before the ninth.
    if (name.size() > 8) {
      extension = name.substr(8);
      name = name.substr(0, 8);
    }
  } else {
    extension = name.substr(dot + 1);
    name = name.substr(0, dot);
    if (name.size() > 8 || extension.find('.') != std::string_view::npos) return std::nullopt;
  }
  std::string resolved(name);
  if (!extension.empty()) {
    resolved += '.';
    resolved += extension.substr(0, 3);
  }
  return resolved;
}

ResolvedName ResolveName(std::string_view typed, std::size_t working_depth) {
  using console::RaiseFailure;
  if (typed.empty()) RaiseFailure(console::kBadFileNameOrNumber);
  if (HasDevicePrefix(typed)) RaiseFailure(console::kDeviceUnavailable);

  char drive = kCurrentDrive;
  std::string_view rest = typed;
  if (typed.size() >= 2 && typed[1] == ':') {
    drive = UpperAscii(typed[0]);
    rest = typed.substr(2);
  }
  ResolvedName resolved;
  resolved.absolute = !rest.empty() && IsSeparator(rest.front());
  if (!resolved.absolute && drive != kCurrentDrive) RaiseFailure(console::kDeviceUnavailable);
  for (char c : rest) {
    if (IsRefused(c)) RaiseFailure(console::kBadFileName);
  }

  if (resolved.absolute) rest.remove_prefix(1);
  // Components between separators. Only the root itself ("\") may end in a separator.
  std::size_t start = 0;
  while (!rest.empty() && start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty()) RaiseFailure(console::kBadFileName);
    if (part == ".") continue;
    if (part == "..") {
      if (!resolved.components.empty()) {
        resolved.components.pop_back();
        resolved.typed.pop_back();
      } else if (!resolved.absolute &&
                 static_cast<std::size_t>(resolved.levels_up) < working_depth) {
        ++resolved.levels_up;
      } else {
        RaiseFailure(console::kBadFileName);  // two dots at the root
      }
      continue;
    }
    std::optional<std::string> component = ResolveComponent(part);
    if (!component) RaiseFailure(console::kBadFileName);
    resolved.components.push_back(std::move(*component));
    resolved.typed.emplace_back(part);
  }
  if (resolved.Text().size() > kMaxResolvedLength) RaiseFailure(console::kBadFileName);
  // An absolute name on a drive this host does not have: no directory of it exists.
  if (drive != kCurrentDrive) RaiseFailure(console::kPathNotFound);
  return resolved;
}

int MatchEntry(const std::vector<DirEntry>& entries, std::string_view typed,
               std::string_view resolved, bool directories_only) {
  int equal_typed = -1;
  int equal_resolved = -1;
  int first_match = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DirEntry& entry = entries[i];
    if (entry.is_directory != directories_only) continue;
    const std::string name = console::FromUtf8(entry.name);
    // A name the code page cannot show never matches (its '?' is a refused byte).
    if (console::ToUtf8(name) != entry.name) continue;
    const int index = static_cast<int>(i);
    if (name == typed && equal_typed < 0) equal_typed = index;
    if (name == resolved && equal_resolved < 0) equal_resolved = index;
    const std::optional<std::string> own = ResolveComponent(name);
    if (own && *own == resolved &&
        (first_match < 0 || entry.name < entries[static_cast<std::size_t>(first_match)].name)) {
      first_match = index;
    }
  }
  if (equal_typed >= 0) return equal_typed;
  if (equal_resolved >= 0) return equal_resolved;
  return first_match;
}

int FailureOf(FsResult result) {
  switch (result) {
    case FsResult::kOk:
      return 0;
    case FsResult::kNotFound:
      return console::kFileNotFound;
    case FsResult::kPathNotFound:
      return console::kPathNotFound;
    case FsResult::kAccessDenied:
      return console::kPathFileAccessError;
    case FsResult::kLocked:
      return console::kPermissionDenied;
    case FsResult::kNotReady:
      return console::kDiskNotReady;
    case FsResult::kMediaError:
      return console::kDiskMediaError;
    case FsResult::kIoError:
      return console::kDeviceIoError;
    case FsResult::kTooManyOpen:
      return console::kFileNotFound;
    case FsResult::kStopped:  // no failure: the reader raises the stop
      return console::kDeviceIoError;
  }
  return console::kDeviceIoError;
}

namespace {

// The search of LocateFile. When `placing`, a last component that matches no file is the name as
// typed, where a new file would be found.
HostPath Locate(FileSystem& fs, std::string_view typed, bool placing) {
  HostPath path = fs.CurrentDirectory();
  const ResolvedName name = ResolveName(typed, path.size());
  if (name.absolute) {
    path.clear();
  } else {
    path.resize(path.size() - static_cast<std::size_t>(name.levels_up));
  }
  // The name is a directory itself (the root, "C:", "."): no file to open.
  if (name.components.empty()) console::RaiseFailure(console::kPathFileAccessError);

  std::vector<DirEntry> entries;
  const std::size_t last = name.components.size() - 1;
  for (std::size_t i = 0; i <= last; ++i) {
    entries.clear();
    const FsResult listed = fs.List(path, entries);
    if (listed == FsResult::kAccessDenied) {
      // A directory that may be searched but not read: only the name as typed can be tried.
      path.push_back(console::ToUtf8(name.typed[i]));
      continue;
    }
    if (listed != FsResult::kOk) {
      // The directory being searched is itself missing: a directory on the way.
      console::RaiseFailure(listed == FsResult::kNotFound ? console::kPathNotFound
                                                          : FailureOf(listed));
    }
    const std::string& typed_part = name.typed[i];
    const std::string& resolved = name.components[i];
    if (i < last) {
      const int match = MatchEntry(entries, typed_part, resolved, true);
      if (match < 0) console::RaiseFailure(console::kPathNotFound);
      path.push_back(entries[static_cast<std::size_t>(match)].name);
      continue;
    }
    // A file serves before a directory of the same name; a directory cannot be opened.
    int match = MatchEntry(entries, typed_part, resolved, false);
    if (match < 0 && placing) {
      path.push_back(console::ToUtf8(typed_part));
      break;
    }
    if (match < 0) {
      if (MatchEntry(entries, typed_part, resolved, true) >= 0) {
        console::RaiseFailure(console::kPathFileAccessError);
      }
      console::RaiseFailure(console::kFileNotFound);
    }
    path.push_back(entries[static_cast<std::size_t>(match)].name);
  }
  return path;
}

}  // namespace

HostPath LocateFile(FileSystem& fs, std::string_view typed) {
  return Locate(fs, typed, false);
}

HostPath PlaceFile(FileSystem& fs, std::string_view typed) {
  return Locate(fs, typed, true);
}

}  // namespace storage
