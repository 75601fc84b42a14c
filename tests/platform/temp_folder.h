// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <platform/files.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

// Owns one folder for its lifetime. Copying is disabled because the first copy destroyed would
// delete the folder under the other.
class TempFolder {
public:
    TempFolder() {
        std::string templ = (std::filesystem::temp_directory_path() / "qel-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // creates the folder under that unique name.
        if (::mkdtemp(templ.data()))
            path_ = templ;
    }
    ~TempFolder() {
        // The error_code form reports failure without throwing, as a destructor must.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    std::wstring wide(const std::string& name = "") const {
        const std::string p = name.empty() ? path_ : path_ + "/" + name;
        return plat::WidePathFromUtf8(p);
    }

    void WriteFile(const std::string& name, const std::string& contents) const {
        // The temporary stream closes at the end of this statement, so the contents can be read
        // back at once.
        std::ofstream(path_ + "/" + name, std::ios::binary) << contents;
    }

private:
    std::string path_;
};

} // namespace testing_support
