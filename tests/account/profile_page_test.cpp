// The profile page against the stand-in: the identity card, the picture, the name styles,
// the profile photo, the password reset and change, and sign-out.
#include "cpu_clock.h"
#include "ui_gap.h"
#include "account/cards.h"
#include "account/photo_picker.h"
#include "account/profile_page.h"
#include "reading_side.h"
#include "page_fixture.h"
#include "support/picture_bomb.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <string>
#include <vector>

using namespace daza;
using daza::test::StandInPage;

namespace {

// Lets Persian labels and the middle dot in expected texts compare as characters.
QString u(const char* s) { return QString::fromUtf8(s); }

// Encodes a plain one-colour picture in memory, so no picture files are needed. One flat colour
// also lets a test recognise the picture by a single pixel after it has been compressed and
// scaled.
QByteArray image_bytes(int w, int h, const char* format, QColor colour = QColor(200, 60, 30)) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// Adds a page and a scripted photo picker to the signed-out window and local server of the base
// fixture. A test sets "picked", clicks, and then reads the page and the requests the server
// received.
struct ProfileFixture : StandInPage {
    void SetUp() override {
        StandInPage::SetUp();
        // Replaces the file dialog, which would otherwise wait for a person. The base set-up runs
        // first, so the language and the server are ready before any page is made.
        set_photo_picker([this](QWidget*, const QString& title, const QString& filter) {
            ++picks;
            pick_title = title;
            pick_filter = filter;
            return picked;
        });
    }
    void TearDown() override {
        // The picker holds a pointer to this fixture, so it is removed before the fixture goes
        // away; left in place, a later call would reach a destroyed object.
        set_photo_picker({});
        StandInPage::TearDown();
    }
    // Not part of SetUp, so a test can sign in or store a sync first. Calling it again replaces
    // the page with a fresh one.
    void make() { page = std::make_unique<ProfilePage>(desk.get()); }
    // The base TearDown calls this after pending work has settled and before it destroys the
    // window, because the page holds a pointer to that window.
    void drop_page() override { page.reset(); }

    // Writes into the temporary folder, which is deleted with the fixture. The file is closed on
    // return, so the page reads it complete.
    QString file(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(u(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Finds a button by its exact text. A missing one is recorded as a failure and gives null,
    // which click() skips so the test goes on without crashing.
    QPushButton* button(const QString& text) {
        for (auto* b : page->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    // Waits until the work started by the click has finished, so the checks that follow see the
    // final status line and the requests sent.
    void click(const QString& text) {
        if (QPushButton* b = button(text)) b->click();
        settle();
    }
    // Reads the layout afresh on each call, since the list can be refilled after a reload and
    // buttons kept from before may be gone. Cards and other items that are not buttons are passed
    // over.
    QList<QPushButton*> style_buttons() {
        QList<QPushButton*> out;
        for (int i = 0; i < page->styles->count(); ++i)
            if (auto* b = qobject_cast<QPushButton*>(page->styles->itemAt(i)->widget())) out << b;
        return out;
    }
    QTemporaryDir dir;
    // The path the picker returns next; left empty, it plays a cancelled dialog.
    QString picked;
    // Counts the times the dialog was asked for, so a test can show that it never opened.
    int picks = 0;
    QString pick_title, pick_filter;
    std::unique_ptr<ProfilePage> page;
};

}  // namespace

// Checks the page as built, before on_show() and without signing in.
TEST_F(ProfileFixture, BuildsTheControls) {
    make();
    EXPECT_EQ(page->kicker->text(), u("YOU"));
    EXPECT_EQ(page->face->size(), QSize(96, 96));
    EXPECT_EQ(page->who->objectName(), u("card"));
    // Plain text matters because the card shows values from the service, which must not be read as
    // markup.
    EXPECT_EQ(page->who->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->old_box->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->new_box->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->reset_box->placeholderText(), u("Email or username"));
    QStringList all;
    for (auto* b : page->findChildren<QPushButton*>()) all << b->text();
    // Only the four fixed buttons exist at this point; style buttons come with the service's list.
    EXPECT_EQ(all, (QStringList{u("Profile photo"), u("Email password reset"), u("Change password"), u("Log out")}));
}

// Follows one visit in order: the card from stored data, then the picture and styles from the
// replies, then saving a style.
TEST_F(ProfileFixture, ShowsWhoPictureAndStyles) {
    sign_in();
    // Fills the client's stored sync in advance; the card checks before settle() depend on it.
    desk->client->sync_bundle(true);
    // A picture the service already holds for sara.
    ASSERT_EQ(desk->client->_post(u("/api/phone/chatmedia"),
                                  Json{{"op", "avatar_put"},
                                       {"image", image_bytes(300, 150, "PNG").toBase64().toStdString()}})
                  .status,
              200);
    // Forgets the set-up requests, so the later checks see only what the page itself sent.
    server.clear_received();
    make();
    page->on_show();
    // The card comes from the stored sync at once, before any answer.
    const QStringList who = page->who->text().split(QLatin1Char('\n'));
    // Checked before settle() on purpose: waiting first would also pass if the card were painted
    // only after an answer.
    EXPECT_EQ(who.value(0), u("@sara"));
    EXPECT_TRUE(who.contains(u("Level 5")));
    EXPECT_TRUE(who.contains(u("Balance: 12 gold")));
    EXPECT_TRUE(who.contains(u("Staff")));
    EXPECT_TRUE(who.contains(u("XP 1100  ·  next 1258")));
    EXPECT_TRUE(who.contains(u("Plan is active")));
    settle();

    QStringList labels;
    QList<bool> enabled;
    for (auto* b : style_buttons()) {
        labels << b->text();
        enabled << b->isEnabled();
    }
    // A locked style stays in the list with a suffix but cannot be clicked.
    EXPECT_EQ(labels, (QStringList{u("ساده"), u("طلایی"), u("نئون · Locked")}));
    EXPECT_EQ(enabled, (QList<bool>{true, true, false}));
    // The stored 300 × 150 picture is scaled to fit the 96-pixel square with its shape kept: 96
    // wide and 48 high.
    EXPECT_EQ(page->face->pixmap(Qt::ReturnByValue).size(), QSize(96, 48));
    EXPECT_EQ(server.last("/api/phone/chatmedia")->json()->at("username"), "sara");

    // The second style is the golden one; the request names it by its id, "gold", not by its
    // label.
    style_buttons()[1]->click();
    settle();
    EXPECT_EQ(page->status->text(), u("Style saved"));
    EXPECT_EQ(server.last("/api/phone/id-style")->json()->at("nick_id"), "gold");
    // Fetched again after saving, to show that the list is neither emptied nor doubled.
    EXPECT_EQ(style_buttons().size(), 3);
}

// Even a 404 reply keeps its usable styles, shown under a "Soon" card.
TEST_F(ProfileFixture, StyleListRepliesOfEveryKind) {
    sign_in();
    make();
    // The text, the number 3, the blank id and the missing id are dropped. The number 9 becomes
    // the label "9", and " a&b " is trimmed and used as the label because its own is empty. For
    // "unlocked", both 1 and "yes" count as true, so neither button gets the locked suffix.
    server.script("/api/phone/id-styles",
                  standin::Answer::json(404, {{"nicks", {"text", 3, {{"id", "  "}}, {{"label_fa", "no id"}},
                                                         {{"id", 9}, {"unlocked", 1}},
                                                         {{"id", " a&b "}, {"label_fa", ""}, {"unlocked", "yes"}}}}}));
    server.script("/api/phone/chatmedia", standin::Answer::json(200, {{"image", "bm90IGEgcGljdHVyZQ=="}}));
    page->on_show();
    settle();
    QStringList shown;
    for (int i = 0; i < page->styles->count(); ++i) {
        QWidget* w = page->styles->itemAt(i)->widget();
        if (auto* l = qobject_cast<QLabel*>(w)) shown << QStringLiteral("card: ") + l->text();
        if (auto* b = qobject_cast<QPushButton*>(w)) shown << b->text();
    }
    // The ampersand is doubled because a button takes a single one as the mark of a shortcut key
    // and would not paint it.
    EXPECT_EQ(shown, (QStringList{u("card: Soon"), u("9"), u("a&&b")}));
    EXPECT_TRUE(page->face->pixmap(Qt::ReturnByValue).isNull());

    // No connection: the last list stays and the status line says why.
    service_down();
    page->on_show();
    settle();
    EXPECT_EQ(page->status->text(), t("net_down"));
    // One card and two buttons, the same three items as before the failed reload.
    EXPECT_EQ(page->styles->count(), 3);
}

// Showing the page, changing the password and picking a photo each ask for sign-in once, hence
// three gates. The photo gate comes before the picker, and the typed password survives.
TEST_F(ProfileFixture, SignedOutAsksForSignIn) {
    make();
    page->on_show();
    // Eleven characters, enough to pass the length test, so the click gets as far as the sign-in
    // check.
    page->new_box->setText(u("long enough"));
    click(u("Change password"));
    click(u("Profile photo"));
    EXPECT_EQ(page->status->text(), t("need_login"));
    EXPECT_EQ(desk->gates, 3);
    EXPECT_EQ(picks, 0);
    EXPECT_EQ(page->who->text(), QString());
    EXPECT_EQ(server.received().size(), 0u);
    EXPECT_EQ(page->new_box->text(), u("long enough"));
}

// The page tests a photo's size first, then its content, and sends nothing unless both pass. The
// limit is 1500000 bytes, that size included.
TEST_F(ProfileFixture, PhotoUploadAndRefusals) {
    sign_in();
    make();
    QByteArray jpeg = image_bytes(40, 40, "JPEG", QColor(10, 200, 90));
    struct Case {
        const char* name;
        QString path;
        QString want;
    };
    // Wrong in two ways, one byte over the limit and not a JPEG, so the message tells which test
    // runs first.
    QByteArray big_png = image_bytes(8, 8, "PNG");
    big_png.append(QByteArray(1500001 - big_png.size(), '\0'));
    // Zero bytes after the end of a JPEG do not disturb its decoding, so padding gives a valid
    // photo of exactly 1500000 bytes; one more byte makes the refused twin.
    QByteArray limit_jpeg = jpeg;
    limit_jpeg.append(QByteArray(1500000 - jpeg.size(), '\0'));
    QByteArray over_jpeg = limit_jpeg + QByteArray(1, '\0');
    const Case refused[] = {
        {"a PNG named .jpg", file("p.jpg", image_bytes(8, 8, "PNG")), t("image_bad")},
        {"an empty file", file("e.jpg", QByteArray()), t("image_bad")},
        {"one byte", file("o.jpg", QByteArray("\xFF", 1)), t("image_bad")},
        {"too large comes first", file("b.jpg", big_png), t("image_big")},
        {"a JPEG one byte over", file("over.jpg", over_jpeg), t("image_big")},
        {"a file that cannot be read", dir.filePath(u("missing.jpg")), t("image_bad")},
    };
    for (const Case& c : refused) {
        picked = c.path;
        click(u("Profile photo"));
        EXPECT_EQ(page->status->text(), c.want) << c.name;
    }
    EXPECT_EQ(hits("/api/phone/chatmedia"), 0);
    EXPECT_EQ(pick_title, u("Profile photo"));
    EXPECT_EQ(pick_filter, u("JPEG (*.jpg *.jpeg)"));

    // Cancelling changes nothing.
    page->status->setText(u("as it was"));
    picked.clear();
    click(u("Profile photo"));
    EXPECT_EQ(page->status->text(), u("as it was"));

    // Exactly at the limit goes out whole, and the page reloads the service's copy.
    picked = file("limit.jpg", limit_jpeg);
    click(u("Profile photo"));
    settle();
    EXPECT_EQ(page->status->text(), u("Photo saved"));
    // Upload and reload use the same path, so last() would give the reload; the upload is found by
    // its "op". If there is none, the empty request fails the path assertion below.
    const auto put = [&] {
        for (const auto& r : server.received())
            if (r.path == "/api/phone/chatmedia" && r.json()->at("op") == "avatar_put") return r;
        return standin::Received{};
    }();
    ASSERT_EQ(put.path, "/api/phone/chatmedia");
    EXPECT_EQ(put.json()->at("image"), limit_jpeg.toBase64().toStdString());
    // Only the identity fields, "op" and "image": no file name or type.
    const Json put_body = *put.json();
    for (const auto& [name, value] : put_body.items())
        EXPECT_TRUE(name == "mark" || name == "mid" || name == "client" || name == "key" || name == "op" ||
                    name == "image")
            << name;
    EXPECT_EQ(server.last("/api/phone/chatmedia")->json()->at("op"), "avatar_of");
    EXPECT_EQ(page->face->pixmap(Qt::ReturnByValue).size(), QSize(96, 96));
    // The middle pixel shows that the user's own green photo came back. The tolerance of 12 covers
    // JPEG loss and the scaling from 40 to 96 pixels.
    const QColor c = page->face->pixmap(Qt::ReturnByValue).toImage().pixelColor(48, 48);
    EXPECT_NEAR(c.green(), 200, 12);

    // A refusal by the service shows its message and does not reload.
    server.clear_received();
    // Scripted for one request only. The single hit counted below is the refused upload; a reload
    // would have made it two.
    server.script_once("/api/phone/chatmedia", standin::Answer::json(413, {{"detail", "Too big for us"}}));
    picked = file("j.jpg", jpeg);
    click(u("Profile photo"));
    EXPECT_EQ(page->status->text(), u("Too big for us"));
    EXPECT_EQ(hits("/api/phone/chatmedia"), 1);
}

// No sign-in is needed here, because a person who forgot the password cannot sign in.
TEST_F(ProfileFixture, PasswordResetWorksSignedOut) {
    make();
    page->reset_box->setText(u(" s "));
    // Length is counted after trimming: " s " is one character, so nothing is sent and the box
    // keeps its text for correction.
    click(u("Email password reset"));
    EXPECT_EQ(page->status->text(), t("support_short"));
    EXPECT_EQ(page->reset_box->text(), u(" s "));
    EXPECT_EQ(server.received().size(), 0u);

    page->reset_box->setText(u(" sara "));
    click(u("Email password reset"));
    EXPECT_EQ(page->status->text(), u("If the account exists, the email goes out"));
    EXPECT_EQ(page->reset_box->text(), QString());
    EXPECT_EQ(desk->gates, 0);
    const Json sent = *server.last("/api/password/reset")->json();
    // Compares the whole body, so any extra field, such as the client's identity, would fail. The
    // name goes out trimmed.
    EXPECT_EQ(sent, (Json{{"email_or_username", "sara"}}));

    // Any answer with a status empties the box; no answer keeps it.
    server.script_once("/api/password/reset", standin::Answer::json(429, {{"detail", "Slow down"}}));
    page->reset_box->setText(u("sara"));
    click(u("Email password reset"));
    EXPECT_EQ(page->status->text(), u("Slow down"));
    EXPECT_EQ(page->reset_box->text(), QString());
    // Without an answer the text stays, so the user can try again without retyping.
    service_down();
    page->reset_box->setText(u("sara"));
    click(u("Email password reset"));
    EXPECT_EQ(page->status->text(), t("net_down"));
    EXPECT_EQ(page->reset_box->text(), u("sara"));
}

// Follows a change through its stages: length test, sign-in, the service's verdict, then the
// stored password.
TEST_F(ProfileFixture, PasswordChange) {
    make();
    // The length test comes first, also signed out.
    page->old_box->setText(u("sara-demo-pass"));
    // Seven characters, one fewer than the eight accepted below. The gate count stays 0 because
    // the length test returns before the sign-in check.
    page->new_box->setText(u("1234567"));
    click(u("Change password"));
    EXPECT_EQ(page->status->text(), t("profile_short_pw"));
    EXPECT_EQ(desk->gates, 0);
    EXPECT_EQ(page->new_box->text(), u("1234567"));

    sign_in();
    // A wrong current password: the service's message, both boxes emptied.
    page->old_box->setText(QString());
    // Eight spaces count as eight characters: passwords are not trimmed, and an empty current
    // password is still sent for the service to judge.
    page->new_box->setText(u("        "));
    click(u("Change password"));
    EXPECT_EQ(page->status->text(), u("The current password is not right."));
    const Json sent = *server.last("/api/password/change")->json();
    EXPECT_EQ(sent.at("old_password"), "");
    EXPECT_EQ(sent.at("password"), "        ");
    EXPECT_EQ(page->old_box->text(), QString());
    EXPECT_EQ(page->new_box->text(), QString());

    page->old_box->setText(u("sara-demo-pass"));
    // The double space and the trailing one must reach the account unchanged, or the user could
    // not sign in with what was typed.
    page->new_box->setText(u("a new  pass "));
    click(u("Change password"));
    EXPECT_EQ(page->status->text(), u("Password changed"));
    EXPECT_EQ(page->old_box->text(), QString());
    EXPECT_EQ(page->new_box->text(), QString());
    EXPECT_EQ(server.state().account_by_name("sara")->password, "a new  pass ");
}

// The page does not sign out by itself; it asks the window, which counts the request here.
TEST_F(ProfileFixture, LogOutGoesThroughTheWindow) {
    make();
    click(u("Log out"));
    EXPECT_EQ(desk->logouts, 1);
}

// Covers both directions: a huge picture received from the service and one picked by the user.
TEST_F(ProfileFixture, AHugePictureIsRefusedWithoutHoldingThePage) {
    sign_in();
    make();
    const QByteArray& bomb = test::shared_png_bomb();
    server.script("/api/phone/chatmedia", standin::Answer::json(200, {{"image", bomb.toBase64().toStdString()}}));
    // Started before on_show() and stopped once all has settled, so the longest pause covers
    // receiving and refusing the picture.
    test::UiGapProbe gap;
    page->on_show();
    settle();
    gap.stop();
    // Refused like any reply that is no picture; the rest of the page fills.
    EXPECT_TRUE(page->face->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_GT(page->styles->count(), 0);
    EXPECT_LT(gap.longest(), 1000);

    // A photo of the user's own that states 30000 x 30000 pixels is not sent.
    server.clear_received();
    // A real 16 × 16 JPEG whose header states a far larger size. The file is small, so the byte
    // limit does not stop it and the stated dimensions must.
    picked = file("huge.jpg", test::jpeg_claiming(image_bytes(16, 16, "JPEG"), test::BOMB_SIDE, test::BOMB_SIDE));
    click(u("Profile photo"));
    settle();
    EXPECT_EQ(page->status->text(), u("That file is not a photo"));
    EXPECT_FALSE(server.last("/api/phone/chatmedia"));
}

// The service's copy of the user's picture, offered as a bomb: no picture is shown, as for a
// reply that is no picture at all, nothing is decoded anywhere in the program, and the rest of
// the page fills.
TEST_F(ProfileFixture, PictureBombsFromTheServiceShowNoPictureLikeABrokenOne) {
    sign_in();
    struct Case {
        std::string name;
        QByteArray bytes;
        bool shown;
    };
    // The honest picture is the control: it proves that the page does show pictures under the same
    // limits, so a blank face for a bomb means a refusal.
    std::vector<Case> cases = {
        {"a small honest PNG", image_bytes(300, 150, "PNG"), true},
        {"bytes that are no picture", QByteArray("not a picture, only text"), false},
    };
    for (const test::PictureBomb& b : test::picture_bombs()) cases.push_back({b.name, b.bytes, false});
    // Peak memory never falls, so only its growth says something. It is read after the bombs are
    // built, which keeps their making out of the figure.
    const long memory_before = test::peak_memory_mb();
    for (const Case& c : cases) {
        server.script("/api/phone/chatmedia",
                      standin::Answer::json(200, {{"image", c.bytes.toBase64().toStdString()}}));
        // A new page for each case, so a picture left from an earlier one cannot be taken for this
        // one's.
        make();
        // Counts the processor time of all threads, so decoding moved off the page's thread would
        // show as well.
        test::CpuClock cpu(test::CpuOf::WholeProcess);
        page->on_show();
        settle();
        const QPixmap face = page->face->pixmap(Qt::ReturnByValue);
        EXPECT_EQ(!face.isNull(), c.shown) << c.name;
        if (c.shown) {
            EXPECT_EQ(face.size(), QSize(96, 48)) << c.name;
        }
        EXPECT_EQ(style_buttons().size(), 3) << c.name;
        // Decoding any of the bombs costs seconds of processor time and gigabytes.
        EXPECT_LT(cpu.elapsed(), 1500) << c.name;
    }
    EXPECT_LT(test::peak_memory_mb() - memory_before, 300);
}

// The same bombs picked as the user's own photo are not sent to the service.
TEST_F(ProfileFixture, PictureBombsPickedAsThePhotoAreNotSent) {
    sign_in();
    make();
    for (const test::PictureBomb& b : test::picture_bombs()) {
        picked = file((std::string("bomb.") + b.suffix).c_str(), b.bytes);
        // Cleared each time, because the refusal text of the previous bomb would otherwise satisfy
        // the check.
        page->status->setText(QString());
        test::CpuClock cpu(test::CpuOf::WholeProcess);
        click(u("Profile photo"));
        EXPECT_EQ(page->status->text(), u("That file is not a photo")) << b.name;
        EXPECT_LT(cpu.elapsed(), 1500) << b.name;
    }
    // Counted over the whole loop: not one of the bombs led to a request, neither an upload nor a
    // reload.
    EXPECT_EQ(hits("/api/phone/chatmedia"), 0);
}

namespace {

// In Persian the identity card stands on the reading side, though its first line is the Latin
// "@name": the card is laid out in the page's direction.
TEST_F(ProfileFixture, InPersianTheIdentityCardStandsAtTheRightFromItsLatinFirstLine) {
    // Set before the page is made, so it is built and laid out right to left, and kept until the
    // test ends.
    test::PersianRightToLeft persian;
    sign_in();
    desk->client->sync_bundle(true);
    make();
    // Lines have real positions only once the page has a size and is on screen, so the test waits
    // for the window to be exposed.
    page->resize(900, 700);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    page->on_show();
    // Makes sure the case is the intended one: a Latin name on a card of at least three lines.
    ASSERT_TRUE(page->who->text().contains(u("@sara")));
    ASSERT_GT(page->who->text().count(QLatin1Char('\n')), 1);
    // Lets the layout catch up with the new card text before positions are measured.
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::first_line_at_right(page->who));
    // Lets the requests begun by on_show() finish before the test ends.
    settle();
}

}  // namespace
