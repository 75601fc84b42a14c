/*
 * Puts a logging object in front of the current shell object when ZORCLIENT_MESSAGE_LOG is set.
 * Message boxes become lines of a file, while the other calls pass on to the object installed
 * before. Only boxes shown after InstallTestMessageLog has run are caught.
 */
#include "manager/app/TestMessages.h"

#include <platform/shell.h>
#include <platform/text.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class CMessageLog : public plat::IShellUi {
public:
    CMessageLog(std::string path, plat::IShellUi* next) : m_path(std::move(path)), m_next(next) {}
    int MessageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT) override {
        // Opened and closed for each message, so the line is in the file before the caller goes
        // on; if opening fails, the answer is still IDOK.
        if (FILE* file = std::fopen(m_path.c_str(), "a")) {
            std::fprintf(file, "%s|%s\n", plat::WideToUtf8(caption).c_str(),
                         plat::WideToUtf8(text).c_str());
            std::fclose(file);
        }
        return IDOK;
    }
    bool ChooseFolder(HWND owner, const std::wstring& title, const std::wstring& initial,
                      bool editBox, std::wstring* folder) override {
        return m_next && m_next->ChooseFolder(owner, title, initial, editBox, folder);
    }
    bool ChooseSaveFile(const plat::SaveFileRequest& request, std::wstring* path,
                        int* filterIndex) override {
        return m_next && m_next->ChooseSaveFile(request, path, filterIndex);
    }
    bool OpenWithDesktop(const std::wstring& target, bool isFolder) override {
        return m_next && m_next->OpenWithDesktop(target, isFolder);
    }
    void SetWaitCursor(bool on) override {
        if (m_next)
            m_next->SetWaitCursor(on);
    }

private:
    std::string m_path;
    plat::IShellUi* m_next;
};

} // namespace

void InstallTestMessageLog() {
    const char* path = std::getenv("ZORCLIENT_MESSAGE_LOG");
    if (!path || !path[0])
        return;
    // Static, because the object has to outlive this function once it is installed. The earlier
    // shell object is fetched before the replacement, so forwarding cannot lead back to the log
    // itself.
    static CMessageLog log(path, plat::ShellUi());
    plat::SetShellUi(&log);
}
