/*
 * Turns a server string into local socket paths and probes them with stat. One entry that is not a
 * local path empties the whole list, and the probe answers true for an empty list, so that doubt
 * leads to a connection attempt.
 */
#include "ServerSockets.h"

#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

namespace plat::media {

std::vector<std::string> ServerSockets(const std::string& named) {
    const char* env = std::getenv("PULSE_SERVER");
    const std::string server = !named.empty() ? named : env ? env : "";
    std::vector<std::string> paths;
    if (server.empty()) {
        if (const char* runtime = std::getenv("PULSE_RUNTIME_PATH"); runtime && *runtime)
            paths.push_back(std::string(runtime) + "/native");
        else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
            paths.push_back(std::string(xdg) + "/pulse/native");
        else
            return {};
        paths.push_back("/var/run/pulse/native");
        return paths;
    }
    std::istringstream entries(server);
    for (std::string entry; entries >> entry;) {
        if (entry.front() == '{') { // "{machine id}address": an address for that machine only
            const size_t close = entry.find('}');
            if (close == std::string::npos)
                return {};
            // With the entry "{ab}unix:/tmp/s" this leaves "unix:/tmp/s", and the next step
            // "/tmp/s".
            entry.erase(0, close + 1);
        }
        if (entry.rfind("unix:", 0) == 0)
            entry.erase(0, 5);
        if (entry.empty() || entry.front() != '/')
            return {}; // a host
        paths.push_back(entry);
    }
    return paths;
}

bool MaySocketBeThere(const std::vector<std::string>& sockets) {
    if (sockets.empty())
        return true;
    for (const std::string& path : sockets) {
        struct stat st {};
        // This shows only that the path exists, not that a server listens on it.
        if (stat(path.c_str(), &st) == 0)
            return true;
    }
    return false;
}

} // namespace plat::media
