/*
 * Keeps, finds and removes passwords through libsecret's asynchronous calls. Each method wraps the
 * caller's callback in a Pending on the heap, starts the call and returns; when the store answers,
 * ready finishes the call and frees the Pending. The callback runs only if its context object
 * still exists by then. The three calls share one schema and the same two attributes, so what one
 * stores the others find.
 */
#include "secret_store.h"

// GIO's headers use `signals` as a name, which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>
#define signals Q_SIGNALS

#include <QPointer>

#include <memory>

namespace orvalle {

namespace {

const SecretSchema* schema() {
    // The attribute list ends at the null name. The schema's name is matched too, so changing it
    // would leave passwords already kept unfound.
    static const SecretSchema kSchema = {"org.orvalle.Daisy.OnlineLibrary",
                                         SECRET_SCHEMA_NONE,
                                         {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                         0,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
    return &kSchema;
}

// Takes ownership of the error and frees it. An empty string means success to the callers, so an
// error without a message gets words of its own.
QString takeError(GError* error) {
    if (error == nullptr) return {};
    const QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return message.isEmpty() ? QStringLiteral("the desktop's secret store cannot be reached")
                             : message;
}

// A call waiting for the store: its result is always taken (`finish`), and told only while its
// context is there (`heard`).
struct Pending {
    QPointer<QObject> context;
    std::function<void(GAsyncResult*, bool heard)> finish;
};

void ready(GObject*, GAsyncResult* result, gpointer data) {
    // The raw pointer that went through the C call is owned again here, so the Pending is freed
    // once finish has run.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    pending->finish(result, !pending->context.isNull());
}

// For the calls that answer only whether they worked.
Pending* answering(QObject* context, gboolean (*finish)(GAsyncResult*, GError**),
                   std::function<void(const QString&)> done) {
    return new Pending{context, [finish, done](GAsyncResult* result, bool heard) {
                           GError* error = nullptr;
                           // The returned flag is not used: clearing a password that was never
                           // kept returns false without an error, and counts as done.
                           finish(result, &error);
                           const QString problem = takeError(error);
                           if (heard) done(problem);
                       }};
}

}  // namespace

void SecretStore::lookup(const QString& service, const QString& user, QObject* context,
                         std::function<void(const QString&, const QString&)> done) {
    auto* pending = new Pending{
        context, [done](GAsyncResult* result, bool heard) {
            GError* error = nullptr;
            gchar* password = secret_password_lookup_finish(result, &error);
            const QString found = password != nullptr ? QString::fromUtf8(password) : QString();
            if (password != nullptr) secret_password_free(password);
            const QString problem = takeError(error);
            if (heard) done(found, problem);
        }};
    // Names and values come in pairs up to the closing null. The toUtf8 temporaries live until the
    // statement ends, which is enough, as libsecret copies the attributes before it returns.
    secret_password_lookup(schema(), nullptr, ready, pending, "service",
                           service.toUtf8().constData(), "user", user.toUtf8().constData(),
                           nullptr);
}

void SecretStore::store(const QString& service, const QString& user, const QString& password,
                        QObject* context, std::function<void(const QString&)> done) {
    const QByteArray label = QStringLiteral("Orvalle Daisy: %1 at %2").arg(user, service).toUtf8();
    secret_password_store(
        schema(), SECRET_COLLECTION_DEFAULT, label.constData(), password.toUtf8().constData(),
        nullptr, ready, answering(context, secret_password_store_finish, std::move(done)),
        "service", service.toUtf8().constData(), "user", user.toUtf8().constData(), nullptr);
}

void SecretStore::forget(const QString& service, const QString& user, QObject* context,
                         std::function<void(const QString&)> done) {
    secret_password_clear(
        schema(), nullptr, ready, answering(context, secret_password_clear_finish, std::move(done)),
        "service", service.toUtf8().constData(), "user", user.toUtf8().constData(), nullptr);
}

}  // namespace orvalle
