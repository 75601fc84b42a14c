// The language of Qt's own texts (standard buttons, file dialogs): Qt's translation catalogue of
// the locale, from Qt's translations folder (Debian: qt6-translations-l10n).

#include <platform/qt_display.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

#include <memory>

namespace plat {
namespace {

std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

bool SetToolkitLanguage(const std::wstring& locale) {
    if (!QCoreApplication::instance())
        return false;
    auto& installed = Installed();
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QString name = QString::fromStdWString(locale);
    // Qt's texts are English: nothing to load for it.
    if (name.isEmpty() || name == QLatin1String("en") || name.startsWith(QLatin1String("en_")))
        return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qt_") + name,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

} // namespace plat
