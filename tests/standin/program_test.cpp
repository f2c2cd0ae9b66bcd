// The stand-in program as the run command starts it: it names itself on a health route,
// refuses loudly a port that is already in use, and keeps its state file across runs.
#include "support/test_env.h"
#include "transport/http.h"

#include <QDir>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

using daza::Json;

namespace {

// A loopback port that was free a moment ago.
int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port field stays zero, which asks the kernel to pick an unused port at bind.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 0;
    socklen_t len = sizeof addr;
    // bind leaves addr as it was, so the port the kernel chose has to be read back from the
    // socket.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Each test gets its own port and directory. Every program a test starts shares that port, so a
// second copy collides with a live first one, while a restart comes back at the same origin.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        port = free_port();
        // Zero is how free_port reports failure.
        ASSERT_GT(port, 0);
        // The random name keeps a state file from one test out of reach of another.
        dir = daza::test::temp_root() + QStringLiteral("/program-") + QUuid::createUuid().toString(QUuid::Id128);
        ASSERT_TRUE(QDir().mkpath(dir));
    }
    void TearDown() override {
        // This also visits programs that a test already stopped or that ended by themselves; for
        // those the wait returns at once.
        for (auto& p : running) {
            p->terminate();
            p->waitForFinished(5000);
        }
    }
    // Starts the program and waits until it says where it serves (or ends).
    QProcess* start(QStringList args) {
        auto p = std::make_unique<QProcess>();
        p->setProgram(QStringLiteral(DAZA_STANDIN_EXE));
        p->setArguments(QStringList{QStringLiteral("--port"), QString::number(port)} + args);
        p->start();
        p->waitForStarted(5000);
        // Waits for the first full line of output, for at most 100 rounds of 100 ms, about ten
        // seconds. The line is left unread. A program that ends early also ends the loop, so
        // callers check state() before sending requests.
        for (int i = 0; i < 100 && p->state() == QProcess::Running && !p->canReadLine(); ++i) p->waitForReadyRead(100);
        running.push_back(std::move(p));
        // The pointer stays good when the vector grows, because only the unique_ptr moves, not the
        // process object.
        return running.back().get();
    }
    void stop(QProcess* p) {
        p->terminate();
        ASSERT_TRUE(p->waitForFinished(5000));
        // Zero means the program handled the terminate request and left in its own way.
        EXPECT_EQ(p->exitCode(), 0);
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
    daza::Reply post(const std::string& path, const Json& body) const {
        return daza::request_json("POST", QString::fromStdString(origin() + path), body, {}, 5, false);
    }

    int port = 0;
    QString dir;
    std::vector<std::unique_ptr<QProcess>> running;
};

}  // namespace

TEST_F(Program, ASecondCopyOnThePortFailsLoudlyAndTheFirstKeepsServing) {
    QProcess* first = start({});
    ASSERT_EQ(first->state(), QProcess::Running);
    const daza::Reply health =
        daza::request_json("GET", QString::fromStdString(origin() + "/standin/health"), std::nullopt, {}, 5, false);
    EXPECT_EQ(health.status, 200);
    // The whole object is compared, so an extra field in the health reply fails the test too.
    EXPECT_EQ(health.payload, (Json{{"service", "daza_standin"}}));

    QProcess* second = start({});
    second->waitForFinished(5000);  // false when it has already ended
    ASSERT_EQ(second->state(), QProcess::NotRunning);
    // The exit code below only has meaning after a normal exit, not after a crash.
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(second->readAllStandardError().contains("cannot listen on 127.0.0.1:" + QByteArray::number(port)));

    EXPECT_EQ(first->state(), QProcess::Running);
    // No login comes first, so a 200 needs an account that already holds this key when the program
    // starts; the pulse route answers 401 to an unknown one.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(
            post("/api/phone/pulse", {{"mark", "m"}, {"mid", "M"}, {"client", "daza"}, {"key", "tok_ali_7f3c9a1e"}})
                .status,
            200);
}

TEST_F(Program, TheStateFileKeepsASignInAcrossARestart) {
    const QString state = dir + QStringLiteral("/standin-state.json");
    QProcess* first = start({QStringLiteral("--state"), state});
    ASSERT_EQ(first->state(), QProcess::Running);
    const daza::Reply in = post("/api/phone/login", {{"mark", "m"},
                                                     {"mid", "M"},
                                                     {"client", "daza"},
                                                     {"email_or_username", "sara"},
                                                     {"password", "sara-demo-pass"}});
    ASSERT_EQ(in.status, 200);
    // Login makes a random token each time, so the second run can only know this one from the
    // state file.
    const std::string token = daza::str_of(*in.payload, "key");
    // The first run must be gone before the second starts, since both listen on the same port.
    stop(first);

    QProcess* second = start({QStringLiteral("--state"), state});
    ASSERT_EQ(second->state(), QProcess::Running);
    const daza::Reply pulse =
        post("/api/phone/pulse", {{"mark", "m"}, {"mid", "M"}, {"client", "daza"}, {"key", token}});
    EXPECT_EQ(pulse.status, 200);
    EXPECT_EQ(daza::str_of(pulse.payload.value_or(Json()), "username"), "sara");
}

TEST_F(Program, AHostileServiceSendsWhatItsOptionsAsk) {
    QProcess* p = start({QStringLiteral("--long-detail"), QStringLiteral("5000"), QStringLiteral("--friends"),
                         QStringLiteral("1000"), QStringLiteral("--inbox"), QStringLiteral("300"),
                         QStringLiteral("--tickets"), QStringLiteral("250"), QStringLiteral("--pulse-bytes"),
                         QStringLiteral("100000"), QStringLiteral("--stories"), QStringLiteral("400"),
                         QStringLiteral("--presence"), QStringLiteral("1000"), QStringLiteral("--thread"),
                         QStringLiteral("80"), QStringLiteral("--long-message"), QStringLiteral("300000")});
    ASSERT_EQ(p->state(), QProcess::Running);
    const Json who = {{"mark", "m"}, {"mid", "M"}, {"client", "daza"}};
    Json sign_in = who;
    sign_in["email_or_username"] = "ali";
    sign_in["password"] = "ali-demo-pass";
    // The first sign-in is refused at length; the next goes through.
    const daza::Reply refused = post("/api/phone/login", sign_in);
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(daza::str_of(refused.payload.value_or(Json()), "detail").size(), 5000u);
    const daza::Reply in = post("/api/phone/login", sign_in);
    ASSERT_EQ(in.status, 200);
    Json signed_in = who;
    signed_in["key"] = daza::str_of(*in.payload, "key");

    const daza::Reply pulse = post("/api/phone/pulse", signed_in);
    ASSERT_EQ(pulse.status, 200);
    // The pulse route pads the broadcast text by exactly the missing bytes. A reply of 310 bytes
    // needs 99,690 more: 4,984 copies of a 20-character phrase make 99,680, and ten dots fill the
    // rest.
    EXPECT_EQ(pulse.payload->dump().size(), 100000u);

    // One list endpoint: op is merged into the signed-in body, list names the reply's array, and
    // at_least is the count expected from the options.
    struct Case {
        const char* path;
        Json op;
        const char* list;
        std::size_t at_least;
    };
    const Case cases[] = {
        {"/api/phone/friends", {{"op", "list"}}, "friends", 1000},
        {"/api/files/inbox", Json::object(), "files", 300},
        {"/api/support/tickets", Json::object(), "tickets", 250},
        {"/api/support/ticket/H7", Json::object(), "messages", 250},
        {"/api/phone/stories", {{"op", "list"}}, "stories", 400},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so one case's op does not carry over into the next.
        Json body = signed_in;
        body.update(c.op);
        const daza::Reply r = post(c.path, body);
        ASSERT_EQ(r.status, 200) << c.path;
        const Json* list = daza::member(*r.payload, c.list);
        ASSERT_TRUE(list && list->is_array()) << c.path;
        EXPECT_GE(list->size(), c.at_least) << c.path;
        // For friends, a default list holding just sara plus f0 to f999 gives 1001, inside 1000 to
        // 1005.
        EXPECT_LE(list->size(), c.at_least + 5) << c.path;  // the demo's own entries besides
    }

    // The chat book: a presence of the extra friends (every odd one online), and the thread with
    // sara ends in 80 messages of 4,000 characters and one of the length asked.
    Json list = signed_in;
    // With any other op the friends route hands the request to the chat instead of returning the
    // book.
    list["op"] = "list";
    const daza::Reply book = post("/api/phone/friends", list);
    ASSERT_EQ(book.status, 200);
    const Json& presence = book.payload->at("presence");
    // The 1000 extra names run from f0 to f999, so this pair is the end of the range, one odd and
    // one even.
    EXPECT_EQ(presence.at("f999"), true);
    EXPECT_EQ(presence.at("f998"), false);
    const Json& msgs = book.payload->at("msgs");
    // Fatal on purpose: the checks below index from the end and need these entries to exist.
    ASSERT_GE(msgs.size(), 81u);
    EXPECT_EQ(msgs.back().at("text").get<std::string>().size(), 300000u);
    EXPECT_EQ(msgs.back().at("from"), "sara");
    // The entry just before the long one is the last of the 80 regular messages.
    EXPECT_EQ(msgs[msgs.size() - 2].at("text").get<std::string>().size(), 4000u);
}
