/*
 * Gives each test its own local service, data folder and account "ann", plus a client that talks
 * to that service. Setup runs in a fixed order: the server starts, its origin goes into
 * DAZA_BASE_OVERRIDE, and only then is the client built. Teardown drops the client before the
 * server. Tests usually sign in, run operations on api and then read what reached server, while
 * failure_of turns a thrown DazaError into text they can compare. Account data is shared with the
 * running server, so the helpers touch it under its mutex.
 */
#pragma once
// A client talking to a fresh stand-in service on 127.0.0.1, with its own data folder.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "service/daza_api.h"
#include "standin/standin.h"
#include "test_env.h"
#include "transport/data_dir.h"
#include "transport/errors.h"

#include <functional>

namespace daza::test {

inline QString q(const char* s) { return QString::fromUtf8(s); }

// The failure text of a call, or "" when it went through.
inline QString failure_of(const std::function<void()>& f) {
    // Only DazaError is turned into text; any other exception passes through and fails the test.
    try {
        f();
        return {};
    } catch (const DazaError& e) {
        return e.text();
    }
}

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override { start_service(standin::Options{}); }

    // Separate from SetUp so that a derived fixture can start the service with other options.
    void start_service(standin::Options options) {
        fresh_appdata();
        server = std::make_unique<standin::StandIn>(std::move(options));
        // A failed start leaves this method with api still null. When that happens during SetUp,
        // gtest skips the test body but still runs TearDown.
        ASSERT_TRUE(server->start());
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        add_account("ann", "ann@example.test", "ann-pass");
        api = std::make_unique<DazaApi>();
    }

    void TearDown() override {
        api.reset();
        server.reset();
        unsetenv("DAZA_BASE_OVERRIDE");
    }

    void add_account(const std::string& name, const std::string& email, const std::string& password) {
        std::lock_guard<std::mutex> lock(server->state().mutex);
        standin::Account a;
        a.username = name;
        a.email = email;
        a.password = password;
        server->state().accounts[name] = a;
    }

    // Signs in through the service and forgets what the requests so far looked like.
    void sign_in_as_ann() {
        api->login(QStringLiteral("ann"), QStringLiteral("ann-pass"));
        server->clear_received();
    }

    std::string token_of(const std::string& name) {
        std::lock_guard<std::mutex> lock(server->state().mutex);
        // Looking up an unknown name inserts an empty account and returns an empty key.
        return server->state().accounts[name].key;
    }

    // The field names of a request body, in the order they arrived.
    static std::vector<std::string> names_of(const standin::Received& r) {
        std::vector<std::string> names;
        // A body that is not JSON gives an empty list.
        if (auto body = r.json())
            for (auto it = body->begin(); it != body->end(); ++it) names.push_back(it.key());
        return names;
    }

    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& r : server->received()) out.push_back(r.path);
        return out;
    }

    static std::string log_text() {
        QFile f(log_path());
        // A file that cannot be opened reads as empty text, the same as an empty file.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll().toStdString();
    }

    static std::string session_file() {
        QFile f(session_path());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll().toStdString();
    }

    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    std::unique_ptr<standin::StandIn> server;
    std::unique_ptr<DazaApi> api;
};

}  // namespace daza::test
