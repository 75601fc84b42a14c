// Memory for decoded pictures and the pictures a window's video target keeps. A picture buffer
// is large (0.6 to 1.2 MB at 704x576) and a player makes many of them each time it opens a file:
// every channel's decoder fills its reference pictures, every pane keeps two pictures. Taken
// fresh from the system, each page of them is faulted in and zeroed before it is first written.
// Buffers given back here are kept (up to kPictureMemoryKept bytes in all) and handed out again
// for the next picture of the same size, without being cleared: whoever takes one writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace plat {

// Requests below this size go straight to the heap.
constexpr size_t kPictureMemoryMinimum = 64 * 1024;
// Bytes of given-back buffers kept for reuse, at most; older ones are freed beyond it.
constexpr size_t kPictureMemoryKept = 128u * 1024 * 1024;

// `bytes` of uninitialised memory, aligned to 64 bytes; nullptr when the system has none.
uint8_t* TakePictureMemory(size_t bytes);
// Gives back what TakePictureMemory(bytes) returned (nullptr does nothing).
void GivePictureMemory(uint8_t* memory, size_t bytes);
// Bytes of given-back buffers held for reuse now.
size_t PictureMemoryKept();

// An allocator over the picture memory whose elements are left uninitialised when a container
// grows (resize writes nothing), for byte buffers that are written whole before being read.
template <typename T> struct PictureAllocator {
    using value_type = T;
    PictureAllocator() = default;
    template <typename U> PictureAllocator(const PictureAllocator<U>&) {}
    T* allocate(size_t n) {
        if (T* p = reinterpret_cast<T*>(TakePictureMemory(n * sizeof(T))))
            return p;
        throw std::bad_alloc();
    }
    void deallocate(T* p, size_t n) {
        GivePictureMemory(reinterpret_cast<uint8_t*>(p), n * sizeof(T));
    }
    template <typename U> void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }
    template <typename U> bool operator==(const PictureAllocator<U>&) const { return true; }
};

} // namespace plat
