// The stand-in's port and its state file: a port in use is refused, and a stand-in given
// a state file keeps accounts, tokens and every area's data across a restart.
#include "standin.h"

#include "support/test_env.h"
#include "transport/constants.h"
#include "transport/http.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using daza::Json;
using daza::standin::Options;
using daza::standin::StandIn;

namespace {

// Builds the fields that the requests here share. An empty `key` is left out instead of sent as an
// empty string, which is the form sign_in needs before it has a token. Accounts are told apart by
// "key" alone, so the fixed "mid" can serve both demo accounts.
Json identity(const std::string& key) {
    Json body = {{"mark", daza::MARK.toStdString()}, {"mid", "3BD7FA860C2FD9C88D99BE50F5091962"}, {"client", "daza"}};
    if (!key.empty()) body["key"] = key;
    return body;
}

daza::Reply post(const StandIn& server, const std::string& path, const Json& body) {
    return daza::request_json("POST", server.url(path), body, {}, 5, false);
}

// A file that cannot be opened gives a marker text instead of an empty string, so a comparison
// with expected contents fails visibly.
std::string read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
    return f.readAll().toStdString();
}

// Returns void because gtest's ASSERT macros need that. A failed open ends only this helper, not
// the test that called it. The QFile destructor flushes and closes, so the bytes are on disk
// before a server starts.
void write_all(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

class StateFile : public ::testing::Test {
protected:
    void SetUp() override {
        // A new UUID per test gives each its own folder, so the first start finds no state file
        // unless the test wrote one.
        dir = daza::test::temp_root() + QStringLiteral("/standin-") + QUuid::createUuid().toString(QUuid::Id128);
        ASSERT_TRUE(QDir().mkpath(dir));
        file = dir + QStringLiteral("/state.json");
    }
    // Gives null when the server does not start, so callers assert on the pointer before using it.
    // Destroying the returned pointer is how these tests end a run before the restart.
    std::unique_ptr<StandIn> start_with_file() {
        Options o;
        o.state_file = file.toStdString();
        auto s = std::make_unique<StandIn>(o);
        if (!s->start()) return nullptr;
        return s;
    }
    // Signs in and returns the token the service issued.
    static std::string sign_in(const StandIn& server, const std::string& who, const std::string& password) {
        Json body = identity("");
        body["email_or_username"] = who;
        body["password"] = password;
        const daza::Reply r = post(server, "/api/phone/login", body);
        // Any status but 200, or a reply without a payload, becomes an empty string, which a
        // caller can test as a failed sign-in.
        return r.status == 200 && r.payload ? daza::str_of(*r.payload, "key") : std::string();
    }
    QString dir;
    QString file;
};

}  // namespace

TEST(StandInPort, APortInUseIsRefusedNotShared) {
    StandIn first;
    ASSERT_TRUE(first.start());
    Options o;
    // Takes the port the running server really got, so the clash does not depend on a fixed number
    // being free.
    o.port = first.port();
    StandIn second(o);
    EXPECT_FALSE(second.start());
    // The first one still answers every request alone.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(post(first, "/api/phone/pulse", identity("tok_ali_7f3c9a1e")).status, 200);

    // Once the port is free again it can be taken at once.
    first.stop();
    StandIn third(o);
    EXPECT_TRUE(third.start());
}

TEST_F(StateFile, SignInsAndAreaDataSurviveARestart) {
    std::string token;
    {
        auto server = start_with_file();
        ASSERT_TRUE(server);
        token = sign_in(*server, "sara", "sara-demo-pass");
        ASSERT_FALSE(token.empty());
        Json report = identity(token);
        report["kind"] = "note";
        report["text"] = u8"سلام";
        ASSERT_EQ(post(*server, "/api/agent/feedback", report).status, 200);
        {
            // An area's own record travels with the rest.
            std::lock_guard<std::mutex> lock(server->state().mutex);
            // The block ends the lock before keep_state is called: std::mutex is not recursive,
            // and to_json expects the mutex to be held.
            server->state().areas["shop"] = {{"orders", Json::array({"o-1"})}};
        }
        EXPECT_TRUE(server->keep_state());
    }
    // Nothing but the state file is left in its folder.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("state.json")});
    // The state includes account passwords and sign-in tokens, so neither the group nor others may
    // read the file. The mask picks out those two read bits, and both must be 0.
    EXPECT_EQ(QFile(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    auto again = start_with_file();
    ASSERT_TRUE(again);
    // The token issued before the restart still opens the account.
    const daza::Reply pulse = post(*again, "/api/phone/pulse", identity(token));
    EXPECT_EQ(pulse.status, 200);
    ASSERT_TRUE(pulse.payload);
    EXPECT_EQ(daza::str_of(*pulse.payload, "username"), "sara");
    // Locked only after the pulse reply has arrived. Handlers take this mutex on worker threads,
    // so a request posted while holding it would wait on a handler that waits on the lock.
    std::lock_guard<std::mutex> lock(again->state().mutex);
    // An ASSERT, because the next line indexes element 0 and must not run on an empty vector.
    ASSERT_EQ(again->state().feedback.size(), 1u);
    EXPECT_EQ(again->state().feedback[0]["text"], u8"سلام");
    EXPECT_EQ(again->state().areas["shop"], (Json{{"orders", Json::array({"o-1"})}}));
    EXPECT_NE(again->state().account_by_name("ali"), nullptr);
}

TEST_F(StateFile, SignOutIsKeptToo) {
    std::string token;
    {
        auto server = start_with_file();
        ASSERT_TRUE(server);
        token = sign_in(*server, "ali", "ali-demo-pass");
        // keep_state is not called here, unlike in the test above, so the sign-out has to reach
        // the file through the server's own work before the block destroys it.
        ASSERT_EQ(post(*server, "/api/phone/logout", identity(token)).status, 200);
    }
    auto again = start_with_file();
    ASSERT_TRUE(again);
    EXPECT_EQ(post(*again, "/api/phone/pulse", identity(token)).status, 401);
}

TEST_F(StateFile, AnUnreadableFileIsKeptAsideAndTheDemoDataStarts) {
    // Three ways to be unusable: JSON cut off midway, valid JSON that is not an object, and an
    // object whose format number is 99.
    for (const std::string& bad : {std::string("{\"format\": 1, \"accounts\": "), std::string("[]"),
                                  std::string("{\"format\": 99, \"accounts\": []}")}) {
        SCOPED_TRACE(bad);
        write_all(file, bad);
        auto server = start_with_file();
        ASSERT_TRUE(server);
        // Each pass reuses the same folder, so the second and third passes also need an earlier
        // ".bad" file to be replaced by the newer contents.
        EXPECT_EQ(read_all(file + QStringLiteral(".bad")), bad);
        // A token from the seeded demo data is accepted without a sign-in, which shows that
        // seeding took place after the file was rejected.
        EXPECT_EQ(post(*server, "/api/phone/pulse", identity("tok_ali_7f3c9a1e")).status, 200);
        EXPECT_NE(read_all(file), bad);
    }
}
