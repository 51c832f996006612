#pragma once
// A caller whose network vanished sends nothing more, not even a reset: without probes the
// connection would look alive for hours and the node would stay taken. TCP caller lines
// therefore probe an idle connection and give up on data the peer does not acknowledge, so the
// line drops carrier within two minutes.

namespace vpc {

// Idle time before the first probe, probe interval and count, and the longest wait for an
// acknowledgement: 30 s + 6 x 10 s, and 90 s.
constexpr int kKeepAliveIdleSeconds = 30;
constexpr int kKeepAliveIntervalSeconds = 10;
constexpr int kKeepAliveProbes = 6;
constexpr int kUnacknowledgedMillis = 90'000;

// Sets them on a TCP socket (IPv4 or IPv6); anything else is left alone. True when set.
bool keepCallerAlive(int fd);

}  // namespace vpc
