// The core process of the engine: configuration file, start, ready wait, end, and the
// short log of notes and redacted core output.
#include "vpn/vpn_core.h"

#include "base/text.h"
#include "platform/private_file.h"
#include "platform/process.h"
#include "transport/data_dir.h"
#include "vpn/local_checks.h"
#include "vpn/share_links.h"
#include "vpn/xray_document.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

namespace daza {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

QString xray_folder() { return QDir(daza_dir()).filePath(QStringLiteral("xray")); }

// Processes whose output reader has not reached the end yet. A core that fails prints
// its reason and exits at once; the ready wait lets the reader take that line in before
// it decides which failure text stands.
// Never freed: reader threads are detached and may still finish during teardown.
std::mutex& drain_mu() {
    static auto* mu = new std::mutex();
    return *mu;
}
std::condition_variable& drain_cv() {
    static auto* cv = new std::condition_variable();
    return *cv;
}
std::set<const Process*>& draining() {
    static auto* set = new std::set<const Process*>();
    return *set;
}

void wait_drained(const Process* p, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(drain_mu());
    drain_cv().wait_for(hold, limit, [p] { return draining().count(p) == 0; });
}

bool fails(const QString& safe) {
    QString lower = safe.toLower();
    return lower.contains(QLatin1String("error")) || lower.contains(QLatin1String("failed"));
}

}  // namespace

QString Core::_spawn(const QString& path, const QString& link, const QString& lane) {
    std::optional<Json> outbound = build_outbound(link);
    if (!outbound) return QStringLiteral("This link shape is not supported yet.");

    QString folder = xray_folder();
    fs::create_directories(fs::u8path(folder.toStdString()));
    Json body = _document(*outbound);
    _apply_fragment(body);
    QString config = QDir(folder).filePath(QStringLiteral("config.json"));
    // The file holds the link's credentials: owner-only.
    std::string werr = write_private_file(config.toStdString(), dump_line(body, true));
    if (!werr.empty()) throw std::runtime_error(werr);

    Process::Options opts;
    opts.program = path.toStdString();
    opts.args = {"run", "-c", QDir::toNativeSeparators(config).toStdString()};
    opts.workdir = QFileInfo(path).absolutePath().toStdString();
    std::string err;
    std::shared_ptr<Process> p = Process::start(opts, err);
    if (!p) {
        QString kind = QString::fromStdString(err);
        last_error.set(kind);
        return kind;
    }
    {
        std::lock_guard<std::mutex> hold(drain_mu());
        draining().insert(p.get());
    }
    proc.set(p);
    _read_proc.set(p);
    // Noted before the reader starts: the core's first lines (it may print at once) come after.
    _note(QStringLiteral("Trying ") + lane);
    std::thread([this] { _read(); }).detach();
    return QString();
}

bool Core::_wait_ready() {
    const auto deadline = Clock::now() + std::chrono::milliseconds(3400);
    while (Clock::now() < deadline) {
        std::shared_ptr<Process> p = proc.get();
        if (!p || !p->running()) {
            if (p) wait_drained(p.get(), std::chrono::milliseconds(1000));
            std::lock_guard<std::mutex> hold(mu_);
            if (last_error.value_.isEmpty()) last_error.value_ = QStringLiteral("Core exited before the tunnel opened.");
            return false;
        }
        if (_port_open(PORT) && _port_open(HTTP_PORT)) {
            _drop_config();
            if (_probe_tunnel()) return running();
            last_error.set(QStringLiteral("Link answered, then the tunnel check failed."));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    last_error.set(QStringLiteral("Tunnel did not open in time."));
    return false;
}

void Core::_drop_config() {
    fs::path folder = fs::u8path(xray_folder().toStdString());
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::error_code skip;
        if (entry.is_directory(skip)) continue;
        fs::remove(entry.path(), skip);
    }
}

void Core::_kill() {
    std::shared_ptr<Process> p = proc.exchange(nullptr);
    if (p && p->running()) {
        p->terminate();
        if (!p->wait_for(3.0)) p->kill();
    }
    _drop_config();
}

void Core::_note(const QString& line) { push_line(line, QString()); }

void Core::_read() {
    std::shared_ptr<Process> p = _read_proc.get();
    if (!p) return;
    auto take = [this](const std::string& raw) {
        QString text = trim_ws(decode_utf8(QByteArray(raw.data(), static_cast<int>(raw.size()))));
        QString safe = _redact(text);
        if (safe.isEmpty()) return;
        if (fails(safe))
            push_line(safe, safe);
        else
            push_line(safe);
    };
    try {
        std::string pending;
        char buf[4096];
        while (std::size_t n = p->read_some(buf, sizeof(buf))) {
            pending.append(buf, n);
            std::size_t pos;
            while ((pos = pending.find('\n')) != std::string::npos) {
                take(pending.substr(0, pos));
                pending.erase(0, pos + 1);
            }
        }
        if (!pending.empty()) take(pending);
    } catch (...) {
        // A reader never takes the program down; what it had read stays in the log.
    }
    {
        std::lock_guard<std::mutex> hold(drain_mu());
        draining().erase(p.get());
    }
    drain_cv().notify_all();
}

}  // namespace daza
