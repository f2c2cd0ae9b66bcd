/*
 * Supplies the base fixture and the helpers shared by the music tests. MusicTest creates the data
 * folder and a server without demo routes, then points the address variables at it; TearDown
 * clears them again. Tests script the server, run a call through failure_of to get its error as
 * text, and read log_text to see what was logged.
 */
#pragma once
// A fresh data folder and stand-in servers for the music tests.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "lang/i18n.h"
#include "standin/standin.h"
#include "test_env.h"
#include "transport/data_dir.h"
#include "transport/errors.h"

namespace daza::test {

inline QString q(const char* s) { return QString::fromUtf8(s); }

// The DazaError text of a call, "(no error)", or "(other: ...)" for another exception.
inline std::string failure_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const DazaError& e) {
        return e.text().toStdString();
    } catch (const std::exception& e) {
        return std::string("(other: ") + e.what() + ")";
    }
    return "(no error)";
}

// Returns null when the server cannot start, so callers must check before using it.
inline std::unique_ptr<standin::StandIn> bare_server() {
    standin::Options o;
    o.with_routes = false;
    auto s = std::make_unique<standin::StandIn>(o);
    if (!s->start()) return nullptr;
    return s;
}

// Everything the log holds so far.
inline QString log_text() {
    QFile f(log_path());
    // A log that cannot be opened, such as one not yet written, reads as empty text.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_dir = fresh_appdata();
        server = bare_server();
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown.
        ASSERT_TRUE(server);
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        setenv("DAZA_MUSIC_SITE_OVERRIDE", server->origin().c_str(), 1);
    }
    void TearDown() override {
        server.reset();
        // The mirror variables are set by derived fixtures and tests, yet cleared here for them;
        // unsetting one that was never set does no harm.
        for (const char* v : {"DAZA_BASE_OVERRIDE", "DAZA_MUSIC_SITE_OVERRIDE", "DAZA_RADIO_MIRROR1_OVERRIDE",
                              "DAZA_RADIO_MIRROR2_OVERRIDE", "DAZA_RADIO_MIRROR3_OVERRIDE"})
            unsetenv(v);
    }

    QString data_dir;
    std::unique_ptr<standin::StandIn> server;
};

}  // namespace daza::test
