#include "GuiApp.h"

#include <QFont>
#include <QGuiApplication>

#include <cstdlib>
#include <mutex>

namespace plat::gdi {
namespace {

// Faces the system names, mapped to what the project's package script installs. A face that
// is not here and not installed falls back through fontconfig.
void AddSubstitutions() {
    const QStringList latin{"DejaVu Sans"};
    const QStringList cjk{"WenQuanYi Zen Hei", "WenQuanYi Micro Hei", "Noto Sans CJK SC",
                          "DejaVu Sans"};
    QFont::insertSubstitutions("Tahoma", latin);
    QFont::insertSubstitutions("MS Shell Dlg", latin);
    QFont::insertSubstitutions("MS Shell Dlg 2", latin);
    QFont::insertSubstitutions(QString::fromUtf8("宋体"), cjk);
    QFont::insertSubstitutions("SimSun", cjk);
}

} // namespace

void EnsureGuiApplication() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!QCoreApplication::instance()) {
            if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
                !std::getenv("WAYLAND_DISPLAY"))
                setenv("QT_QPA_PLATFORM", "offscreen", 0);
            static int argc = 1;
            static char name[] = "qel";
            static char* argv[] = {name, nullptr};
            // Deliberately never destroyed: it must outlive every font in static storage.
            new QGuiApplication(argc, argv);
        }
        AddSubstitutions();
    });
}

} // namespace plat::gdi
