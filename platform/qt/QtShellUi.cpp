#include "QtShellUi.h"

#include "FolderBrowser.h"
#include "InputMessages.h"
#include "MessageBoxFrame.h"
#include "MessageBoxText.h"
#include "QtBackend.h"
#include "QtPump.h"
#include "WindowPeer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::qt {
namespace {

struct ButtonSet {
    UINT type;
    struct {
        QMessageBox::StandardButton button;
        int id;
    } buttons[3];
};

// MB_ button sets, in Win32's order (MB_DEFBUTTONn counts in it).
constexpr ButtonSet kButtonSets[] = {
    {MB_OK, {{QMessageBox::Ok, IDOK}}},
    {MB_OKCANCEL, {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}},
    {MB_ABORTRETRYIGNORE,
     {{QMessageBox::Abort, IDABORT},
      {QMessageBox::Retry, IDRETRY},
      {QMessageBox::Ignore, IDIGNORE}}},
    {MB_YESNOCANCEL,
     {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}}},
    {MB_YESNO, {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}},
    {MB_RETRYCANCEL, {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}},
    {MB_CANCELTRYCONTINUE,
     {{QMessageBox::Cancel, IDCANCEL},
      {QMessageBox::Retry, IDTRYAGAIN},
      {QMessageBox::Ignore, IDCONTINUE}}},
};

QMessageBox::Icon IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Runs a modal Qt dialog for an owner window as Win32 does: the owner is disabled meanwhile, and
// the dialog stays above it.
template <typename Run> auto RunOwned(HWND owner, QWidget& dialog, Run run) {
    HWND top = owner ? TopLevelOf(owner) : nullptr;
    bool disabled = top && IsWindowEnabled(top);
    if (disabled)
        EnableWindow(top, FALSE);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.winId();
    if (WindowPeer* peer = top ? PeerOf(top) : nullptr)
        dialog.windowHandle()->setTransientParent(peer);
    ProcedureScope scope; // our queue is served inside the dialog's loop
    auto result = run();
    if (disabled)
        EnableWindow(top, TRUE);
    return result;
}

// A file is at `path` that may not be written: read-only, protected (immutable, which stops root
// too) or on a read-only disk.
bool FileThatMayNotBeWritten(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    return ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(name.constData(), W_OK) != 0;
}

// The save dialog. Its question before it returns a file that is there is asked only about a file
// that saving could replace: one that may not be written is returned without it, and the program,
// which cannot write it, says so (a question answered Yes and then refused would ask in vain).
class SaveFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (testOption(DontConfirmOverwrite) || files.size() != 1 ||
            !FileThatMayNotBeWritten(files.first())) {
            QFileDialog::accept();
            return;
        }
        setOption(DontConfirmOverwrite, true);
        QFileDialog::accept();
        setOption(DontConfirmOverwrite, false);
    }
};

// The folder dialog. A folder typed that is not there is told as Qt's dialog tells it, in Qt's
// words (and their translation), with a long name broken into lines so that the box shows the
// explanation below it too.
class FolderDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (fileMode() != Directory || files.isEmpty()) {
            QFileDialog::accept();
            return;
        }
        const QString& typed = files.first();
        QFileInfo folder(typed);
        // Qt's dialog also takes "$NAME" for the folder an environment variable names.
        if (!folder.exists() && typed.startsWith(QLatin1Char('$')))
            folder = QFileInfo(qEnvironmentVariable(typed.mid(1).toLocal8Bit().constData()));
        if (folder.exists()) {
            QFileDialog::accept();
            return;
        }
        const QString text = QFileDialog::tr("%1\nDirectory not found.\nPlease verify the correct "
                                             "directory name was given.")
                                 .arg(QFileInfo(typed).fileName());
        QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
        PrepareMessageBoxFrame(box);
        FitMessageBoxText(box);
        box.exec();
    }
};

class QtShellUi final : public IShellUi {
public:
    int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                   UINT type) override {
        auto set = std::find_if(std::begin(kButtonSets), std::end(kButtonSets),
                                [&](const ButtonSet& s) { return s.type == (type & MB_TYPEMASK); });
        if (set == std::end(kButtonSets))
            set = std::begin(kButtonSets);
        QMessageBox box(IconOf(type), FromWide(caption), FromWide(text));
        std::vector<std::pair<QAbstractButton*, int>> ids;
        for (const auto& b : set->buttons)
            if (b.id)
                ids.emplace_back(box.addButton(b.button), b.id);
        size_t def = std::min<size_t>((type & MB_DEFMASK) >> 8, ids.size() - 1);
        box.setDefaultButton(static_cast<QPushButton*>(ids[def].first));
        PrepareMessageBoxFrame(box);
        FitMessageBoxText(box);
        if (type & MB_TOPMOST)
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
        return RunOwned(owner, box, [&] {
            box.exec();
            for (const auto& [button, id] : ids)
                if (box.clickedButton() == button)
                    return id;
            // Closed without a button: Cancel when there is one, else the only button.
            for (const auto& [button, id] : ids)
                if (id == IDCANCEL)
                    return id;
            return ids.size() == 1 ? ids[0].second : 0;
        });
    }

    bool ChooseFolder(HWND owner, const std::wstring& title, const std::wstring& initialFolder,
                      bool, std::wstring* folder) override {
        FolderDialog dialog(nullptr, FromWide(title), FromWide(initialFolder));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        bool ok = RunOwned(owner, dialog, [&] { return dialog.exec() == QDialog::Accepted; });
        if (!ok || dialog.selectedFiles().isEmpty())
            return false;
        *folder = ToWide(dialog.selectedFiles().first());
        return true;
    }

    bool BrowseForFolder(const BROWSEINFOW& info, std::wstring* folder) override {
        return RunFolderBrowser(info, folder);
    }

    bool ChooseSaveFile(const SaveFileRequest& r, std::wstring* path, int* filterIndex) override {
        SaveFileDialog dialog(nullptr, FromWide(r.title), FromWide(r.initialFolder));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The list shows each filter's description as given, as Win32 does: Qt needs the pattern
        // in the filter text, but does not show it again ("Bitmap Files (*.bmp)" stays so).
        QFileDialog::Options options =
            QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails;
        if (!r.overwritePrompt)
            options |= QFileDialog::DontConfirmOverwrite;
        dialog.setOptions(options);
        QStringList filters;
        for (const auto& [description, pattern] : r.filters)
            filters << FromWide(description) + QStringLiteral(" (") +
                           FromWide(pattern).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                           QStringLiteral(")");
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            dialog.selectNameFilter(filters.value(r.filterIndex));
        }
        if (!r.defaultExtension.empty())
            dialog.setDefaultSuffix(FromWide(r.defaultExtension));
        if (!r.proposedName.empty())
            dialog.selectFile(FromWide(r.proposedName));
        bool ok = RunOwned(r.owner, dialog, [&] { return dialog.exec() == QDialog::Accepted; });
        if (!ok || dialog.selectedFiles().isEmpty())
            return false;
        *path = ToWide(dialog.selectedFiles().first());
        *filterIndex = std::max<int>(0, int(filters.indexOf(dialog.selectedNameFilter())));
        return true;
    }

    bool OpenWithDesktop(const std::wstring& target, bool isFolder) override {
        QUrl url = isFolder ? QUrl::fromLocalFile(FromWide(target))
                            : QUrl(FromWide(target), QUrl::StrictMode);
        return url.isValid() && QDesktopServices::openUrl(url);
    }

    void SetWaitCursor(bool on) override {
        if (on)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    }
};

} // namespace

std::unique_ptr<IShellUi> CreateQtShellUi() {
    return std::make_unique<QtShellUi>();
}

} // namespace plat::qt
