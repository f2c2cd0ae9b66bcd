// Background jobs: signal order, thread of delivery, failure texts, lifetime at quit.
#include "lang/i18n.h"
#include "transport/errors.h"
#include "window/job.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

using namespace daza;

namespace {

// A QObject's thread() is the thread it lives in, and the application object lives on the UI
// thread, so the answer is right from a worker as well.
bool on_ui_thread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Records every delivery of one job, in order, and whether each arrived on the UI thread.
struct Recorder {
    // Receiver of all four connections. It lives on the thread that made the Recorder, so Qt
    // queues signals emitted by the worker to that thread, and its destruction cuts the
    // connections whose lambdas hold this.
    QObject context;
    QStringList events;
    QVariant value;
    QString failure;
    // Starts true and is and-ed at each delivery, so a single one on the wrong thread keeps it
    // false to the end.
    bool all_on_ui = true;
    bool finished = false;

    // Call this before start(), or early signals could be missed. The lambdas keep the Recorder's
    // address, so it must not move afterwards.
    void watch(Job* job) {
        QObject::connect(job, &Job::progress, &context, [this](int v) {
            all_on_ui = all_on_ui && on_ui_thread();
            events << QStringLiteral("progress %1").arg(v);
        });
        QObject::connect(job, &Job::ok, &context, [this](const QVariant& v) {
            all_on_ui = all_on_ui && on_ui_thread();
            value = v;
            events << QStringLiteral("ok");
        });
        QObject::connect(job, &Job::fail, &context, [this](const QString& text) {
            all_on_ui = all_on_ui && on_ui_thread();
            failure = text;
            events << QStringLiteral("fail");
        });
        // Queued deliveries to one receiver keep their order, so once this handler sets the flag,
        // whatever the worker emitted earlier is already in the list.
        QObject::connect(job, &QThread::finished, &context, [this] {
            all_on_ui = all_on_ui && on_ui_thread();
            events << QStringLiteral("finished");
            finished = true;
        });
    }
};

// Runs one job to its end and returns what its receivers saw.
std::unique_ptr<Recorder> run_job(Job::Work work) {
    auto rec = std::make_unique<Recorder>();
    auto* job = new Job(std::move(work));
    rec->watch(job);
    job->start();
    // The queued signals need a running event loop, which qWaitFor provides while it polls; a
    // blocking wait would never see the flag change. It is EXPECT because gtest's ASSERT cannot be
    // used in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rec->finished; }, 30000));
    // A QThread must not be destroyed while it runs, so the delete waits until finished has been
    // seen.
    delete job;
    return rec;
}

}  // namespace

TEST(Job, ProgressArrivesInOrderBeforeOkThenFinishedAllOnTheUiThread) {
    std::atomic<bool> worked_off_ui{false};
    // The work may refer to locals of the test because run_job waits for the job's end before it
    // returns.
    auto rec = run_job([&](const Job::Emit& emit_progress) {
        worked_off_ui = !on_ui_thread();
        emit_progress(10);
        emit_progress(50);
        emit_progress(100);
        return json_value(Json{{"name", "bob"}, {"n", 2}});
    });
    EXPECT_TRUE(worked_off_ui);
    EXPECT_TRUE(rec->all_on_ui);
    // Comparing the whole list checks order and number together: a repeated, missing or extra
    // delivery fails as surely as a swapped one.
    EXPECT_EQ(rec->events, (QStringList{QStringLiteral("progress 10"), QStringLiteral("progress 50"),
                                        QStringLiteral("progress 100"), QStringLiteral("ok"),
                                        QStringLiteral("finished")}));
    EXPECT_EQ(json_of(rec->value), (Json{{"name", "bob"}, {"n", 2}}));
}

TEST(Job, WorkWithoutProgressDeliversOnlyOk) {
    auto rec = run_job([](const Job::Emit&) { return QVariant(QStringLiteral("done")); });
    EXPECT_EQ(rec->events, (QStringList{QStringLiteral("ok"), QStringLiteral("finished")}));
    EXPECT_EQ(rec->value.toString(), QStringLiteral("done"));

    // Progress with nobody listening does no harm.
    QObject context;
    QVariant value;
    bool finished = false;
    // Built by hand, since the Recorder in run_job connects to progress and would be a listener.
    auto* job = new Job([](const Job::Emit& emit_progress) {
        emit_progress(1);
        emit_progress(2);
        return QVariant(3);
    });
    QObject::connect(job, &Job::ok, &context, [&](const QVariant& v) { value = v; });
    QObject::connect(job, &QThread::finished, &context, [&] { finished = true; });
    job->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
    EXPECT_EQ(value.toInt(), 3);
    delete job;
}

TEST(Job, NullResultsStillReachTheSuccessHandler) {
    auto nothing = run_job([](const Job::Emit&) { return QVariant(); });
    EXPECT_EQ(nothing->events, (QStringList{QStringLiteral("ok"), QStringLiteral("finished")}));
    // A success handler must be ready for an invalid QVariant: work that returns nothing still
    // ends in ok.
    EXPECT_FALSE(nothing->value.isValid());

    auto json_null = run_job([](const Job::Emit&) { return json_value(Json()); });
    EXPECT_EQ(json_null->events, (QStringList{QStringLiteral("ok"), QStringLiteral("finished")}));
    EXPECT_TRUE(json_of(json_null->value).is_null());
    // json_of gives null for a variant that holds no JSON, here the integer 5, so a null from it
    // does not prove that the job returned JSON null.
    EXPECT_TRUE(json_of(QVariant(5)).is_null());
}

TEST(Job, ErrorsBecomeTheFailTextAloneAfterAnyProgress) {
    // Set before the lookup below, so that the expected text and the one the job reports for a
    // broken reply are in the same language.
    set_lang(QStringLiteral("fa"));
    const QString persian = t("net_down");
    struct Case {
        const char* name;
        Job::Work work;
        QString text;
    };
    // The throwing lambdas spell out QVariant because a body that only throws would deduce void.
    // The last row has no callable at all: calling it is what throws, and the text is the standard
    // library's own.
    const std::vector<Case> cases = {
        {"service error", [](const Job::Emit&) -> QVariant { throw DazaError("x"); }, QStringLiteral("x")},
        {"persian service error", [&](const Job::Emit&) -> QVariant { throw DazaError(persian); }, persian},
        // A reply that came back broken reads as a lost network, never as the HTTP client's words.
        {"broken reply",
         [](const Job::Emit&) -> QVariant { throw ProtocolError("transfer closed with 100000 bytes remaining to read"); },
         persian},
        {"other error", [](const Job::Emit&) -> QVariant { throw std::logic_error("bad state"); },
         QStringLiteral("bad state")},
        {"error without message", [](const Job::Emit&) -> QVariant { throw std::runtime_error(""); }, QString()},
        {"not an exception type", [](const Job::Emit&) -> QVariant { throw 42; }, QString()},
        {"work that cannot be called", Job::Work(), QStringLiteral("bad_function_call")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rec = run_job(c.work);
        // failure starts out empty, so in the rows that expect no text it is this list that proves
        // fail was delivered.
        EXPECT_EQ(rec->events, (QStringList{QStringLiteral("fail"), QStringLiteral("finished")}));
        EXPECT_EQ(rec->failure, c.text);
        EXPECT_TRUE(rec->all_on_ui);
    }

    // Progress already sent is not taken back when the work throws afterwards; fail then stands
    // where ok would have been.
    auto late = run_job([](const Job::Emit& emit_progress) -> QVariant {
        emit_progress(7);
        throw DazaError("late");
    });
    EXPECT_EQ(late->events,
              (QStringList{QStringLiteral("progress 7"), QStringLiteral("fail"), QStringLiteral("finished")}));
    EXPECT_EQ(late->failure, QStringLiteral("late"));
}

TEST(Job, ResultsArriveInTheOrderJobsComplete) {
    QObject context;
    QStringList order;
    std::atomic<bool> release_first{false};
    int finished = 0;

    // The first job can return only after the second one's ok has been handled, so the order 2, 1
    // is forced and not a matter of timing. Jobs run one after another would hang here until the
    // wait times out.
    auto* first = new Job([&](const Job::Emit&) {
        // Held back until the second job has been heard of on the UI thread.
        while (!release_first) QThread::msleep(2);
        return QVariant(1);
    });
    auto* second = new Job([](const Job::Emit&) { return QVariant(2); });
    for (Job* job : {first, second}) {
        QObject::connect(job, &Job::ok, &context, [&](const QVariant& v) {
            order << v.toString();
            release_first = true;
        });
        QObject::connect(job, &QThread::finished, &context, [&] { ++finished; });
    }
    first->start();
    second->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, 30000));
    EXPECT_EQ(order, (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
    delete first;
    delete second;
}

TEST(Job, AReceiverGoneBeforeTheResultIsSimplySkipped) {
    auto page = std::make_unique<QObject>();
    // Outlives the page, so the test still hears finished after the page's own connections are
    // gone.
    QObject keeper;
    bool delivered = false;
    bool finished = false;
    std::atomic<bool> go{false};
    auto* job = new Job([&](const Job::Emit& emit_progress) {
        while (!go) QThread::msleep(2);
        emit_progress(1);
        return QVariant(1);
    });
    QObject::connect(job, &Job::ok, page.get(), [&](const QVariant&) { delivered = true; });
    QObject::connect(job, &Job::progress, page.get(), [&](int) { delivered = true; });
    QObject::connect(job, &QThread::finished, &keeper, [&] { finished = true; });
    job->start();
    // The page goes before the worker is released, so nothing has been emitted yet and both
    // signals meet a receiver that no longer exists.
    page.reset();  // the page was left while its job ran
    go = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
    EXPECT_FALSE(delivered);
    delete job;
}

TEST(Job, LettingGoAtQuitLeavesARunningJobAloneAndDeletesAnEndedOne) {
    QObject context;
    std::atomic<bool> go{false};
    std::atomic<bool> returned{false};
    // Shared by ok and finished, because letting go must silence both.
    bool delivered = false;
    auto* running = new Job([&](const Job::Emit&) {
        while (!go) QThread::msleep(2);
        returned = true;
        return QVariant(1);
    });
    QObject::connect(running, &Job::ok, &context, [&](const QVariant&) { delivered = true; });
    QObject::connect(running, &QThread::finished, &context, [&] { delivered = true; });
    running->start();
    ASSERT_TRUE(running->isRunning());

    Job::let_go(running);  // must neither abort nor wait
    go = true;
    // Polls the thread's state, since the finished signal is expected not to arrive any more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return running->isFinished(); }, 30000));
    // Runs whatever is still queued, so that a late delivery would show in the check below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(delivered);
    delete running;  // the test's own clean-up; a quitting program would leave it

    bool done = false;
    QPointer<Job> ended = new Job([](const Job::Emit&) { return QVariant(); });
    QObject::connect(ended.data(), &QThread::finished, &context, [&] { done = true; });
    ended->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    // The finished signal is emitted by the thread shortly before it ends; waiting makes sure
    // let_go meets a job that is really over.
    ASSERT_TRUE(ended->wait(5000));
    Job::let_go(ended.data());
    // No event loop runs between the call and this check, so the job must be deleted within
    // let_go; a deferred deletion would fail here.
    EXPECT_TRUE(ended.isNull());

    // A job that was never started is not running either, so it is deleted like an ended one.
    QPointer<Job> never_started = new Job([](const Job::Emit&) { return QVariant(); });
    Job::let_go(never_started.data());
    EXPECT_TRUE(never_started.isNull());
}
