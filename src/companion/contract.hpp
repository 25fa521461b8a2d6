#pragma once

// What the plugin and the VAREK Companion agree on, in one place: where the
// companion listens, what it serves, how long the plugin waits, how much it
// reads, and where the companion is installed.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "varek/version.hpp"

namespace varek::companion {

inline constexpr std::string_view host = "127.0.0.1";
inline constexpr std::uint16_t port = 17891;

inline constexpr std::string_view statePath = "/v1/state";
inline constexpr std::string_view actionsPath = "/v1/actions";
inline constexpr std::string_view heartbeatPath = "/v1/streamdeck/heartbeat";

inline constexpr std::chrono::milliseconds stateDeadline{1400};
inline constexpr std::chrono::milliseconds postDeadline{5000};
// The client's own limit on any one request, from its start to the end of
// the answer's body.
inline constexpr std::chrono::milliseconds overallTimeout{5000};

// At most this many bytes of an answer's body are read; it reads as ending
// there.
inline constexpr std::size_t answerReadLimit = 2'097'152;

// Sent in every heartbeat; the same text that --version prints.
inline constexpr std::string_view pluginVersion = varek::version;

// The installation: %LOCALAPPDATA%\VAREK Companion\VAREKCompanion.exe,
// started in the background.
inline constexpr std::string_view installRootVariable = "LOCALAPPDATA";
inline constexpr std::string_view installFolder = "VAREK Companion";
inline constexpr std::string_view executableName = "VAREKCompanion.exe";
inline constexpr std::string_view backgroundArgument = "--background";
inline constexpr std::chrono::seconds launchInterval{30};

}  // namespace varek::companion
