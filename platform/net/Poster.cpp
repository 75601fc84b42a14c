/*
 * Keeps the function that posts socket messages in an atomic, readable from another thread;
 * storing null brings back PostMessageW.
 */
#include "SocketTable.h"

#include <platform/user.h>

#include <atomic>

namespace plat {
namespace {

std::atomic<SocketMessagePoster> g_poster{nullptr};

} // namespace

void SetSocketMessagePoster(SocketMessagePoster poster) {
    g_poster.store(poster);
}

namespace net {

SocketMessagePoster CurrentPoster() {
    SocketMessagePoster p = g_poster.load();
    return p ? p : &PostMessageW;
}

} // namespace net
} // namespace plat
