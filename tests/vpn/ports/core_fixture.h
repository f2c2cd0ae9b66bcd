#pragma once
// Engine tests that start the fake core on the fixed local ports.

#include "vpn/core_package.h"
#include "vpn/engine_reset.h"
#include "vpn/loopback_server.h"
#include "vpn/qstring_print.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <vector>

namespace daza::test {

// True once neither 127.0.0.1:10808 nor :10809 answers (waits up to `ms`).
bool core_ports_free(int ms = 5000);

// A vless link to 127.0.0.1:port that the fake core accepts.
QString vless_to(int port, const QString& remark = QStringLiteral("node"));

struct EngineRun : ::testing::Test {
    QString core_path;
    QString spawn_log;

    void SetUp() override;
    void TearDown() override;

    // The server ports of the links the fake core was started for, in start order.
    std::vector<int> spawned() const;
};

}  // namespace daza::test
