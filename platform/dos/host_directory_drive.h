#pragma once
// A DOS drive on a host directory. Names are matched case-blind, the usual spellings first, and
// nothing resolves outside the directory: symbolic links that lead out of it are refused.
#include "platform/dos/drive.h"

namespace vpc {

class HostDirectoryDrive : public Drive {
 public:
  // A directory that does not exist leaves the drive empty (its root resolves nothing).
  HostDirectoryDrive(const std::string& hostDir, bool readOnly);

  bool readOnly() const override { return readOnly_; }
  const std::string& root() const override { return root_; }
  Lookup find(const std::string& dir, const std::string& canon, std::string& location,
              bool& isDirectory) const override;
  std::string newEntry(const std::string& dir, const std::string& canon) const override;
  std::string hostPath(const std::string& location) const override { return location; }
  DosError list(const std::string& dir, const SearchTemplate& pattern, uint8_t searchAttributes,
                std::vector<FoundEntry>& out) const override;
  DosError attributes(const std::string& location, uint16_t& out) const override;
  bool openUsual(const std::string& dir, const std::string& canon, std::unique_ptr<OpenFile>& out) const override;
  // Host files are opened through their host path.
  DosError openFile(const std::string&, const std::string&, std::unique_ptr<OpenFile>&) const override {
    return DosError::kAccessDenied;
  }

 private:
  std::string root_;  // canonical host directory
  bool readOnly_;
};

// The canonical form of a host path (every link resolved); empty when it does not exist.
std::string canonicalHost(const std::string& path);

}  // namespace vpc
