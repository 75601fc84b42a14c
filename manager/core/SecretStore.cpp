/*
 * Keeps one password in the desktop keyring through libsecret without ever letting the keyring put
 * a prompt on the screen. The first IsAvailable call runs Probe, which opens a service object of a
 * subclass that refuses prompts and accepts it only if the default collection is there and
 * unlocked. Store, Lookup and Clear go through IsAvailable first and run their blocking call under
 * a CallDeadline. When that deadline cancels a call, GiveUpWhenSilent drops the service, and all
 * later calls fail at once with the stored reason.
 */
#include "manager/core/SecretStore.h"

#include <platform/text.h>

#include <libsecret/secret.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

const SecretSchema* Schema() {
    // Built once, on first use. Being static, it keeps one address for the whole process, so the
    // pointer handed to libsecret stays valid. Zeroing it first leaves an empty entry after
    // "account", which marks the end of the attribute list.
    static const SecretSchema schema = [] {
        SecretSchema s = {};
        s.name = "org.qelsuite.ZORClient.Password";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Checked before any libsecret call, because GLib may otherwise try to start a session bus by
// itself. With XDG_RUNTIME_DIR=/run/user/1000 the socket looked for is /run/user/1000/bus.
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

// ---- A Secret Service connection that never prompts
//
// Whatever the keyring would have to ask the user (make a first keyring, unlock one) comes back
// as a prompt, which the client would then show and wait for. This service refuses every prompt
// at once, so such a call fails instead of waiting for someone at the desktop.

constexpr char kPromptRefused[] = "the desktop keyring asked for a prompt; none is shown";

GVariant* RefusePromptSync(SecretService*, SecretPrompt*, GCancellable*, const GVariantType*,
                           GError** error) {
    // The code must differ from G_IO_ERROR_CANCELLED, which TimedOut takes as a sign of a silent
    // keyring. A refused prompt fails only the one call and leaves the service in use.
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, kPromptRefused);
    return nullptr;
}

void RefusePromptAsync(SecretService* self, SecretPrompt*, const GVariantType*, GCancellable*,
                       GAsyncReadyCallback callback, gpointer user) {
    // Creates a task that already carries the error and hands it to the callback, so the caller
    // gets its answer without a wait. RefusePromptFinish then takes the error out of that same
    // task.
    g_task_report_new_error(self, callback, user, reinterpret_cast<gpointer>(&RefusePromptAsync),
                            G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, kPromptRefused);
}

GVariant* RefusePromptFinish(SecretService*, GAsyncResult* result, GError** error) {
    return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

// GObject requires the parent to be the first member, so that a pointer to this struct is also a
// valid SecretService pointer. The class struct below follows the same rule.
struct NoPromptService {
    SecretService parent;
};

struct NoPromptServiceClass {
    SecretServiceClass parent;
};

// Generates no_prompt_service_get_type, which Probe passes to libsecret, and expects the two
// functions below under exactly these names.
G_DEFINE_TYPE(NoPromptService, no_prompt_service, SECRET_TYPE_SERVICE)

void no_prompt_service_init(NoPromptService*) {}

void no_prompt_service_class_init(NoPromptServiceClass* type) {
    // All three entries are replaced, so both the blocking and the asynchronous route to a prompt
    // end in a refusal.
    type->parent.prompt_sync = RefusePromptSync;
    type->parent.prompt_async = RefusePromptAsync;
    type->parent.prompt_finish = RefusePromptFinish;
}

struct AttributesFree {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueFree {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using AttributesPtr = std::unique_ptr<GHashTable, AttributesFree>;
using ValuePtr = std::unique_ptr<SecretValue, ValueFree>;

// A keyring that stops answering holds no call up for longer than this: the call is cancelled.
constexpr std::chrono::seconds kCallLimit(3);

// The cancellable of one call, cancelled once the call has run for kCallLimit.
class CallDeadline {
public:
    // The thread starts in the body, when all members exist, since it uses the mutex, the
    // condition and the cancellable right away.
    CallDeadline() {
        m_thread = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The predicate guards against spurious wakeups and against a call that ends before
            // the thread starts to wait. A call done after 1 s sets m_done and nothing is
            // cancelled; after 3 s without it the wait returns false and the call is cancelled.
            if (!m_wake.wait_for(lock, kCallLimit, [this] { return m_done; }))
                g_cancellable_cancel(m_cancellable);
        });
    }
    ~CallDeadline() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        // The thread may still be using the cancellable, so it has to end before the reference is
        // given up. Waking it first keeps a quick call from waiting out the full limit here.
        m_thread.join();
        g_object_unref(m_cancellable);
    }
    // The thread holds a pointer to this object, so a copy could not share it.
    CallDeadline(const CallDeadline&) = delete;
    CallDeadline& operator=(const CallDeadline&) = delete;

    GCancellable* Get() const { return m_cancellable; }

private:
    GCancellable* m_cancellable = g_cancellable_new();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

class ErrorHolder {
public:
    ~ErrorHolder() {
        if (m_error)
            g_error_free(m_error);
    }
    // Lets a holder be passed as &error where GLib wants a GError**. GLib expects that error to be
    // empty at the start of a call, so each call needs a fresh holder.
    GError** operator&() { return &m_error; }
    explicit operator bool() const { return m_error != nullptr; }
    // False without an error too, since g_error_matches accepts null. Only CallDeadline cancels
    // these calls, so a cancelled one has run out of time.
    bool TimedOut() const { return g_error_matches(m_error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

private:
    GError* m_error = nullptr;
};

class CDesktopKeyring : public ISecretStore {
public:
    ~CDesktopKeyring() override {
        if (m_service)
            g_object_unref(m_service);
    }

    bool IsAvailable(CString* why) override {
        if (!m_asked) {
            // Set before probing, so a failed probe is not repeated: its reason stays in m_why and
            // later calls do not wait again.
            m_asked = true;
            Probe();
        }
        if (!m_service && why)
            *why = m_why;
        return m_service != nullptr;
    }

    bool Store(const CString& account, const CString& password) override {
        if (!IsAvailable(nullptr))
            return false;
        std::string secret = plat::WideToUtf8(password.Str());
        ValuePtr value(
            secret_value_new(secret.c_str(), static_cast<gssize>(secret.size()), "text/plain"));
        // The secret value has its own copy by now, so the plain text in this string can be wiped
        // before the call that may take seconds.
        WipeString(secret);
        ErrorHolder error;
        CallDeadline deadline;
        const bool stored =
            secret_service_store_sync(m_service, Schema(), Attributes(account).get(),
                                      SECRET_COLLECTION_DEFAULT, "ZORClient password", value.get(),
                                      deadline.Get(), &error) &&
            !error;
        // Must follow the call, as it may release the service the call was using.
        GiveUpWhenSilent(error);
        return stored;
    }

    bool Lookup(const CString& account, CString& password) override {
        if (!IsAvailable(nullptr))
            return false;
        ErrorHolder error;
        CallDeadline deadline;
        ValuePtr value(secret_service_lookup_sync(m_service, Schema(), Attributes(account).get(),
                                                  deadline.Get(), &error));
        GiveUpWhenSilent(error);
        // Not text (an item some other program stored under the client's name): none.
        const gchar* text = value ? secret_value_get_text(value.get()) : nullptr;
        if (!text)
            return false;
        password = CString(plat::Utf8ToWide(text));
        return true;
    }

    bool Clear() override {
        if (!IsAvailable(nullptr))
            return false;
        // Without any attribute the search matches every item stored under this schema, whatever
        // its account.
        AttributesPtr all(secret_attributes_build(Schema(), nullptr));
        ErrorHolder error;
        CallDeadline deadline;
        secret_service_clear_sync(m_service, Schema(), all.get(), deadline.Get(), &error);
        GiveUpWhenSilent(error);
        return !error;
    }

private:
    static void WipeString(std::string& text) {
        volatile char* p = text.data();
        // Volatile writes, so that the wiping is kept although the string is not read again.
        for (size_t i = 0; i < text.size(); ++i)
            p[i] = 0;
    }

    // A keyring that did not answer in time is not asked again.
    void GiveUpWhenSilent(const ErrorHolder& error) {
        if (!error.TimedOut() || !m_service)
            return;
        g_object_unref(m_service);
        m_service = nullptr;
        m_why = L"The desktop keyring does not answer.";
    }

    static AttributesPtr Attributes(const CString& account) {
        const std::string name = plat::WideToUtf8(account.Str());
        return AttributesPtr(secret_attributes_build(Schema(), "account", name.c_str(), nullptr));
    }

    // Usable is a keyring that answers and whose default collection exists and is unlocked:
    // anything else would need a prompt.
    void Probe() {
        const char* forced = std::getenv("ZORCLIENT_KEYRING");
        if (forced && std::string(forced) == "off") {
            m_why = L"The desktop keyring is switched off (ZORCLIENT_KEYRING=off).";
            return;
        }
        if (!SessionBusNamed()) {
            m_why = L"No desktop session bus: there is no keyring to keep the password in.";
            return;
        }
        ErrorHolder error;
        SecretService* service = nullptr;
        {
            // The inner block ends this timer before the next step, so each of the two steps gets
            // its own limit of 3 s.
            CallDeadline deadline;
            service = secret_service_open_sync(no_prompt_service_get_type(), nullptr,
                                               SECRET_SERVICE_OPEN_SESSION, deadline.Get(), &error);
        }
        if (!service) {
            m_why = L"No desktop keyring (Secret Service) answers: the password cannot be kept "
                    L"safely.";
            return;
        }
        ErrorHolder aliasError;
        SecretCollection* collection = nullptr;
        {
            CallDeadline deadline;
            collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                          SECRET_COLLECTION_NONE, deadline.Get(),
                                                          &aliasError);
        }
        // Reading the state from the loaded collection asks for no unlocking. A null collection
        // counts as not locked here and gets its own reason below.
        const bool locked = collection && secret_collection_get_locked(collection);
        if (collection)
            g_object_unref(collection);
        if (!collection || locked) {
            m_why = locked ? L"The desktop keyring is locked: unlocking it needs "
                             L"a prompt."
                    : aliasError.TimedOut() ? L"The desktop keyring does not answer."
                                            : L"The desktop keyring has no default keyring yet: "
                                              L"making one needs a prompt.";
            // The service is stored only after all checks pass, so a non-null m_service means
            // usable. On this path the reference has to be given back here.
            g_object_unref(service);
            return;
        }
        m_service = service;
    }

    bool m_asked = false;
    SecretService* m_service = nullptr;
    CString m_why;
};

} // namespace

ISecretStore& DesktopKeyring() {
    // Created on first use without touching the bus; probing waits until someone asks for
    // availability.
    static CDesktopKeyring keyring;
    return keyring;
}
