// Telling, before anything is opened, whether two output names lead to one
// file: both outputs would be written into it and neither would survive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/sim/options.h"

namespace corvelin::sim {

// A file as the system knows it. One that exists is its device and inode, so
// that symbolic and hard links and every spelling of its name meet; one still
// to be created is the absolute path it will get, with every link on the way
// resolved.
struct FileIdentity {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  std::string path;
  bool operator==(const FileIdentity&) const = default;
};

// "-" is standard output. Nullopt when there is nothing to compare: standard
// output is closed, or the name cannot be looked up, in which case opening it
// will say why.
std::optional<FileIdentity> IdentifyOutput(const std::string& name);

// False with `error` naming both options when two of --trace, --png and --gif
// lead to the same file.
bool OutputsDistinct(const Options& options, std::string* error);

}  // namespace corvelin::sim
