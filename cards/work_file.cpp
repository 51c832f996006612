/*
 * Builds work file names and asks DOS whether a name is taken, keeping a plain no apart from a
 * failed search.
 */
#include "cards/work_file.h"

namespace mv {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr uint16_t kEveryEntry = kDosAttrHidden | kDosAttrSystem | kDosAttrDirectory;

}  // namespace

std::string WorkFileName(uint32_t n) {
  std::string name(kWorkFilePrefix);
  do {
    // The low digit goes first: 0x1F adds F, then 1, giving "~LW~F1".
    name += kHexDigits[n & 0xF];
    n >>= 4;
  } while (n != 0);
  return name;
}

std::string_view DirectoryOf(std::string_view path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut + 1);
}

bool DosNameExists(DosIo& dos, std::string_view path, uint16_t& error) {
  error = kDosDone;
  DosBlock dta(dos, kDtaLength);
  if (!dta.ok()) {
    error = dta.error();
    return false;
  }
  vpc::FarPtr saved = dos.Dta();
  dos.SetDta(dta.at());
  uint16_t e = dos.FindFirst(path, kEveryEntry);
  dos.SetDta(saved);
  if (e == kDosDone) return true;
  // These three codes mean the name is absent; others go out through error, so false alone does
  // not prove absence.
  if (e != kDosFileNotFound && e != kDosNoMoreFiles && e != kDosPathNotFound) error = e;
  return false;
}

}  // namespace mv
