// Registry calls over the settings store. Key handles are small objects that name a key path;
// the three predefined roots are fixed values that need no opening.
#include "SettingsStore.h"

#include <platform/registry.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace plat {
namespace {

// The address of such an object is the HKEY a caller gets. It holds a path and no reference into
// the store, so each operation looks the key up again by name.
struct OpenKey {
    std::wstring path; // as the caller spelled it, below its root
    REGSAM access;
};

// Owns the open keys. A handle is looked up by address in the set before it is dereferenced, so
// one that is not in the table is turned down without its memory being read. The mutex guards the
// set and the lifetime of the objects in it.
class KeyTable {
public:
    HKEY Add(std::wstring path, REGSAM access) {
        auto* key = new OpenKey{std::move(path), access};
        std::lock_guard<std::mutex> lock(mutex_);
        keys_.insert(key);
        return reinterpret_cast<HKEY>(key);
    }
    // The path and rights of a handle; false for an unknown handle.
    bool Find(HKEY handle, std::wstring& path, REGSAM& access) {
        // The roots are not in the set. Their names become the first component of every path built
        // below them, and they carry full rights.
        if (handle == HKEY_CLASSES_ROOT || handle == HKEY_CURRENT_USER ||
            handle == HKEY_LOCAL_MACHINE) {
            path = handle == HKEY_CLASSES_ROOT   ? L"HKEY_CLASSES_ROOT"
                   : handle == HKEY_CURRENT_USER ? L"HKEY_CURRENT_USER"
                                                 : L"HKEY_LOCAL_MACHINE";
            access = KEY_ALL_ACCESS;
            return true;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = keys_.find(reinterpret_cast<OpenKey*>(handle));
        if (it == keys_.end())
            return false;
        // Copied out under the lock, because another thread may close the handle and free the
        // object as soon as the lock is released.
        path = (*it)->path;
        access = (*it)->access;
        return true;
    }
    bool Remove(HKEY handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = keys_.find(reinterpret_cast<OpenKey*>(handle));
        if (it == keys_.end())
            return false;
        delete *it;
        keys_.erase(it);
        return true;
    }

private:
    std::mutex mutex_;
    std::set<OpenKey*> keys_;
};

// Being a function static, the table is built on first use and is ready even for calls made during
// static initialization.
KeyTable& Keys() {
    static KeyTable table;
    return table;
}

detail::SettingsStore& Store() {
    return detail::SettingsStore::Instance();
}

// `base` + `sub`, with empty components (doubled, leading or trailing backslashes) dropped.
std::wstring Join(const std::wstring& base, LPCWSTR sub) {
    // The terminator is handled like a separator so that the last component is added too. With the
    // base HKEY_CURRENT_USER, the sub path "\Software\\App\" gives
    // "HKEY_CURRENT_USER\Software\App". A null `sub` names the base key itself.
    std::wstring path = base;
    if (!sub)
        return path;
    std::wstring part;
    for (const wchar_t* p = sub;; ++p) {
        if (*p == L'\\' || *p == 0) {
            if (!part.empty())
                path += L"\\" + part;
            part.clear();
            if (*p == 0)
                break;
        } else {
            part += *p;
        }
    }
    return path;
}

bool KeyExists(const detail::SettingsData& data, const std::wstring& path) {
    // A root exists even with nothing stored below it, so opening one with an empty sub path
    // succeeds.
    if (path.find(L'\\') == std::wstring::npos)
        return true; // a root
    const std::wstring folded = detail::FoldName(path);
    auto it = data.lower_bound(folded);
    return it != data.end() &&
           (it->first == folded || it->first.compare(0, folded.size() + 1, folded + L"\\") == 0);
}

// Adds the key (and so every key above it). Returns true when it was new.
bool CreateKey(detail::SettingsData& data, const std::wstring& path) {
    // Has to be asked before operator[] below, which inserts the entry and would make every key
    // look old.
    const bool existed = KeyExists(data, path);
    detail::SettingsKey& key = data[detail::FoldName(path)];
    // Only a fresh entry takes the spelling passed in; an older one keeps the spelling it was
    // created with.
    if (key.path.empty())
        key.path = path;
    return !existed;
}

// Common path of the open and create calls. The key is looked up first and written only if it is
// missing and `create` is set, so opening an existing key causes no write. The handle is added
// last, which means that a failed save leaves no entry in the table and *result stays null.
LSTATUS OpenOrCreate(HKEY parent, LPCWSTR subKey, REGSAM access, bool create, PHKEY result,
                     LPDWORD disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::wstring base;
    REGSAM parentAccess;
    if (!Keys().Find(parent, base, parentAccess))
        return ERROR_INVALID_HANDLE;
    const std::wstring path = Join(base, subKey);
    bool exists = false;
    Store().Read([&](const detail::SettingsData& data) { exists = KeyExists(data, path); });
    if (!exists && !create)
        return ERROR_FILE_NOT_FOUND;
    if (!exists) {
        const LONG saved =
            Store().Write([&](detail::SettingsData& data, LONG&) { return CreateKey(data, path); });
        if (saved != ERROR_SUCCESS)
            return saved;
    }
    // Callers that do not care whether the key is new pass null.
    if (disposition)
        *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = Keys().Add(path, access);
    return ERROR_SUCCESS;
}

// The stored form of a value as the caller's bytes.
std::vector<BYTE> Bytes(const detail::SettingsValue& value) {
    std::vector<BYTE> out;
    if (value.type == REG_DWORD) {
        out.resize(sizeof(DWORD));
        std::memcpy(out.data(), &value.number, sizeof(DWORD));
    } else {
        // The terminator is part of the data and of the reported size: "abc" takes four wide
        // characters.
        out.resize((value.text.size() + 1) * sizeof(wchar_t));
        std::memcpy(out.data(), value.text.c_str(), out.size());
    }
    return out;
}

// Follows the Win32 size protocol. Null `data` only reports the size, and a buffer that is too
// small gets ERROR_MORE_DATA with the needed size and no partial copy. With both pointers null the
// call just confirms that the value exists.
LSTATUS CopyValue(const std::vector<BYTE>& bytes, LPBYTE data, LPDWORD size) {
    const DWORD needed = static_cast<DWORD>(bytes.size());
    if (data) {
        if (!size)
            return ERROR_INVALID_PARAMETER;
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, bytes.data(), needed);
    }
    if (size)
        *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS SetValue(const std::wstring& path, const detail::SettingsValue& value) {
    return Store().Write([&](detail::SettingsData& data, LONG& status) {
        // An open handle does not keep its key in the store, so its existence is checked again
        // within the write.
        if (!KeyExists(data, path)) {
            status = ERROR_KEY_DELETED;
            return false;
        }
        // A root, or a key known only through its subkeys, may have no entry of its own yet; this
        // makes one, with its path filled in, before the value goes in.
        CreateKey(data, path);
        detail::SettingsKey& key = data[detail::FoldName(path)];
        // Values are indexed by folded name, so names that fold alike share one slot and the later
        // write replaces type and data.
        const std::wstring folded = detail::FoldName(value.name);
        auto it = key.values.find(folded);
        detail::SettingsValue stored = value;
        if (it != key.values.end())
            stored.name = it->second.name; // a value keeps the spelling it was created with
        key.values[folded] = stored;
        return true;
    });
}

} // namespace

void SetSettingsRootForTesting(const std::string& folder) {
    Store().SetRoot(folder);
}

std::string SettingsFilePath() {
    return Store().FilePath();
}

void SetSettingsBeforeRenameHookForTesting(std::function<bool(const std::string&)> hook) {
    Store().SetBeforeRenameHook(std::move(hook));
}

} // namespace plat

// A null or empty subKey gives a second handle to the same key, with its own rights, which needs
// its own RegCloseKey.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
    return plat::OpenOrCreate(key, subKey, access, false, result, nullptr);
}

LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
    return plat::OpenOrCreate(key, subKey, KEY_ALL_ACCESS, true, result, nullptr);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access,
                        LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
    return plat::OpenOrCreate(key, subKey, access, true, result, disposition);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize) {
    std::wstring path;
    REGSAM access;
    if (!plat::Keys().Find(key, path, access))
        return ERROR_INVALID_HANDLE;
    // The rights are those requested when the handle was opened, so a key opened without
    // KEY_QUERY_VALUE cannot be read through that handle.
    if (!(access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    // A null name means the key's default value, which is stored under the empty name.
    const std::wstring folded = plat::detail::FoldName(valueName ? valueName : L"");
    bool found = false;
    plat::detail::SettingsValue value;
    // The value is copied inside the callback and converted afterwards. A key without an entry of
    // its own ends up the same as a missing value, with ERROR_FILE_NOT_FOUND.
    plat::Store().Read([&](const plat::detail::SettingsData& all) {
        auto k = all.find(plat::detail::FoldName(path));
        if (k == all.end())
            return;
        auto v = k->second.values.find(folded);
        if (v == k->second.values.end())
            return;
        found = true;
        value = v->second;
    });
    if (!found)
        return ERROR_FILE_NOT_FOUND;
    // Set before the data is copied, so the caller learns the type even when the answer is
    // ERROR_MORE_DATA.
    if (type)
        *type = value.type;
    return plat::CopyValue(plat::Bytes(value), data, dataSize);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                       DWORD dataSize) {
    std::wstring path;
    REGSAM access;
    if (!plat::Keys().Find(key, path, access))
        return ERROR_INVALID_HANDLE;
    if (!(access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    plat::detail::SettingsValue value;
    value.name = valueName ? valueName : L"";
    value.type = type;
    if (type == REG_DWORD) {
        // A number must be exactly one DWORD in size; nothing is padded or cut.
        if (!data || dataSize != sizeof(DWORD))
            return ERROR_INVALID_PARAMETER;
        std::memcpy(&value.number, data, sizeof(DWORD));
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
        if (!data && dataSize)
            return ERROR_INVALID_PARAMETER;
        // The division drops trailing bytes that do not fill a whole character. Copying with
        // memcpy also means that `data` need not be aligned for wchar_t.
        std::wstring text(dataSize / sizeof(wchar_t), L'\0');
        if (!text.empty())
            std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));
        value.text = text.substr(0, text.find(L'\0')); // stored terminated, whatever was passed
    } else {
        // Bytes can give back only a DWORD or a text, so other types are refused here and not
        // stored.
        return ERROR_NOT_SUPPORTED;
    }
    return plat::SetValue(path, value);
}

// Sets the default value of a subkey, creating the subkey if needed. The length comes from the
// terminated text and the caller's size is ignored. The temporary handle is closed whether or not
// the write succeeded.
LSTATUS RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD) {
    if (type != REG_SZ || !data)
        return ERROR_INVALID_PARAMETER;
    HKEY sub = nullptr;
    LSTATUS status = RegCreateKeyW(key, subKey, &sub);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueExW(sub, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                            static_cast<DWORD>((std::wcslen(data) + 1) * sizeof(wchar_t)));
    RegCloseKey(sub);
    return status;
}

// Reads the default value of a subkey as text. Sizes are in bytes and include the terminator.
LSTATUS RegQueryValueW(HKEY key, LPCWSTR subKey, LPWSTR data, PLONG dataSize) {
    HKEY sub = nullptr;
    LSTATUS status = RegOpenKeyExW(key, subKey, 0, KEY_QUERY_VALUE, &sub);
    if (status != ERROR_SUCCESS)
        return status;
    DWORD type = REG_SZ;
    DWORD size = dataSize ? static_cast<DWORD>(*dataSize) : 0;
    status = RegQueryValueExW(sub, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(data),
                              dataSize ? &size : nullptr);
    RegCloseKey(sub);
    if (status == ERROR_FILE_NOT_FOUND) { // no default value: an empty text
        // The empty text goes through CopyValue like a stored one, so size queries and short
        // buffers get the usual answers; the size needed is one wide character.
        static const wchar_t empty[1] = {0};
        size = dataSize ? static_cast<DWORD>(*dataSize) : 0;
        status = plat::CopyValue(std::vector<BYTE>(reinterpret_cast<const BYTE*>(empty),
                                                   reinterpret_cast<const BYTE*>(empty + 1)),
                                 reinterpret_cast<LPBYTE>(data), dataSize ? &size : nullptr);
    } else if (status == ERROR_SUCCESS && type == REG_DWORD) {
        // Only text can be returned here, so a numeric default value is an error and *dataSize
        // keeps the caller's number.
        return ERROR_INVALID_DATA;
    }
    // Also written after ERROR_MORE_DATA, so that the caller can allocate that size and try again.
    if (dataSize)
        *dataSize = static_cast<LONG>(size);
    return status;
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    std::wstring path;
    REGSAM access;
    if (!plat::Keys().Find(key, path, access))
        return ERROR_INVALID_HANDLE;
    if (!(access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    const std::wstring folded = plat::detail::FoldName(valueName ? valueName : L"");
    return plat::Store().Write([&](plat::detail::SettingsData& data, LONG& status) {
        auto k = data.find(plat::detail::FoldName(path));
        // erase returns the number of values removed, so 0 means there was none of that name. The
        // key's entry stays even when its last value goes.
        if (k == data.end() || !k->second.values.erase(folded)) {
            status = ERROR_FILE_NOT_FOUND;
            return false;
        }
        return true;
    });
}

LSTATUS RegCloseKey(HKEY key) {
    // The roots were never added to the table, so closing one does nothing and it remains usable.
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    return plat::Keys().Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
