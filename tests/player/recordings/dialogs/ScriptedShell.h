// A message-box service that answers from a script and records what it was asked.
#pragma once

#include <platform/shell.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

struct ScriptedShell : plat::IShellUi {
    std::deque<int> answers; // the buttons pressed, in order (IDOK when none is left)
    struct Box {
        std::wstring text;
        UINT type;
    };
    std::vector<Box> boxes;
    std::function<void()> whileShown; // runs while a box is "open"

    int MessageBox(HWND, const std::wstring& text, const std::wstring&, UINT type) override {
        boxes.push_back({text, type});
        if (whileShown)
            whileShown();
        if (answers.empty())
            return IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool ChooseFolder(HWND, const std::wstring&, const std::wstring&, bool,
                      std::wstring*) override {
        return false;
    }
    bool ChooseSaveFile(const plat::SaveFileRequest&, std::wstring*, int*) override {
        return false;
    }
    bool OpenWithDesktop(const std::wstring&, bool) override { return false; }
    void SetWaitCursor(bool) override {}
};
