// An engine on a scripted host, with helpers to send messages and read the state back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "offscreen_env.h"
#include "platform/textserv.h"
#include "scripted_host.h"

// Builds a text engine on a ScriptedHost and drives it through messages, as a window would. SetUp
// calls Make before each test; a test that changes a host property calls Make again, which
// releases the old engine and creates one under the new settings. The helpers all go through Send,
// so input and read-back both take the engine's message path.
struct ServicesDeleter {
    void operator()(ITextServices* services) const { services->Release(); }
};

class EngineTest : public ::testing::Test {
protected:
    void Make() {
        ITextUnknown* unknown = nullptr;
        ASSERT_EQ(CreateTextServices(nullptr, &host, &unknown), S_OK);
        void* object = nullptr;
        ASSERT_EQ(unknown->QueryInterface(TextInterface::TextServices, &object), S_OK);
        // QueryInterface added a reference of its own, so the one from creation is dropped here
        // and services holds the other.
        unknown->Release();
        services.reset(static_cast<ITextServices*>(object));
    }
    void SetUp() override { Make(); }

    LRESULT Send(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0) {
        LRESULT result = 0;
        services->TxSendMessage(msg, wparam, lparam, &result);
        return result;
    }
    void SetText(const std::wstring& text) {
        Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    std::wstring Text() {
        const auto length = static_cast<size_t>(Send(WM_GETTEXTLENGTH));
        // WM_GETTEXT counts the terminator in the buffer size, hence length + 1; the resize to the
        // copied count then cuts the terminator off.
        std::wstring text(length + 1, L'\0');
        const auto copied = static_cast<size_t>(
            Send(WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
        text.resize(copied);
        return text;
    }
    CHARRANGE Sel() {
        DWORD start = 0;
        DWORD end = 0;
        Send(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return {static_cast<LONG>(start), static_cast<LONG>(end)};
    }
    void Select(int start, int end) { Send(EM_SETSEL, static_cast<WPARAM>(start), end); }
    void Key(UINT key) {
        Send(WM_KEYDOWN, key);
        Send(WM_KEYUP, key);
    }
    void Chord(UINT modifier, UINT key) {
        Send(WM_KEYDOWN, modifier);
        Key(key);
        Send(WM_KEYUP, modifier);
    }
    void Type(const std::wstring& text) {
        for (wchar_t ch : text) {
            Send(WM_CHAR, static_cast<WPARAM>(ch));
        }
    }

    // Declared before services, so it is destroyed after it: the engine can still call its host
    // while it is being released.
    ScriptedHost host;
    std::unique_ptr<ITextServices, ServicesDeleter> services;
};
