#pragma once
// A stand-in for the main window in page tests: a real service client and real jobs, and a
// record of everything else a page asked for.

#include "service/daza_api.h"
#include "window/window_ops.h"

#include <QCoreApplication>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QTest>

#include <memory>
#include <optional>

namespace daza::test {

class FakeWindow : public QObject, public WindowOps {
public:
    FakeWindow() : client(std::make_unique<DazaApi>()) {}
    // Waits for the jobs it started, so none outlives the client it may use.
    ~FakeWindow() override { settle(); }

    DazaApi& api() override { return *client; }

    void _start(Job::Work work, Ok ok, Fail fail, QObject* context = nullptr) override {
        auto* job = new Job(std::move(work));
        QObject* receiver = context ? context : this;
        connect(job, &Job::ok, receiver, [ok](const QVariant& v) {
            if (ok) ok(v);
        });
        connect(job, &Job::fail, receiver, [fail](const QString& text) {
            if (fail) fail(text);
        });
        ++running;
        ++started;
        connect(job, &QThread::finished, this, [this, job] {
            --running;
            job->deleteLater();
        });
        job->start();
    }

    void _set_status(const QString& text, bool bad = false) override { statuses << qMakePair(text, bad); }
    void show_gate() override { ++gates; }
    void sync_now() override { ++syncs; }
    void open_page(const QString& key) override { pages << key; }
    void play_stream(const QString& title, const QString& artist, const QString& url) override {
        streams << QStringList{title, artist, url};
        // As the window does: a stream plays without a queue.
        queue.clear();
        current.reset();
    }
    void _play(const Track& track, const QList<Track>& list) override {
        played = track;
        queue = list;
        current = track;
    }
    QList<Track> play_queue() const override { return queue; }
    std::optional<Track> now_playing() const override { return current; }
    void apply_theme(const QString& theme_id, bool save = true) override { themes << qMakePair(theme_id, save); }
    void _note(const QString& kind, const QString& text) override { notes << qMakePair(kind, text); }
    void _logout() override { ++logouts; }
    void apply_density() override { ++densities; }
    void _flowers() override { ++flowers; }
    void _keep_update(const Json& record) override { update = record; }
    QString ai_who() const override { return who; }
    void set_ai_who(const QString& id) override { who = id; }
    VpnControl* vpn_control() override { return vpn; }

    // Lets every started job end and its handlers run.
    bool settle(int ms = 30000) {
        const bool done = QTest::qWaitFor([this] { return running == 0; }, ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return done;
    }

    std::unique_ptr<DazaApi> client;
    int running = 0;
    int started = 0;
    QList<QPair<QString, bool>> statuses;
    int gates = 0;
    int syncs = 0;
    QStringList pages;
    QList<QStringList> streams;
    Track played;
    QList<Track> queue;
    // The track now playing, as now_playing() reports it.
    std::optional<Track> current;
    QList<QPair<QString, bool>> themes;
    QList<QPair<QString, QString>> notes;
    int logouts = 0;
    int densities = 0;
    int flowers = 0;
    Json update = Json::object();
    QString who = QStringLiteral("velk");
    VpnControl* vpn = nullptr;
};

}  // namespace daza::test
