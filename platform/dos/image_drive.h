#pragma once
// A read-only DOS drive served from a disc image (see DiscImage). Locations are paths inside the
// image in canonical DOS names ("/", "/DIR/FILE.TXT"); no entry has a host path, so every file is
// opened through openFile(), whose handles read the image's shared descriptor within the file's
// extent and nothing else.
#include <memory>

#include "platform/dos/disc_image.h"
#include "platform/dos/drive.h"

namespace vpc {

class ImageDrive : public Drive {
 public:
  explicit ImageDrive(std::shared_ptr<const DiscImage> image) : image_(std::move(image)) {}

  bool readOnly() const override { return true; }
  const std::string& root() const override { return root_; }
  Lookup find(const std::string& dir, const std::string& canon, std::string& location,
              bool& isDirectory) const override;
  std::string newEntry(const std::string&, const std::string&) const override { return {}; }
  std::string hostPath(const std::string&) const override { return {}; }
  DosError list(const std::string& dir, const SearchTemplate& pattern, uint8_t searchAttributes,
                std::vector<FoundEntry>& out) const override;
  DosError attributes(const std::string& location, uint16_t& out) const override;
  DosError openFile(const std::string& location, const std::string& dosPath,
                    std::unique_ptr<OpenFile>& out) const override;

 private:
  // The entry at a location; kReadFault when a directory on its way cannot be read.
  DosError entryAt(const std::string& location, DiscEntry& out) const;

  std::shared_ptr<const DiscImage> image_;
  std::string root_ = "/";
};

}  // namespace vpc
