// Loads platform_qtweb_engine from the folder this library was loaded from, when the first
// browser starts.
//
// A program that links the engine gets, before its application object exists, an OpenGL context
// that all contexts share (the engine renders through it); one that loads the engine later must
// make it first, which is done here.

#include "WebEngine.h"

#include <QOpenGLContext>

#include <dlfcn.h>

#include <cstdio>
#include <string>

// QtGui's context that all contexts share (exported by QtGui for the modules that need it).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace plat::qt {
namespace {

void MakeShareContext() {
    if (qt_gl_global_share_context())
        return;
    // Kept for the process's life, like the one Qt makes for a program that links the engine,
    // and set, as Qt does, even when it could not be made (no OpenGL, as offscreen): the engine
    // then draws in software; without any it fails.
    auto* context = new QOpenGLContext;
    context->create();
    qt_gl_set_global_share_context(context);
}

using MakeFn = WebEngine* (*)(WebBrowser*);

MakeFn LoadEngine() {
    static const MakeFn make = []() -> MakeFn {
        MakeShareContext();
        Dl_info info{};
        std::string path = "libplatform_qtweb_engine.so";
        if (dladdr(reinterpret_cast<void*>(&MakeWebEngine), &info) && info.dli_fname) {
            const std::string self = info.dli_fname;
            const auto slash = self.rfind('/');
            if (slash != std::string::npos)
                path = self.substr(0, slash + 1) + path;
        }
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "web engine: %s\n", dlerror());
            return nullptr;
        }
        // Never closed: the engine cannot be unloaded from a running process.
        return reinterpret_cast<MakeFn>(dlsym(library, "QelMakeWebEngine"));
    }();
    return make;
}

} // namespace

std::unique_ptr<WebEngine> MakeWebEngine(WebBrowser& browser) {
    MakeFn make = LoadEngine();
    return std::unique_ptr<WebEngine>(make ? make(&browser) : nullptr);
}

} // namespace plat::qt
