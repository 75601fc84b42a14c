/*
 * Recycles large picture buffers: one given back waits in a process-wide list, and a later request
 * for exactly the same byte count takes it out instead of allocating. Smaller ones go straight to
 * and from the heap. Both calls must be given the same size, since it is not stored with the
 * memory.
 */
#include <platform/media/picture_memory.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace plat {

namespace {

constexpr size_t kAlignment = 64;

struct Kept {
    uint8_t* memory;
    size_t bytes;
};

// Given-back buffers, oldest first. Never destroyed: pictures may be given back while the
// process ends.
struct Store {
    std::mutex lock;
    std::vector<Kept> kept;
    size_t bytes = 0;
};

Store& TheStore() {
    static Store* store = new Store;
    return *store;
}

uint8_t* Allocate(size_t bytes) {
    // aligned_alloc wants a multiple of the alignment: 100 bytes become 128, and 0 becomes 64.
    const size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    return static_cast<uint8_t*>(std::aligned_alloc(kAlignment, rounded ? rounded : kAlignment));
}

} // namespace

// The contents are not cleared: a reused buffer still holds its old bytes. Null when the heap has
// none.
uint8_t* TakePictureMemory(size_t bytes) {
    if (bytes >= kPictureMemoryMinimum) {
        Store& store = TheStore();
        std::lock_guard<std::mutex> lock(store.lock);
        // The newest buffer of that size: the one most likely still in the caches.
        for (size_t i = store.kept.size(); i-- > 0;) {
            if (store.kept[i].bytes != bytes)
                continue;
            uint8_t* memory = store.kept[i].memory;
            store.kept.erase(store.kept.begin() + ptrdiff_t(i));
            store.bytes -= bytes;
            return memory;
        }
    }
    return Allocate(bytes);
}

void GivePictureMemory(uint8_t* memory, size_t bytes) {
    if (!memory)
        return;
    if (bytes < kPictureMemoryMinimum) {
        std::free(memory);
        return;
    }
    // Freed only after the lock is released, so other threads don't wait on the heap.
    std::vector<uint8_t*> freed;
    {
        Store& store = TheStore();
        std::lock_guard<std::mutex> lock(store.lock);
        store.kept.push_back({memory, bytes});
        store.bytes += bytes;
        size_t drop = 0;
        // The oldest go first; a buffer larger than the whole limit empties the list, itself
        // included.
        while (store.bytes > kPictureMemoryKept && drop < store.kept.size()) {
            store.bytes -= store.kept[drop].bytes;
            freed.push_back(store.kept[drop].memory);
            ++drop;
        }
        store.kept.erase(store.kept.begin(), store.kept.begin() + ptrdiff_t(drop));
    }
    for (uint8_t* m : freed)
        std::free(m);
}

size_t PictureMemoryKept() {
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.lock);
    return store.bytes;
}

} // namespace plat
