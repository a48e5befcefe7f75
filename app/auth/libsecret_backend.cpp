// The credential store on the desktop's Secret Service, through libsecret's
// synchronous password calls. An entry is the item of the default collection
// whose attributes "service" and "username" match.
#include <gio/gio.h>
#include <libsecret/secret.h>

#include "app/auth/secret_backend.h"

namespace qm::auth {
namespace {

const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema schema{};
    schema.name = "org.freedesktop.Secret.Generic";
    schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
  }();
  return &s;
}

// D-Bus and I/O errors mean the service was never reached; the Secret
// Service's own errors (a locked collection, a refused prompt) come from a
// reachable store.
StoreFailure failure_of(GError* error) {
  StoreFailure failure;
  failure.unreachable = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR;
  failure.detail = error->message != nullptr ? error->message : "unknown error";
  g_error_free(error);
  return failure;
}

class LibsecretBackend final : public SecretBackend {
 public:
  SecretRead read(const EntryName& entry) override {
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service",
                                                            entry.service.c_str(), "username", entry.user.c_str(),
                                                            nullptr);
    if (error != nullptr) return failure_of(error);
    if (value == nullptr) return NoEntry{};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string secret(bytes, length);
    secret_value_unref(value);
    return secret;
  }

  std::optional<StoreFailure> write(const EntryName& entry, std::string_view secret) override {
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    const std::string label = "Quillmar Parts session (" + entry.service + ")";
    GError* error = nullptr;
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error,
                                      "service", entry.service.c_str(), "username", entry.user.c_str(), nullptr);
    secret_value_unref(value);
    if (error != nullptr) return failure_of(error);
    return std::nullopt;
  }

  std::optional<StoreFailure> remove(const EntryName& entry) override {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", entry.service.c_str(), "username",
                               entry.user.c_str(), nullptr);
    if (error != nullptr) return failure_of(error);
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<SecretBackend> make_libsecret_backend() { return std::make_unique<LibsecretBackend>(); }

}  // namespace qm::auth
