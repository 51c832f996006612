#pragma once
// The host line a launcher's line setting asks for (stdio, fd:N, connect:..., listen:...,
// serial:...).
#include <memory>
#include <string>

#include "platform/host/host_line.h"
#include "platform/host/line_spec.h"

namespace vpc {

// Returns nullptr for a port with no line (LineSpec::Kind::None, `error` empty) or when the line
// cannot be opened (`error` says why).
std::unique_ptr<HostLine> openHostLine(const LineSpec& wanted, std::string& error);

}  // namespace vpc
