#include "manager/core/SecretStore.h"

#include <platform/text.h>

#include <libsecret/secret.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

const SecretSchema* Schema() {
    static const SecretSchema schema = [] {
        SecretSchema s = {};
        s.name = "org.qelsuite.ZORClient.Password";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

bool SessionBusNamed() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && address[0])
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return false;
    struct stat st;
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

class CDesktopKeyring : public ISecretStore {
public:
    bool IsAvailable(CString* why) override {
        if (!m_asked) {
            m_asked = true;
            m_available = Probe();
        }
        if (!m_available && why)
            *why = m_why;
        return m_available;
    }

    bool Store(const CString& account, const CString& password) override {
        if (!IsAvailable(nullptr))
            return false;
        const std::string name = plat::WideToUtf8(account.Str());
        std::string secret = plat::WideToUtf8(password.Str());
        GError* error = nullptr;
        const gboolean ok = secret_password_store_sync(
            Schema(), SECRET_COLLECTION_DEFAULT, "ZORClient password", secret.c_str(), nullptr,
            &error, "account", name.c_str(), nullptr);
        WipeString(secret);
        if (error)
            g_error_free(error);
        return ok;
    }

    bool Lookup(const CString& account, CString& password) override {
        if (!IsAvailable(nullptr))
            return false;
        const std::string name = plat::WideToUtf8(account.Str());
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "account",
                                                    name.c_str(), nullptr);
        if (error)
            g_error_free(error);
        if (!secret)
            return false;
        password = CString(plat::Utf8ToWide(secret));
        secret_password_free(secret);
        return true;
    }

    bool Clear() override {
        if (!IsAvailable(nullptr))
            return false;
        GError* error = nullptr;
        secret_password_clear_sync(Schema(), nullptr, &error, nullptr);
        const bool ok = error == nullptr;
        if (error)
            g_error_free(error);
        return ok;
    }

private:
    static void WipeString(std::string& text) {
        volatile char* p = text.data();
        for (size_t i = 0; i < text.size(); ++i)
            p[i] = 0;
    }

    bool Probe() {
        const char* forced = std::getenv("ZORCLIENT_KEYRING");
        if (forced && std::string(forced) == "off") {
            m_why = L"The desktop keyring is switched off (ZORCLIENT_KEYRING=off).";
            return false;
        }
        if (!SessionBusNamed()) {
            m_why = L"No desktop session bus: there is no keyring to keep the password in.";
            return false;
        }
        GError* error = nullptr;
        SecretService* service =
            secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        if (!service) {
            m_why = L"No desktop keyring (Secret Service) answers: the password cannot be kept "
                    L"safely.";
            if (error)
                g_error_free(error);
            return false;
        }
        g_object_unref(service);
        return true;
    }

    bool m_asked = false;
    bool m_available = false;
    CString m_why;
};

} // namespace

ISecretStore& DesktopKeyring() {
    static CDesktopKeyring keyring;
    return keyring;
}
