// What the map window needs of a page: calling its global functions by name with text arguments.
// The browser does it for real (IWebBrowser2::InvokeScript); tests put a recording fake in.
#pragma once

#include <platform/web_browser.h>

#include <string>
#include <vector>

class IScriptHost {
public:
    virtual ~IScriptHost() = default;
    // Sends a call of the page's function `name`; false when it could not be sent (no page
    // loaded). `done`, when not empty, gets the answer later.
    virtual bool CallFunction(const std::wstring& name, const std::vector<std::wstring>& args,
                              ScriptCallback done) = 0;
};

// A page function's answer read as a 16-bit boolean: true, or a non-zero number, or a text that
// reads as one ("true", "1", "-1").
bool ScriptAnswerIsTrue(const ScriptAnswer& answer);
