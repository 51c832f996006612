/*
 * Carries drives, host programs and memory size into the DOS configuration; a repeated drive
 * letter or program name keeps its last entry.
 */
#include "platform/config/dos_settings.h"

#include "platform/dos/dos_names.h"

namespace vpc {

DosConfig dosConfigFrom(const VpcConfig& config) {
  DosConfig d;
  for (const DriveSpec& s : config.drives) d.drives[dosUpper(s.letter)] = DosDrive{s.hostDir, s.readOnly};
  for (const ProgramSpec& p : config.programs) d.programs[p.dosName] = p.argv;
  d.memoryKB = config.memoryKB;
  return d;
}

}  // namespace vpc
