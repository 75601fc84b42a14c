#include "Surface.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>

namespace plat::gdi {
namespace {

// From this size on, pixels are pages of their own, which the system gives zeroed as they are
// first touched: a new bitmap or window back buffer costs nothing until it is drawn, and pages
// that are drawn at once are never zeroed by us first.
constexpr size_t kMapFromBytes = 256 * 1024;

std::unique_ptr<uint32_t[], FreeDeleter> Allocate(int width, int height) {
    const size_t count = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    const size_t bytes = std::max<size_t>(count * 4, 64);
    if (bytes >= kMapFromBytes) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return std::unique_ptr<uint32_t[], FreeDeleter>(nullptr, FreeDeleter{});
        return std::unique_ptr<uint32_t[], FreeDeleter>(static_cast<uint32_t*>(p),
                                                        FreeDeleter{bytes});
    }
    // 64-byte rows starts suit vector loads.
    void* p = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
    if (p)
        std::memset(p, 0, bytes);
    return std::unique_ptr<uint32_t[], FreeDeleter>(static_cast<uint32_t*>(p));
}

} // namespace

void FreeDeleter::operator()(uint32_t* p) const {
    if (!p)
        return;
    if (mapped)
        munmap(p, mapped);
    else
        std::free(p);
}

Surface::Surface(int width, int height, bool bottomUp, bool mono)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_bottomUp(bottomUp),
      m_mono(mono), m_bits(Allocate(width, height)) {
    if (!m_bits)
        m_width = m_height = 0;
}

bool Surface::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == m_width && height == m_height)
        return true;
    auto bits = Allocate(width, height);
    if (!bits)
        return false;
    const int w = std::min(width, m_width);
    const int h = std::min(height, m_height);
    for (int y = 0; y < h; ++y) {
        uint32_t* to = bits.get() + size_t(m_bottomUp ? height - 1 - y : y) * size_t(width);
        std::memcpy(to, Row(y), size_t(w) * 4);
    }
    m_bits = std::move(bits);
    m_width = width;
    m_height = height;
    return true;
}

} // namespace plat::gdi
