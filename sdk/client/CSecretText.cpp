/*
 * Keeps the text in whole anonymous pages, or in a heap block when mapping fails; m_mapped tells
 * the destructor which release to use. Assign wipes the full capacity before it copies, so no tail
 * of a longer old text stays.
 */
#include "sdk/client/CSecretText.h"

#include <cstring>
#include <new>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

CSecretText::CSecretText(size_t capacity) : m_capacity(capacity ? capacity : 1) {
    const long page = sysconf(_SC_PAGESIZE);
    const size_t pageSize = page > 0 ? size_t(page) : 4096;
    // Rounds up to whole pages: with 4096-byte pages, 100 gives 4096 and 5000 gives 8192.
    const size_t length = (m_capacity + pageSize - 1) / pageSize * pageSize;
    void* mapped =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) {
        madvise(mapped, length, MADV_DONTDUMP);
        m_data = static_cast<char*>(mapped);
        m_mapped = length;
    } else {
        m_data = new char[m_capacity](); // still wiped; only left in a dump
    }
    m_data[0] = '\0';
}

CSecretText::~CSecretText() {
    Wipe();
    if (m_mapped)
        munmap(m_data, m_mapped);
    else
        delete[] m_data;
}

bool CSecretText::Fits(const char* text) const {
    return text && std::strlen(text) < m_capacity;
}

void CSecretText::Assign(const char* text) {
    Wipe();
    if (!text)
        return;
    // Stops at m_capacity - 1, which leaves room for the terminator.
    const size_t length = strnlen(text, m_capacity - 1);
    std::memcpy(m_data, text, length);
    m_data[length] = '\0';
}

void CSecretText::Wipe() {
    explicit_bzero(m_data, m_capacity);
}
