// The framework's process-wide managers: one instance of a class, registered by its constructor.
//
//     class CDxStringManager : public CDxSingletonMap<CDxStringManager, CStringW, UINT> { ... };
//     new CDxStringManager;                                  // CDxSystem does this
//     CDxSingleton<CDxStringManager>::GetInstance()->...;
//
// CDxSingleton only records the pointer: the system object (CDxSystem) creates and deletes the
// managers in a fixed order. Constructing a second instance replaces the pointer. UI thread only.
#pragma once

#include <platform/cstring.h>
#include <platform/types.h>

#include <cassert>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

namespace ZeDiruvu {

template <typename T> class CDxSingleton {
public:
    CDxSingleton() { s_instance = static_cast<T*>(this); }
    virtual ~CDxSingleton() {
        if (s_instance == static_cast<T*>(this))
            s_instance = nullptr;
    }
    CDxSingleton(const CDxSingleton&) = delete;
    CDxSingleton& operator=(const CDxSingleton&) = delete;

    // The instance, or NULL before it is constructed and after it is destroyed.
    static T* GetInstance() { return s_instance; }

private:
    static inline T* s_instance = nullptr;
};

// Hash of a map key; CStringA and CStringW hash their text.
template <typename K> struct CDxHash : std::hash<K> {};
template <typename Char> struct CDxHash<plat::CStringT<Char>> {
    size_t operator()(const plat::CStringT<Char>& key) const {
        return std::hash<std::basic_string<Char>>()(key.Str());
    }
};

// A singleton holding a map from K to V. The first value added for a key wins; the release
// callback (may be NULL) is called for every value removed and, at destruction, for every value
// still held.
template <typename T, typename V, typename K, typename Hash = CDxHash<K>,
          typename Equal = std::equal_to<K>>
class CDxSingletonMap : public CDxSingleton<T> {
public:
    using ReleaseCallback = void (*)(V* value);
    using Map = std::unordered_map<K, V, Hash, Equal>;

    explicit CDxSingletonMap(ReleaseCallback release = nullptr) : m_release(release) {
        m_map.reserve(17);
    }
    ~CDxSingletonMap() override {
        if (m_release)
            for (auto& [key, value] : m_map)
                m_release(&value);
    }

    bool Has(const K& key) const { return m_map.find(key) != m_map.end(); }

    // False (and nothing stored) when the key is present already.
    bool Add(const K& key, const V& value) { return m_map.emplace(key, value).second; }

    // Calls the release callback on the value and removes it; false when absent.
    bool Remove(const K& key) {
        auto it = m_map.find(key);
        if (it == m_map.end())
            return false;
        if (m_release)
            m_release(&it->second);
        m_map.erase(it);
        return true;
    }

    // The value of the key; a default value is inserted when the key is absent.
    V& Get(const K& key) { return m_map[key]; }

    // The value of the key, or NULL (never inserts).
    V* Find(const K& key) {
        auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : &it->second;
    }

    size_t GetCount() const { return m_map.size(); }

protected:
    Map& GetMap() { return m_map; }
    const Map& GetMap() const { return m_map; }

private:
    ReleaseCallback m_release;
    Map m_map;
};

} // namespace ZeDiruvu
