// file_system.cc: files and directories on Windows, through the wide API on
// extended-length paths ("\\?\C:\..."), so that paths of any length and
// names such as CON.LOG or "A." are taken as they are. Names are UTF-8 in
// the program (utf16.h). A walk holds every directory it is in open, which
// keeps the directory from being moved or deleted under it, and reaches the
// entries below by their names; reparse points (symbolic links, junctions,
// mount points) are never entered and never read.
#include "platform/file_system.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/cp437.h"
#include "platform/win32/error_numbers.h"
#include "platform/win32/utf16.h"

const char kPathSeparator = '\\';

namespace {

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The attribute bits an entry keeps from Windows: read-only, hidden, system,
// directory and archive are the same bits as on DOS.
constexpr DWORD kDosAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;
// What makes an opened file something other than the plain file a walk may
// read.
constexpr DWORD kNotPlainAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
// ReadFile and WriteFile take a DWORD count.
constexpr std::size_t kMostBytesPerCall = std::size_t{1} << 30;

[[noreturn]] void Fail(DWORD error, Site site) {
  throw FatalError(DosErrorNumber(error), site);
}

[[noreturn]] void FailWithLastError(Site site) { Fail(GetLastError(), site); }

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Owns a handle of the kernel.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const {
    return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr;
  }
  // Closes the handle; false, with the reason in GetLastError, when that
  // fails.
  bool Close() {
    return CloseHandle(release()) != 0;
  }
  // Gives the handle up without closing it.
  HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

// The extended-length form of `path` (relative paths, drive-relative paths
// and the root of the current drive resolved), which Windows takes without
// cutting it at 260 characters, stripping trailing dots or blanks from its
// names or reading device names into it.
std::wstring ExtendedPath(const std::string& path) {
  const std::wstring wide = WidenToUtf16(path);
  if (StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\")) return wide;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFullPathNameW(wide.c_str(),
                                     static_cast<DWORD>(full.size()),
                                     full.data(), nullptr);
    if (n == 0) return wide;  // the open that follows reports what is wrong
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);
  }
  if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) return full;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

void WriteAll(HANDLE handle, const char* data, std::size_t n, Site site) {
  while (n != 0) {
    const DWORD chunk = static_cast<DWORD>(std::min(n, kMostBytesPerCall));
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr)) {
      FailWithLastError(site);
    }
    if (written == 0) throw FatalError(101, site);  // the disk took nothing
    data += written;
    n -= written;
  }
}

class Win32InputFile : public InputFile {
 public:
  explicit Win32InputFile(HANDLE handle) : handle_(handle) {}
  std::size_t Read(char* buffer, std::size_t n, Site site) override {
    DWORD got = 0;
    if (!ReadFile(handle_.get(), buffer,
                  static_cast<DWORD>(std::min(n, kMostBytesPerCall)), &got,
                  nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
      Fail(error, site);
    }
    return got;
  }
  void Close(Site site) override {
    if (!handle_.Close()) FailWithLastError(site);
  }

 private:
  Handle handle_;
};

class Win32OutputFile : public OutputFile {
 public:
  explicit Win32OutputFile(HANDLE handle) : handle_(handle) {}
  void Write(const char* data, std::size_t n, Site site) override {
    WriteAll(handle_.get(), data, n, site);
  }
  void Close(Site site) override {
    if (!handle_.Close()) FailWithLastError(site);
  }

 private:
  Handle handle_;
};

// A directory of the walk: its extended-length path, which ends with a
// backslash, and the handle that holds it in place.
class Win32Directory : public Directory {
 public:
  Win32Directory(std::wstring path, HANDLE handle, DWORD volume)
      : path_(std::move(path)), handle_(handle), volume_(volume) {}

  const std::wstring& path() const { return path_; }
  DWORD volume() const { return volume_; }

  // The path of the entry `name` of this directory.
  void ChildPath(std::string_view name, std::wstring& out) const {
    out.assign(path_);
    out.append(WidenToUtf16(name));
  }

 private:
  std::wstring path_;
  Handle handle_;
  DWORD volume_;
};

Win32Directory& Win32(Directory& dir) {
  return static_cast<Win32Directory&>(dir);
}

// Opens the directory at `path` for listing. Others may read and write in
// it, but not move or delete it while the walk is inside.
HANDLE OpenDirectoryHandle(const std::wstring& path, DWORD flags) {
  return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

class Win32FileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> OpenForReading(const std::string& path,
                                            Site site) override {
    const HANDLE handle =
        CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ, kShareAll,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) FailWithLastError(site);
    return std::make_unique<Win32InputFile>(handle);
  }

  std::unique_ptr<OutputFile> Create(const std::string& path,
                                     Site site) override {
    // Opening for writing refuses a read-only file (5); an existing file
    // of any other kind, hidden ones included, is emptied as DOS does.
    const HANDLE handle =
        CreateFileW(ExtendedPath(path).c_str(), GENERIC_WRITE, kShareAll,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) FailWithLastError(site);
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    auto file = std::make_unique<Win32OutputFile>(handle);
    if (!existed || GetFileType(handle) != FILE_TYPE_DISK) return file;
    // Where the system lets a privileged user write to a read-only file
    // anyway (Wine run as root), the attribute still decides.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) FailWithLastError(site);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
      throw FatalError(5, site);
    }
    if (!SetEndOfFile(handle)) FailWithLastError(site);
    return file;
  }

  std::unique_ptr<Directory> OpenWalkRoot(const std::string& path,
                                          Site site) override {
    std::wstring wide = ExtendedPath(path);
    if (wide.empty() || wide.back() != L'\\') wide.push_back(L'\\');
    // The start directory may itself be a link; only what lies below it
    // is never followed.
    Handle handle(OpenDirectoryHandle(wide, 0));
    if (!handle.valid()) {
      const DWORD error = GetLastError();
      // Held open by another program without sharing: refused, too.
      if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        throw FatalError(5, site);
      }
      const int number = DosErrorNumber(error);
      if (number == 4 || number == 5 || number >= 150) {
        throw FatalError(number, site);
      }
      throw FatalError(3, site);
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.get(), &info)) {
      FailWithLastError(site);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      throw FatalError(3, site);
    }
    return std::make_unique<Win32Directory>(std::move(wide), handle.release(),
                                            info.dwVolumeSerialNumber);
  }

  std::unique_ptr<Directory> OpenSubdirectory(Directory& parent,
                                              const ListedEntry& entry,
                                              Site site) override {
    // A reparse point is never entered, whatever opening it would give
    // (Wine opens what a symbolic link names even when asked not to).
    if (entry.identity & FILE_ATTRIBUTE_REPARSE_POINT) return nullptr;
    const Win32Directory& dir = Win32(parent);
    dir.ChildPath(entry.name, path_);
    const HANDLE handle =
        OpenDirectoryHandle(path_, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_TOO_MANY_OPEN_FILES) {
        throw FatalError(4, site);
      }
      return nullptr;
    }
    path_.push_back(L'\\');
    auto sub = std::make_unique<Win32Directory>(path_, handle, dir.volume());
    // What is open must still be a directory of the same drive, and no
    // reparse point: a junction or link swapped in since the listing is
    // never entered.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        info.dwVolumeSerialNumber != dir.volume()) {
      return nullptr;
    }
    return sub;
  }

  void List(Directory& dir, Listing& listing) override {
    listing.Clear();
    const std::wstring pattern = Win32(dir).path() + L"*";
    WIN32_FIND_DATAW found;
    HANDLE search =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE &&
        GetLastError() == ERROR_INVALID_PARAMETER) {
      // Systems before Windows 7 know neither the short form nor the
      // large fetch.
      search = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &found,
                                FindExSearchNameMatch, nullptr, 0);
    }
    if (search == INVALID_HANDLE_VALUE) return;  // the listing simply ends
    do {
      const std::wstring_view name(found.cFileName);
      if (name == L"." || name == L"..") continue;
      std::uint8_t attributes =
          static_cast<std::uint8_t>(found.dwFileAttributes & kDosAttributes);
      // A reparse point counts as a system entry: never read as a file.
      // One that is a directory is still passed to OpenSubdirectory, which
      // refuses it.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        attributes |= kAttrSystem;
      }
      NarrowFromUtf16(name, name_);
      // The identity is the entry's own attributes as listed, which the
      // opening of the entry checks again.
      listing.Add(name_, attributes, found.dwFileAttributes);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }

  HeadRead ReadHead(Directory& parent, const ListedEntry& entry, char* buffer,
                    std::size_t n, Site site) override {
    if (entry.identity & FILE_ATTRIBUTE_REPARSE_POINT) {
      return {HeadRead::Kind::kNotPlain, 0};
    }
    const Win32Directory& dir = Win32(parent);
    dir.ChildPath(entry.name, path_);
    const HANDLE handle = CreateFileW(
        path_.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) FailWithLastError(site);
    Win32InputFile file(handle);
    // The attributes of what was opened, not of what was listed: a file
    // made read-only or swapped for a link since the listing is left alone.
    // A file on another drive than its directory is what a link names:
    // Wine shows a symbolic link to a file as that file.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) FailWithLastError(site);
    if ((info.dwFileAttributes & kNotPlainAttributes) != 0 ||
        info.dwVolumeSerialNumber != dir.volume() ||
        GetFileType(handle) != FILE_TYPE_DISK) {
      file.Close(site);
      return {HeadRead::Kind::kNotPlain, 0};
    }
    const std::uint64_t file_size =
        (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    std::size_t size = 0;
    while (size < n) {
      const std::size_t got = file.Read(buffer + size, n - size, site);
      size += got;
      if (got == 0 || size >= file_size) break;
    }
    file.Close(site);
    return {HeadRead::Kind::kRead, size};
  }

  RenameResult RenameNoReplace(Directory& dir, const std::string& from,
                               const std::string& to, Site site) override {
    Win32Directory& d = Win32(dir);
    d.ChildPath(from, path_);
    d.ChildPath(to, other_path_);
    // Without MOVEFILE_REPLACE_EXISTING an existing entry of the new name
    // is never replaced; without MOVEFILE_COPY_ALLOWED nothing is copied.
    if (MoveFileExW(path_.c_str(), other_path_.c_str(), 0)) {
      return RenameResult::kDone;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return RenameResult::kTaken;
    }
    Fail(error, site);
  }

 private:
  // Scratch space reused from entry to entry.
  std::wstring path_;
  std::wstring other_path_;
  std::string name_;
};

// Standard output. Redirected, it takes the bytes as they are. On a console
// the bytes are UTF-8 text and are shown through the wide console API, so
// names show right whatever the console's code page; a byte that is no part
// of UTF-8 is shown as its code page 437 glyph, as a DOS console shows it.
class Win32StandardOutput : public StandardOutput {
 public:
  Win32StandardOutput() : handle_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    DWORD mode = 0;
    is_terminal_ = has_handle() && GetConsoleMode(handle_, &mode) != 0;
  }
  ~Win32StandardOutput() override {
    if (is_terminal_ && !carry_.empty()) {
      std::string rest;
      rest.swap(carry_);
      ShowOnConsole(rest, Finish::kAll);
    }
  }

  void Write(const char* data, std::size_t n, Site site) override {
    // A program started without standard output writes into nothing, as
    // into NUL.
    if (!has_handle()) return;
    if (!is_terminal_) {
      WriteAll(handle_, data, n, site);
      return;
    }
    std::string text;
    text.swap(carry_);
    text.append(data, n);
    if (!ShowOnConsole(text, Finish::kKeepIncomplete)) FailWithLastError(site);
  }

  bool IsTerminal() const override { return is_terminal_; }

 private:
  enum class Finish {
    kKeepIncomplete,  // a character cut at the end waits for the next write
    kAll,             // the last write: every byte is shown
  };

  bool has_handle() const {
    return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr;
  }

  bool ShowOnConsole(std::string_view text, Finish finish) {
    std::wstring wide;
    wide.reserve(text.size());
    while (!text.empty()) {
      DecodedCharacter c = DecodeUtf8(text);
      if (c.length == 0) {
        if (finish == Finish::kKeepIncomplete) {
          carry_.assign(text);
          break;
        }
        c = {-1, 1};
      }
      if (c.code_point < 0) {
        wide.push_back(static_cast<wchar_t>(
            Cp437Glyph(static_cast<std::uint8_t>(text.front()))));
      } else if (c.code_point < 0x10000) {
        wide.push_back(static_cast<wchar_t>(c.code_point));
      } else {
        const long v = c.code_point - 0x10000;
        wide.push_back(static_cast<wchar_t>(0xD800 | (v >> 10)));
        wide.push_back(static_cast<wchar_t>(0xDC00 | (v & 0x3FF)));
      }
      text.remove_prefix(c.length);
    }
    const wchar_t* at = wide.data();
    std::size_t left = wide.size();
    while (left != 0) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
      if (!WriteConsoleW(handle_, at, chunk, &written, nullptr)) return false;
      if (written == 0) return false;
      at += written;
      left -= written;
    }
    return true;
  }

  HANDLE handle_;
  bool is_terminal_ = false;
  std::string carry_;
};

}  // namespace

std::unique_ptr<FileSystem> MakeRealFileSystem() {
  return std::make_unique<Win32FileSystem>();
}

std::unique_ptr<StandardOutput> MakeStandardOutput() {
  return std::make_unique<Win32StandardOutput>();
}
