#pragma once
// The DOS part of the launcher's configuration: drives and the host programs behind DOS names.
#include "platform/config/vpc_config.h"
#include "platform/dos/dos_config.h"

namespace vpc {

DosConfig dosConfigFrom(const VpcConfig& config);

}  // namespace vpc
