// An allocator that wipes what it gives back, for buffers that may hold a password (a login or
// password-change request on its way to the socket).
#pragma once

#include <cstddef>
#include <memory>
#include <string.h>

template <typename T> struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <typename U> WipingAllocator(const WipingAllocator<U>&) {}

    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, size_t n) {
        explicit_bzero(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <typename U> bool operator==(const WipingAllocator<U>&) const { return true; }
};
