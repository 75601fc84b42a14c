// Internal: the settings store's file, loaded on demand and saved atomically.
#pragma once

#include "SettingsData.h"

#include <functional>
#include <mutex>
#include <string>

namespace plat::detail {

class SettingsStore {
public:
    static SettingsStore& Instance();

    // Runs `read` on the current contents (reloaded when the file changed).
    void Read(const std::function<void(const SettingsData&)>& read);
    // Runs `change` on the current contents under the store's lock file; when it returns true the
    // contents are saved. Returns ERROR_SUCCESS, the error of the save (the change is then dropped)
    // or whatever `change` reported through `status`.
    LONG Write(const std::function<bool(SettingsData&, LONG& status)>& change);

    void SetRoot(const std::string& folder);
    std::string FilePath();
    void SetBeforeRenameHook(std::function<bool(const std::string&)> hook);

private:
    struct Stamp {
        bool exists = false;
        long long mtimeNs = 0;
        long long size = 0;
        unsigned long long inode = 0;
        bool operator==(const Stamp&) const = default;
    };

    std::string Folder();
    Stamp CurrentStamp();
    void ReloadIfChanged();
    LONG Save(const SettingsData& data);

    std::recursive_mutex mutex_;
    std::string root_;
    std::string loadedFrom_;
    Stamp stamp_;
    bool loaded_ = false;
    SettingsData data_;
    std::function<bool(const std::string&)> beforeRename_;
};

} // namespace plat::detail
