/*
 * Gives engine tests a clean start on two fixed ports: SetUp resets the engine, builds the fake
 * core and fails early if the ports are taken. TearDown stops the engine and expects the ports
 * closed again, while spawned() reads back from a log which servers were tried.
 */
#include "core_fixture.h"

#include "vpn/local_checks.h"
#include "vpn/vpn_core.h"

#include <QFile>

#include <chrono>
#include <thread>

namespace daza::test {

bool core_ports_free(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Probes before looking at the clock, so a wait of 0 still gets one check.
        if (!_port_open(PORT) && !_port_open(HTTP_PORT)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

QString vless_to(int port, const QString& remark) {
    return QStringLiteral("vless://0c7f2a1e-8f5b-4c3d-9a2b-6e1d4f7a8b9c@127.0.0.1:%1?type=tcp&security=none#%2")
        .arg(port)
        .arg(remark);
}

void EngineRun::SetUp() {
    fresh_appdata();
    clear_fake_switches();
    core_path = make_core_package();
    spawn_log = temp_root() + QStringLiteral("/spawns-") + QUuid::createUuid().toString(QUuid::Id128);
    setenv("DAZA_FAKE_SPAWN_LOG", spawn_log.toLocal8Bit().constData(), 1);
    reset_engine();
    ASSERT_TRUE(core_ports_free()) << "127.0.0.1:10808/10809 are taken by another program";
}

void EngineRun::TearDown() {
    try {
        // A throw from stop is swallowed so that the reset and the port check below still run.
        core().stop(true);
    } catch (...) {
    }
    reset_engine();
    clear_fake_switches();
    EXPECT_TRUE(core_ports_free());
}

std::vector<int> EngineRun::spawned() const {
    std::vector<int> ports;
    const QStringList rows = read_text(spawn_log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& row : rows) ports.push_back(row.section(QLatin1Char(' '), 1, 1).toInt());
    return ports;
}

}  // namespace daza::test
