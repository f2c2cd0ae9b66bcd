#include "pages_base/idem.h"
#include "service/daza_api.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace daza;

namespace {

// A session as a service client would hold it, with its file as a string: every save
// writes the whole dictionary; a restart reads it back.
class FakeSession : public SessionAccess {
public:
    Json session = Json::object();
    std::vector<std::string> saves;  // what each save wrote
    bool fail_saves = false;

    void edit(const std::function<void(Json&)>& change) override { change(session); }
    void save() override {
        if (fail_saves) throw std::runtime_error("disk full");
        saves.push_back(session.dump());
    }
    // The program starting again from the last file written.
    FakeSession restarted() const {
        FakeSession next;
        next.session = Json::parse(saves.back());
        return next;
    }
};

// A client that exposes its session the way DazaApi does.
class FakeApi {
public:
    Json session_ = Json::object();
    int saved = 0;
    template <class F>
    auto with_session(F&& fn) {
        std::lock_guard<std::mutex> lock(mu_);
        return fn(session_);
    }
    void save() { ++saved; }

private:
    std::mutex mu_;
};

bool is_v4_key(const QString& key) {
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$"));
    return re.match(key).hasMatch();
}

const QString kSlot = QStringLiteral("gift_ali_r_5");

}  // namespace

TEST(IdemKeys, FirstGetMakesAndSavesAKeyLaterGetsReturnIt) {
    FakeSession s;
    QString key = _idem_get(s, kSlot);
    EXPECT_TRUE(is_v4_key(key)) << key.toStdString();
    ASSERT_EQ(s.saves.size(), 1u);
    EXPECT_EQ(Json::parse(s.saves[0])["gold_idem"][kSlot.toStdString()], key.toStdString());

    EXPECT_EQ(_idem_get(s, kSlot), key);
    EXPECT_EQ(s.saves.size(), 1u);  // nothing new to write

    QString other = _idem_get(s, QStringLiteral("gift_ali_r_6"));
    EXPECT_NE(other, key);
    EXPECT_EQ(s.saves.size(), 2u);
}

TEST(IdemKeys, KeysAreFreshEachTime) {
    FakeSession s;
    QSet<QString> keys;
    for (int i = 0; i < 200; ++i) {
        QString k = _idem_get(s, QStringLiteral("slot_%1").arg(i));
        EXPECT_TRUE(is_v4_key(k)) << k.toStdString();
        keys.insert(k);
    }
    EXPECT_EQ(keys.size(), 200);
}

TEST(IdemKeys, DropThenGetGivesANewKey) {
    FakeSession s;
    QString first = _idem_get(s, kSlot);
    _idem_drop(s, kSlot);
    EXPECT_EQ(s.saves.size(), 2u);
    EXPECT_FALSE(Json::parse(s.saves.back())["gold_idem"].contains(kSlot.toStdString()));
    QString second = _idem_get(s, kSlot);
    EXPECT_NE(second, first);
    EXPECT_TRUE(is_v4_key(second));
}

TEST(IdemKeys, DropOfAnAbsentSlotWritesNothing) {
    FakeSession none;  // no store at all
    _idem_drop(none, kSlot);
    EXPECT_TRUE(none.saves.empty());
    EXPECT_FALSE(none.session.contains("gold_idem"));

    FakeSession other;
    _idem_get(other, QStringLiteral("gift_bob_1"));
    _idem_drop(other, kSlot);
    EXPECT_EQ(other.saves.size(), 1u);
}

TEST(IdemKeys, DamagedStoreIsReplacedOnGetAndLeftAloneOnDrop) {
    for (const Json& damaged : {Json::array({"x"}), Json("text"), Json(7), Json(nullptr)}) {
        FakeSession s;
        s.session = Json{{"theme", "tovrin"}, {"gold_idem", damaged}, {"volume", 40}};
        _idem_drop(s, kSlot);
        EXPECT_TRUE(s.saves.empty());
        EXPECT_EQ(s.session["gold_idem"], damaged);

        QString key = _idem_get(s, kSlot);
        const Json& store = s.session["gold_idem"];
        ASSERT_TRUE(store.is_object()) << damaged.dump();
        EXPECT_EQ(store.size(), 1u);
        EXPECT_EQ(store[kSlot.toStdString()], key.toStdString());
        // The store keeps its place among the session's keys.
        EXPECT_EQ(s.session.begin().key(), "theme");
        EXPECT_EQ(std::next(s.session.begin()).key(), "gold_idem");
    }
}

TEST(IdemKeys, EmptyEntriesGetANewKeyOthersAreReturnedAsText) {
    for (const Json& empty : {Json(""), Json(nullptr), Json(0), Json(false)}) {
        FakeSession s;
        s.session["gold_idem"] = Json{{kSlot.toStdString(), empty}};
        EXPECT_TRUE(is_v4_key(_idem_get(s, kSlot))) << empty.dump();
        EXPECT_EQ(s.saves.size(), 1u);
    }
    FakeSession s;
    s.session["gold_idem"] = Json{{"n", 12345}, {"k", "abc"}};
    EXPECT_EQ(_idem_get(s, QStringLiteral("n")), QStringLiteral("12345"));
    EXPECT_EQ(_idem_get(s, QStringLiteral("k")), QStringLiteral("abc"));
    EXPECT_TRUE(s.saves.empty());
}

TEST(IdemKeys, PendingKeySurvivesARestartAndASignOutAndStaysWithItsAccount) {
    FakeSession before;
    before.session = Json{{"mid", "M1"}, {"key", "t0k"}, {"username", "Ali"}};
    QString key = _idem_get(before, kSlot);
    // Kept under the account's name.
    EXPECT_EQ(Json::parse(before.saves.back())["gold_idem"], (Json{{"ali:" + kSlot.toStdString(), key.toStdString()}}));

    FakeSession after = before.restarted();
    EXPECT_EQ(_idem_get(after, kSlot), key);
    EXPECT_TRUE(after.saves.empty());

    // Signed out (the name stays for the card): still ali's, still pending.
    after.session.erase("key");
    EXPECT_EQ(_idem_get(after, kSlot), key);
    EXPECT_EQ(_idem_held(after, kSlot), key);

    // bob signs in: the same gift is another operation with a key of its own, and dropping
    // it leaves ali's alone.
    after.session["username"] = "bob";
    after.session["key"] = "t1k";
    EXPECT_TRUE(_idem_held(after, kSlot).isEmpty());
    const QString bobs = _idem_get(after, kSlot);
    EXPECT_TRUE(is_v4_key(bobs));
    EXPECT_NE(bobs, key);
    _idem_drop(after, kSlot);
    EXPECT_TRUE(_idem_held(after, kSlot).isEmpty());

    // ali again, after another restart: his key is there as he left it.
    FakeSession again = after.restarted();
    again.session["username"] = "ali";
    again.session["key"] = "t2k";
    EXPECT_EQ(_idem_get(again, kSlot), key);
    EXPECT_EQ(again.session["gold_idem"].size(), 1u);
}

TEST(IdemKeys, SlotsKeptWithoutANameGoToTheAccountSignedInWhenTheFileIsRead) {
    const Json old_store{{"gift_bob_5", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
                         {"sara:gift_bob_5", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
                         {"ali:gift_cy_1", "cccccccccccccccccccccccccccccccc"},
                         {"gift_cy_1", "dddddddddddddddddddddddddddddddd"}};
    struct Case {
        const char* name;
        Json session;
        Json store_after;
    };
    const Case cases[] = {
        // The store was emptied at every sign-out until now: a nameless slot is the signed-in
        // account's, unless that account already has the slot under its name.
        {"ali signed in",
         Json{{"key", "t"}, {"username", "ali"}, {"gold_idem", old_store}},
         Json{{"ali:gift_bob_5", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
              {"sara:gift_bob_5", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
              {"ali:gift_cy_1", "cccccccccccccccccccccccccccccccc"}}},
        // Nobody signed in: nobody can say whose they are; they stay, used by no account.
        {"signed out", Json{{"username", "ali"}, {"gold_idem", old_store}}, old_store},
        {"no name", Json{{"key", "t"}, {"gold_idem", old_store}}, old_store},
        {"damaged store", Json{{"key", "t"}, {"username", "ali"}, {"gold_idem", "x"}}, Json("x")},
    };
    for (const auto& c : cases) {
        Json s = c.session;
        DazaApi::own_idem_slots(s);
        EXPECT_EQ(s["gold_idem"], c.store_after) << c.name;
    }
    // Read through the store, ali gets the adopted key back, sara her own, bob nothing.
    FakeSession ali;
    ali.session = cases[0].session;
    DazaApi::own_idem_slots(ali.session);
    EXPECT_EQ(_idem_get(ali, QStringLiteral("gift_bob_5")), QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    ali.session["username"] = "sara";
    EXPECT_EQ(_idem_get(ali, QStringLiteral("gift_bob_5")), QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
    ali.session["username"] = "bob";
    EXPECT_TRUE(_idem_held(ali, QStringLiteral("gift_bob_5")).isEmpty());
}

TEST(IdemKeys, FailedSaveReachesTheCallerWithTheKeyKeptInMemory) {
    FakeSession s;
    s.fail_saves = true;
    EXPECT_THROW(_idem_get(s, kSlot), std::runtime_error);
    ASSERT_TRUE(s.session["gold_idem"].contains(kSlot.toStdString()));
    const std::string kept = s.session["gold_idem"][kSlot.toStdString()];
    s.fail_saves = false;
    EXPECT_EQ(_idem_get(s, kSlot).toStdString(), kept);  // same key for the retry
}

TEST(IdemKeys, WorksOnAClientWithGuardedSession) {
    FakeApi api;
    QString key = _idem_get(api, kSlot);
    EXPECT_TRUE(is_v4_key(key));
    EXPECT_EQ(api.saved, 1);
    EXPECT_EQ(_idem_get(api, kSlot), key);
    _idem_drop(api, kSlot);
    EXPECT_EQ(api.saved, 2);
    EXPECT_TRUE(api.session_["gold_idem"].empty());
}

// A key taken at ali's press is forgotten by its own name when the answer comes, whoever the
// session names by then; a key of sara's for the same slot stays, and a failed save still
// hands out and forgets the key in memory.
TEST(IdemKeys, AKeyTakenAtThePressIsForgottenUnderItsOwnAccount) {
    FakeSession s;
    s.session = Json{{"username", "ali"}, {"key", "tok_ali"}};
    const IdemKey ali = _idem_take(s, kSlot);
    EXPECT_TRUE(is_v4_key(ali.key));
    EXPECT_EQ(ali.name, "ali:" + kSlot.toStdString());
    EXPECT_EQ(_idem_take(s, kSlot).key, ali.key);

    s.session["username"] = "sara";
    s.session["key"] = "tok_sara";
    const IdemKey sara = _idem_take(s, kSlot);
    EXPECT_NE(sara.key, ali.key);

    _idem_forget(s, ali.name);
    EXPECT_EQ(s.session["gold_idem"], (Json{{"sara:" + kSlot.toStdString(), sara.key.toStdString()}}));
    EXPECT_EQ(Json::parse(s.saves.back())["gold_idem"], s.session["gold_idem"]);
    const size_t saves = s.saves.size();
    _idem_forget(s, ali.name);  // nothing left to forget: nothing written
    EXPECT_EQ(s.saves.size(), saves);

    s.fail_saves = true;
    const IdemKey kept = _idem_take(s, QStringLiteral("gift_bob_1"));
    EXPECT_TRUE(is_v4_key(kept.key));
    _idem_forget(s, kept.name);
    EXPECT_FALSE(s.session["gold_idem"].contains(kept.name));
}
