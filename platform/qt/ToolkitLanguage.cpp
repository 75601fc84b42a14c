// The language of Qt's own texts (standard buttons, file dialogs): Qt's translation catalogue of
// the locale, from Qt's translations folder (Debian: qt6-translations-l10n), and the locale of
// Qt's names of months and days (the date pickers' calendars).

#include <platform/qt_display.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

#include <cstring>
#include <memory>

namespace plat {
namespace {

// Qt 6 moved some texts to new contexts that the catalogues of several languages do not have
// yet; the same texts are still there under their Qt 5 context (the file dialog's "Folder").
class ToolkitTranslator final : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        QString text = QTranslator::translate(context, source, disambiguation, n);
        if (text.isEmpty() && context)
            if (const char* older = OlderContext(context))
                text = QTranslator::translate(older, source, disambiguation, n);
        return text;
    }

private:
    static const char* OlderContext(const char* context) {
        static constexpr struct {
            const char* now;
            const char* before;
        } kMoved[] = {
            {"QAbstractFileIconProvider", "QFileDialog"},
        };
        for (const auto& moved : kMoved)
            if (std::strcmp(context, moved.now) == 0)
                return moved.before;
        return nullptr;
    }
};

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
    // Names of months and days, for widgets made from now on.
    QLocale::setDefault(name.isEmpty() ? QLocale::system() : QLocale(name));
    // Qt's texts are English: nothing to load for it.
    if (name.isEmpty() || name == QLatin1String("en") || name.startsWith(QLatin1String("en_")))
        return true;
    auto translator = std::make_unique<ToolkitTranslator>();
    if (!translator->load(QStringLiteral("qt_") + name,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

} // namespace plat
