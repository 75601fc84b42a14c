// Which requests the browser may make: local content always, the network only to allowed hosts.

#include <platform/web_browser.h>

#include <QString>
#include <QUrl>

namespace plat {

bool WebRequestAllowed(const std::wstring& url, const std::vector<std::wstring>& allowedHosts) {
    const QUrl u(QString::fromStdWString(url), QUrl::StrictMode);
    if (!u.isValid())
        return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == "file" || scheme == "about" || scheme == "data" || scheme == "blob" ||
        scheme == "qrc")
        return true;
    if (scheme != "http" && scheme != "https" && scheme != "ws" && scheme != "wss")
        return false;
    const QString host = u.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        return false;
    for (const auto& allowed : allowedHosts)
        if (QString::fromStdWString(allowed).toLower() == host)
            return true;
    return false;
}

} // namespace plat
