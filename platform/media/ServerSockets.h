// Where a sound server's client library would connect, when that can be told without it: the
// local sockets of the server named (the sink's option or $PULSE_SERVER, entries "unix:PATH" or
// "/PATH"), or, when none is named, the user's ($PULSE_RUNTIME_PATH/native or
// $XDG_RUNTIME_DIR/pulse/native) and the system's (/var/run/pulse/native). Lets the sink look for
// a socket (a stat) instead of trying a whole connection while no server is there.
#pragma once

#include <string>
#include <vector>

namespace plat::media {

// The socket paths, or nothing when they cannot be told (a host is named, or no runtime folder
// is known): then only a connection finds out.
std::vector<std::string> ServerSockets(const std::string& named);

// Some path of `sockets` exists, or `sockets` is empty (nothing can be told).
bool MaySocketBeThere(const std::vector<std::string>& sockets);

} // namespace plat::media
