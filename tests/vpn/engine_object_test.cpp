// The engine object: its state after construction, its shared fields, and `running`.

#include "vpn/vpn_core.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(EngineObject, NewEngineIsEmptyAndTouchesNothing) {
    // Taken before the engine exists and compared again at the end, so a file or folder that
    // construction creates directly in the data folder is noticed. The listing isn't recursive.
    const QStringList before = QDir(qEnvironmentVariable("APPDATA")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    daza::Core engine;
    EXPECT_TRUE(engine.links.get().isEmpty());
    EXPECT_TRUE(engine.rows.get().isEmpty());
    EXPECT_EQ(engine.proc.get(), nullptr);
    EXPECT_FALSE(engine._cancel.get());
    EXPECT_TRUE(engine.lines.get().isEmpty());
    EXPECT_TRUE(engine.last_error.get().isEmpty());
    EXPECT_FALSE(engine.using_proxy.get());
    EXPECT_TRUE(engine.active_lane.get().isEmpty());
    EXPECT_TRUE(engine.picked_scheme.get().isEmpty());
    EXPECT_TRUE(engine.picked_cls.get().isEmpty());
    EXPECT_FALSE(engine._proxy_backup.get().has_value());
    EXPECT_EQ(engine._read_proc.get(), nullptr);
    EXPECT_FALSE(engine.running());
    EXPECT_EQ(QDir(qEnvironmentVariable("APPDATA")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // Two calls must give the same object: the process-wide engine, separate from the local one
    // above.
    EXPECT_EQ(&daza::core(), &daza::core());
}

TEST(EngineObject, ConstantsOfTheEngine) {
    EXPECT_EQ(daza::PORT, 10808);
    EXPECT_EQ(daza::HTTP_PORT, 10809);
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(daza::_SCHEMES(), (QStringList{QStringLiteral("vless"), QStringLiteral("vmess"),
                                             QStringLiteral("trojan"), QStringLiteral("ss")}));
}

TEST(EngineObject, LinesKeepTheNewestFourteenAndANoteClearsTheError) {
    daza::Core engine;
    engine.last_error.set(QStringLiteral("old failure"));
    for (int i = 0; i < 20; ++i) engine.push_line(QStringLiteral("line %1").arg(i));
    const QStringList lines = engine.lines.get();
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines.first(), QStringLiteral("line 6"));
    EXPECT_EQ(lines.last(), QStringLiteral("line 19"));
    EXPECT_EQ(engine.last_error.get(), QStringLiteral("old failure"));
    engine.push_line(QStringLiteral("core: failed to dial"), QStringLiteral("core: failed to dial"));
    EXPECT_EQ(engine.last_error.get(), QStringLiteral("core: failed to dial"));
    // An empty second argument isn't the same as none: it overwrites the stored error with
    // nothing.
    engine.push_line(QStringLiteral("a note"), QString());
    EXPECT_EQ(engine.last_error.get(), QString());
}

TEST(EngineObject, ManyWritersNeverTearTheLineList) {
    daza::Core engine;
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&engine, w] {
            for (int i = 0; i < 500; ++i) engine.push_line(QStringLiteral("w%1-%2").arg(w).arg(i), QString());
        });
    // Reads while the writers run, so a list seen between an append and its trim would show 15
    // lines. EXPECT, not ASSERT: returning early would destroy threads not yet joined, which ends
    // the process.
    for (int i = 0; i < 500; ++i) EXPECT_LE(engine.lines.get().size(), 14);
    for (std::thread& t : writers) t.join();
    // The writers pushed 2000 lines in total, so the list must be full once they have joined.
    EXPECT_EQ(engine.lines.get().size(), 14);
}

TEST(EngineObject, ProcessIsTakenOutExactlyOnce) {
    daza::Core engine;
    std::string error;
    daza::Process::Options opts;
    opts.program = "/bin/sh";
    opts.args = {"-c", "exit 0"};
    std::shared_ptr<daza::Process> p = daza::Process::start(opts, error);
    ASSERT_TRUE(p) << error;
    engine.proc.set(p);
    // The exit must be seen before running() is asked, or the answer would depend on timing.
    ASSERT_TRUE(p->wait_for(10.0));
    // An ended core stays in `proc` and no longer counts as running.
    EXPECT_FALSE(engine.running());
    EXPECT_EQ(engine.proc.get(), p);
    // exchange stores null and hands back the old pointer in one step, so of several callers that
    // want to end the process just one receives it; the second call here gets null.
    EXPECT_EQ(engine.proc.exchange(nullptr), p);
    EXPECT_EQ(engine.proc.exchange(nullptr), nullptr);
}
