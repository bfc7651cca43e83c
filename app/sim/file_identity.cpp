#include "app/sim/file_identity.h"

#include <array>
#include <utility>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cctype>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#endif

namespace corvelin::sim {

#ifdef _WIN32

namespace {

std::optional<FileIdentity> Identify(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !GetFileInformationByHandle(handle, &info)) {
    return std::nullopt;
  }
  FileIdentity id;
  id.exists = true;
  id.device = info.dwVolumeSerialNumber;
  id.inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return id;
}

}  // namespace

std::optional<FileIdentity> IdentifyOutput(const std::string& name) {
  // A console has no file information: nothing to compare it with.
  if (name == "-") return Identify(GetStdHandle(STD_OUTPUT_HANDLE));
  // The ANSI call, as the C library's fopen() interprets the name.
  HANDLE handle =
      CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    std::optional<FileIdentity> id = Identify(handle);
    CloseHandle(handle);
    return id;
  }
  if (GetLastError() != ERROR_FILE_NOT_FOUND) return std::nullopt;
  std::array<char, 32768> full;
  const DWORD length = GetFullPathNameA(name.c_str(), full.size(), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return std::nullopt;
  FileIdentity id;
  id.path.assign(full.data(), length);
  // The file systems of Windows ignore case in names.
  for (char& c : id.path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return id;
}

#else

namespace {

namespace fs = std::filesystem;

FileIdentity Identify(const struct stat& st) {
  FileIdentity id;
  id.exists = true;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  return id;
}

// As many links as the system follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

}  // namespace

std::optional<FileIdentity> IdentifyOutput(const std::string& name) {
  struct stat st {};
  if (name == "-") {
    if (fstat(STDOUT_FILENO, &st) != 0) return std::nullopt;
    return Identify(st);
  }
  if (stat(name.c_str(), &st) == 0) return Identify(st);
  if (errno != ENOENT) return std::nullopt;

  // Opening creates the file where the name leads: past a dangling symbolic
  // link that is its target, inside the folder that holds it.
  std::error_code ec;
  fs::path path = name;
  for (int links = 0;; ++links) {
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return std::nullopt;
    if (!fs::is_symlink(status)) break;
    if (links == kMaxLinks) return std::nullopt;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return std::nullopt;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  const fs::path file = path.filename();
  if (file.empty() || file == "." || file == "..") return std::nullopt;
  // The folder must exist for the file to be created at all; its own links
  // and "." and ".." are resolved with it.
  const fs::path folder = fs::canonical(path.has_parent_path() ? path.parent_path() : ".", ec);
  if (ec) return std::nullopt;
  FileIdentity id;
  id.path = (folder / file).string();
  return id;
}

#endif

bool OutputsDistinct(const Options& options, std::string* error) {
  struct Output {
    const char* option;
    const std::string& name;
    std::optional<FileIdentity> id;
  };
  const std::array<std::pair<const char*, const std::string*>, 3> named = {
      {{"--trace", &options.trace}, {"--png", &options.png}, {"--gif", &options.gif}}};
  std::vector<Output> outputs;
  for (const auto& [option, name] : named) {
    if (!name->empty()) outputs.push_back({option, *name, IdentifyOutput(*name)});
  }
  const auto describe = [](const Output& o) {
    return std::string(o.option) + " '" + o.name + "'" +
           (o.name == "-" ? std::string(" (standard output)") : std::string());
  };
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      if (outputs[i].id && outputs[j].id && *outputs[i].id == *outputs[j].id) {
        *error = describe(outputs[i]) + " and " + describe(outputs[j]) +
                 " are the same file; each output needs one of its own";
        return false;
      }
    }
  }
  return true;
}

}  // namespace corvelin::sim
