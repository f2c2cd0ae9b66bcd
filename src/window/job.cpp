#include "window/job.h"

#include "lang/i18n.h"
#include "transport/data_dir.h"
#include "transport/errors.h"

#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace daza {

Job::Job(Work fn) : QThread(nullptr), _fn(std::move(fn)) {
    qRegisterMetaType<daza::Json>("daza::Json");
}

void Job::run() {
    // Nothing may leave a thread body: every error becomes the fail text.
    QString error;
    try {
        const Emit emitter = [this](int value) { emit progress(value); };
        QVariant result = _fn(emitter);
        emit ok(result);
        return;
    } catch (const DazaError& e) {
        error = e.text();
    } catch (const ProtocolError& e) {
        // A reply that came back broken is shown like a lost network, in the user's
        // language; the HTTP client's own words are for the log.
        log(QStringLiteral("FAILED — reply broken: ") + QString::fromUtf8(e.what()));
        error = t("net_down");
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        // An error without a message: the empty text.
    }
    try {
        emit fail(error);
    } catch (...) {
    }
}

void Job::let_go(Job* job) {
    if (!job) return;
    job->disconnect();
    if (job->isRunning()) {
        // Left to end on its own (see the header), and kept in reach until the process ends:
        // a job left running at quit is kept on purpose, not lost.
        keep_to_the_end(job);
        return;
    }
    delete job;
}

void keep_to_the_end(const void* object) {
    static std::mutex mu;
    // Never freed, so that what it holds stays reachable through the process's last moment.
    static auto* kept = new std::vector<const void*>;
    std::lock_guard<std::mutex> lock(mu);
    kept->push_back(object);
}

QVariant json_value(const Json& v) { return QVariant::fromValue(v); }

Json json_of(const QVariant& v) {
    if (v.userType() == qMetaTypeId<daza::Json>()) return v.value<daza::Json>();
    return Json();
}

const Json& json_ref(const QVariant& v) {
    static const Json none;
    if (v.userType() == qMetaTypeId<daza::Json>()) return *static_cast<const Json*>(v.constData());
    return none;
}

}  // namespace daza
