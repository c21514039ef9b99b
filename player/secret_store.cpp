#include "secret_store.h"

// GIO's headers use `signals` as a name, which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>
#define signals Q_SIGNALS

#include <QPointer>

namespace orvalle {

namespace {

const SecretSchema* schema() {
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

// A callback waiting for the store, dropped unheard when its context is gone.
template <class F>
struct Pending {
    QPointer<QObject> context;
    F done;
};

QString takeError(GError* error) {
    if (error == nullptr) return {};
    const QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return message.isEmpty() ? QStringLiteral("the desktop's secret store cannot be reached")
                             : message;
}

}  // namespace

void SecretStore::lookup(const QString& service, const QString& user, QObject* context,
                         std::function<void(const QString&, const QString&)> done) {
    using P = Pending<std::function<void(const QString&, const QString&)>>;
    secret_password_lookup(
        schema(), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<P> pending(static_cast<P*>(data));
            GError* error = nullptr;
            gchar* password = secret_password_lookup_finish(result, &error);
            const QString found = password != nullptr ? QString::fromUtf8(password) : QString();
            if (password != nullptr) secret_password_free(password);
            const QString problem = takeError(error);
            if (pending->context) pending->done(found, problem);
        },
        new P{context, std::move(done)}, "service", service.toUtf8().constData(), "user",
        user.toUtf8().constData(), nullptr);
}

void SecretStore::store(const QString& service, const QString& user, const QString& password,
                        QObject* context, std::function<void(const QString&)> done) {
    using P = Pending<std::function<void(const QString&)>>;
    const QByteArray label = QStringLiteral("Orvalle Daisy: %1 at %2").arg(user, service).toUtf8();
    secret_password_store(
        schema(), SECRET_COLLECTION_DEFAULT, label.constData(), password.toUtf8().constData(),
        nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<P> pending(static_cast<P*>(data));
            GError* error = nullptr;
            secret_password_store_finish(result, &error);
            const QString problem = takeError(error);
            if (pending->context) pending->done(problem);
        },
        new P{context, std::move(done)}, "service", service.toUtf8().constData(), "user",
        user.toUtf8().constData(), nullptr);
}

void SecretStore::forget(const QString& service, const QString& user, QObject* context,
                         std::function<void(const QString&)> done) {
    using P = Pending<std::function<void(const QString&)>>;
    secret_password_clear(
        schema(), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<P> pending(static_cast<P*>(data));
            GError* error = nullptr;
            secret_password_clear_finish(result, &error);
            const QString problem = takeError(error);
            if (pending->context) pending->done(problem);
        },
        new P{context, std::move(done)}, "service", service.toUtf8().constData(), "user",
        user.toUtf8().constData(), nullptr);
}

}  // namespace orvalle
