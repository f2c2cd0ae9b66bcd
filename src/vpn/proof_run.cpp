/*
 * Runs the bundled core once with a throwaway configuration whose outbound goes straight out, and
 * reports whether it serves both local ports. Checks that need no process come first, then the
 * file is written, the core started and its ports polled. Success ends the core gently, while
 * failure kills it and turns its output into the note. Either way the configuration is deleted
 * before the result is returned.
 */
#include "vpn/proof_run.h"

#include "base/text.h"
#include "platform/private_file.h"
#include "platform/process.h"
#include "transport/data_dir.h"
#include "vpn/core_file.h"
#include "vpn/local_checks.h"
#include "vpn/vpn_core.h"
#include "vpn/xray_document.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace daza {

namespace fs = std::filesystem;

QString prove_local() {
    const QString path = find_xray();
    if (path.isEmpty()) return QStringLiteral("missing");
    // A port already held by another program would answer the polling below and pass for a working
    // core, so this has to come before the start.
    if (int port = taken_local_port()) return QStringLiteral("exit ") + port_taken_note(port);

    const QString folder = QDir(daza_dir()).filePath(QStringLiteral("xray"));
    fs::create_directories(fs::u8path(folder.toStdString()));
    Json outbound = Json::object();
    outbound["protocol"] = "freedom";
    outbound["tag"] = "proxy";
    outbound["settings"] = Json::object();
    const QString file = QDir(folder).filePath(QStringLiteral("prove.json"));
    std::string werr = write_private_file(file.toStdString(), dump_line(_document(outbound), true));
    if (!werr.empty()) throw std::runtime_error(werr);

    Process::Options opts;
    opts.program = path.toStdString();
    opts.args = {"run", "-c", QDir::toNativeSeparators(file).toStdString()};
    opts.workdir = QFileInfo(path).absolutePath().toStdString();
    std::string err;
    std::shared_ptr<Process> p = Process::start(opts, err);
    if (!p) throw std::runtime_error(err);

    bool ok = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(4000);
    while (std::chrono::steady_clock::now() < deadline) {
        // A core that has exited can no longer open its ports, so the rest of the four seconds is
        // not waited out.
        if (!p->running()) break;
        if (_port_open(PORT) && _port_open(HTTP_PORT)) {
            ok = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    QString note;
    if (!ok) {
        try {
            p->kill();
            std::string out;
            char buf[800];
            // Each read asks only for what is left of 800 bytes: after 300 bytes the next asks for
            // 500, so neither the buffer nor the total is overrun.
            while (out.size() < 800) {
                std::size_t n = p->read_some(buf, 800 - out.size());
                if (!n) break;
                out.append(buf, n);
            }
            QString text = decode_utf8(QByteArray(out.data(), static_cast<int>(out.size())));
            // Redaction runs before the cut, since a cut through the middle of a sensitive value
            // could leave a piece the redaction no longer recognises.
            note = first_chars(_redact(text), 180);
        } catch (...) {
            note.clear();
        }
    } else {
        p->terminate();
        if (!p->wait_for(3.0)) p->kill();
    }
    // With the error code overload a failed delete does not throw, so it cannot replace the result
    // already found.
    std::error_code ec;
    fs::remove(fs::u8path(file.toStdString()), ec);
    return ok ? QStringLiteral("ok") : QStringLiteral("exit ") + note;
}

}  // namespace daza
