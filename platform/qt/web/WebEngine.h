// The web engine's objects of one browser (profile, page, view), in a library of their own
// (platform_qtweb_engine) that is loaded when the first browser starts: a program that never
// shows a page neither links nor starts the engine.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;

namespace plat::qt {

class WebBrowser;

class WebEngine {
public:
    virtual ~WebEngine() = default;
    virtual void Load(const QUrl& url) = 0;
    virtual void Reload() = 0;
    virtual QUrl Url() const = 0;
    virtual void RunScript(const QString& source, std::function<void(const QVariant&)> done) = 0;
    virtual QWidget* View() const = 0;
    virtual void SetScrollBars(bool show) = 0;
    virtual void SetContextMenu(bool allow) = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;
};

// Loads the engine's library (once, beside this one) and makes the objects of `browser`, which
// hears of the page through its On* calls; null when the library cannot be loaded.
std::unique_ptr<WebEngine> MakeWebEngine(WebBrowser& browser);

} // namespace plat::qt

// The engine library's one entry.
extern "C" plat::qt::WebEngine* QelMakeWebEngine(plat::qt::WebBrowser* browser);
