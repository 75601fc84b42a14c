#include <platform/test_point.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace plat {
namespace {

std::atomic<bool> g_installed{false};
std::mutex g_lock;
std::shared_ptr<const TestPointHandler> g_handler;

} // namespace

void SetTestPointHandler(TestPointHandler handler) {
    std::shared_ptr<const TestPointHandler> installed =
        handler ? std::make_shared<const TestPointHandler>(std::move(handler)) : nullptr;
    std::lock_guard lock(g_lock);
    g_handler.swap(installed);
    g_installed = g_handler != nullptr;
}

void ReachTestPoint(std::string_view point) {
    if (!g_installed.load(std::memory_order_acquire))
        return;
    std::shared_ptr<const TestPointHandler> handler;
    {
        std::lock_guard lock(g_lock);
        handler = g_handler;
    }
    // Called without the lock: a handler may wait for another thread that reaches a point.
    if (handler)
        (*handler)(point);
}

} // namespace plat
