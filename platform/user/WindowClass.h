// Registered window classes, process-wide, found by case-insensitive name or by atom.
#pragma once

#include <platform/user.h>

#include <memory>
#include <string>

namespace plat::user {

struct WindowClass {
    std::wstring name;
    std::string nameA;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    bool unicode = true;
    int classExtra = 0;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

// Registers the class; 0 with ERROR_CLASS_ALREADY_EXISTS when the name is taken, with
// ERROR_INVALID_PARAMETER when it has no name or no procedure.
ATOM RegisterWindowClass(WindowClass cls);
std::shared_ptr<const WindowClass> FindWindowClass(const std::wstring& name);
std::shared_ptr<const WindowClass> FindWindowClass(ATOM atom);

} // namespace plat::user
