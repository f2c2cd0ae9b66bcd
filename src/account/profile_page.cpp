/*
 * Builds the profile page and runs its requests to the service. on_show paints the identity lines
 * from the stored sync at once, then starts a job in which _fetch asks for styles and picture and
 * _face_of decodes the picture; _loaded then fills the widgets. The style, photo and password
 * actions copy their input into a job and show the outcome in the status line. Job functions
 * capture the api pointer and plain values, not the page, and leave widgets to the callback that
 * receives the result.
 */
#include "account/profile_page.h"

#include "account/cards.h"
#include "account/photo_picker.h"
#include "account/profile_lines.h"
#include "account/reply_pair.h"
#include "base/text.h"
#include "pages_base/page_helpers.h"
#include "service/daza_api.h"
#include "service/ops_chat.h"
#include "service/ops_support.h"
#include "lang/i18n.h"
#include "window/job.h"
#include "window/picture.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariantMap>
#include <QVBoxLayout>

namespace daza {

namespace {

constexpr int RESET_MIN = 2;

Json pair_json(const Reply& r) { return Json::array({r.status, r.payload ? *r.payload : Json()}); }

// The inverse of pair_json. A value of the wrong shape gives a default Reply, and a JSON null in
// second place means no payload, because pair_json writes null for a missing one.
Reply pair_from(const Json* j) {
    Reply r;
    if (!j || !j->is_array() || j->size() != 2) return r;
    if ((*j)[0].is_number_integer()) r.status = (*j)[0].get<int>();
    if (!(*j)[1].is_null()) r.payload = (*j)[1];
    return r;
}

}  // namespace

ProfilePage::ProfilePage(WindowOps* daza)
    : DazaPage(daza, QStringLiteral("YOU"), t("profile"), t("profile_sub")) {
    face = new QLabel;
    face->setFixedSize(PICTURE_SIDE, PICTURE_SIDE);

    who = new QLabel;
    who->setObjectName(QStringLiteral("card"));
    who->setWordWrap(true);
    who->setTextFormat(Qt::PlainText);
    // The identity lines begin with the Latin "@name" above lines in the interface's language.
    align_reading(who);

    QPushButton* photo = _ghost(t("profile_avatar"));
    connect(photo, &QPushButton::clicked, this, [this] { _avatar(); });

    // Style buttons get a widget and layout of their own, so _loaded and on_signed_out can empty
    // that layout without touching the page's other widgets.
    styles_host = new QWidget;
    styles = new QVBoxLayout(styles_host);
    styles->setContentsMargins(0, 0, 0, 0);

    reset_box = new QLineEdit;
    reset_box->setPlaceholderText(t("profile_reset_id"));
    QPushButton* reset = _go(t("profile_reset"));
    connect(reset, &QPushButton::clicked, this, [this] { _reset(); });

    old_box = new QLineEdit;
    old_box->setEchoMode(QLineEdit::Password);
    old_box->setPlaceholderText(t("profile_old"));
    new_box = new QLineEdit;
    new_box->setEchoMode(QLineEdit::Password);
    new_box->setPlaceholderText(t("profile_new"));
    QPushButton* change = _go(t("profile_change"));
    connect(change, &QPushButton::clicked, this, [this] { _change(); });

    QPushButton* leave = _ghost(t("profile_logout"));
    connect(leave, &QPushButton::clicked, this, [this] { _leave(); });

    body->addWidget(face);
    body->addWidget(who);
    body->addWidget(photo);
    body->addWidget(_section(t("profile_styles")));
    body->addWidget(styles_host);
    body->addWidget(_section(t("profile_reset")));
    body->addWidget(reset_box);
    body->addWidget(reset);
    body->addWidget(_section(t("profile_change")));
    body->addWidget(old_box);
    body->addWidget(new_box);
    body->addWidget(change);
    body->addWidget(leave);
    restyle();
}

void ProfilePage::on_show() {
    if (!signed_()) return;
    _paint_who();
    DazaApi* api = &daza->api();
    // The picture is decoded on the job too: only the finished 96-pixel image comes back.
    run(
        [api] {
            const Json pack = _fetch(*api);
            QVariantMap out;
            out.insert(QStringLiteral("pack"), json_value(pack));
            // The key is left out when there is no picture; the callback then finds an invalid
            // QVariant and passes no image on.
            if (const std::optional<QImage> img = _face_of(pack)) out.insert(QStringLiteral("face"), *img);
            return QVariant(out);
        },
        [this](const QVariant& v) {
            const QVariantMap out = v.toMap();
            const QVariant face = out.value(QStringLiteral("face"));
            _loaded(json_of(out.value(QStringLiteral("pack"))),
                    face.isValid() ? std::optional<QImage>(face.value<QImage>()) : std::nullopt);
        });
}

void ProfilePage::_paint_who() {
    DazaApi& api = daza->api();
    // Laid out in the page's direction, not in that of the Latin "@name" it begins with.
    who->setText(reading_lines(who_lines(api.username(), api.session_get("sync"))));
}

// Keeps the two replies apart, each with its own status, so an error reply for the picture does
// not hide the styles, nor the reverse.
Json ProfilePage::_fetch(DazaApi& api) {
    const Reply list = id_styles(api);
    const Reply picture = chat_media(api, Json{{"op", "avatar_of"}, {"username", ss(api.username())}});
    return Json{{"styles", pair_json(list)}, {"face", pair_json(picture)}};
}

std::optional<QImage> ProfilePage::_face_of(const Json& pack) {
    const Json* face_pair = pack.is_object() ? member(pack, "face") : nullptr;
    const Reply pic = pair_from(face_pair);
    if (!pic.ok() || !pic.payload || !pic.payload->is_object()) return std::nullopt;
    const Json* image = member(*pic.payload, "image");
    if (!image || !image->is_string()) return std::nullopt;
    return image_from_b64(*image);
}

void ProfilePage::_loaded(const Json& pack, const std::optional<QImage>& face_image) {
    const Json* styles_pair = pack.is_object() ? member(pack, "styles") : nullptr;

    const Reply list = pair_from(styles_pair);
    const Json list_body = list.payload && list.payload->is_object() ? *list.payload : Json::object();
    // Emptied first because on_show can run many times and the buttons would otherwise pile up.
    _wipe(styles);
    if (!list.ok()) styles->addWidget(_card(result_line(list.status, list_body)));
    const Json* nicks = member(list_body, "nicks");
    if (nicks && nicks->is_array()) {
        for (const Json& n : *nicks) {
            if (!n.is_object()) continue;
            const Json* idv = member(n, "id");
            // The id may be sent as text or as another JSON type; text_form brings it to text. An
            // entry whose id ends up blank is skipped, since there is nothing to send for it.
            const QString id = truthy(idv) ? trim_ws(qs(text_form(*idv))) : QString();
            if (id.isEmpty()) continue;
            const Json* lab = member(n, "label_fa");
            const QString label = truthy(lab) ? qs(text_form(*lab)) : id;
            const bool unlocked = truthy(member(n, "unlocked"));
            QString caption = unlocked ? label : label + QStringLiteral(" · ") + t("profile_locked");
            // A button reads a single & as a shortcut mark, so "A&B" must be passed as "A&&B" to
            // show one &. The id captured below stays unescaped.
            auto* b = new QPushButton(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
            b->setObjectName(QStringLiteral("ghost"));
            b->setEnabled(unlocked);
            connect(b, &QPushButton::clicked, this, [this, id] { _style(id); });
            styles->addWidget(b);
        }
    }

    if (face_image) face->setPixmap(QPixmap::fromImage(*face_image));
    restyle();
}

void ProfilePage::_style(const QString& nick_id) {
    if (!signed_()) return;
    DazaApi* api = &daza->api();
    run([api, nick_id] { return pair_value(id_style(*api, nick_id)); },
        [this](const QVariant& v) { status->setText(result_line(reply_of(v))); });
}

void ProfilePage::_leave() { daza->_logout(); }

void ProfilePage::_avatar() {
    if (!signed_()) return;
    const QString path = pick_photo(this, t("profile_avatar"), QStringLiteral("JPEG (*.jpg *.jpeg)"));
    if (path.isEmpty()) return;
    QByteArray data;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            status->setText(t("image_bad"));
            return;
        }
        // One byte past the limit tells a file that is too large; no more is read.
        data = f.read(PHOTO_BYTES_MAX + 1);
        // A read that breaks off can still return the bytes it got so far; this check keeps a
        // cut-off photo from being sent.
        if (f.error() != QFileDevice::NoError) {
            status->setText(t("image_bad"));
            return;
        }
    }
    if (data.size() > PHOTO_BYTES_MAX) {
        status->setText(t("image_big"));
        return;
    }
    // A photo whose stated size is over the pixel limit is not sent on to other readers.
    if (!data.startsWith(QByteArray("\xFF\xD8", 2)) || picture_too_large(data)) {
        status->setText(t("image_bad"));
        return;
    }
    // Base64 grows data by a third: the 1,500,000 bytes allowed here make 2,000,000 characters,
    // inside the PICTURE_TEXT_MAX of 2,200,000 that applies when a picture is loaded.
    const QString b64 = QString::fromLatin1(data.toBase64());
    DazaApi* api = &daza->api();
    run([api, b64] { return pair_value(chat_media(*api, Json{{"op", "avatar_put"}, {"image", ss(b64)}})); },
        [this](const QVariant& v) {
            const Reply r = reply_of(v);
            status->setText(result_line(r));
            // Loading again asks the service for the picture, so the page shows what it returns
            // rather than the local file.
            if (r.ok()) on_show();
        });
}

void ProfilePage::_reset() {
    const QString ident = trim_ws(reset_box->text());
    // Counted after trimming: " a " is one character and is refused. There is no sign-in check
    // here, so a reset can be asked for while signed out.
    if (char_count(ident) < RESET_MIN) {
        status->setText(t("support_short"));
        return;
    }
    DazaApi* api = &daza->api();
    run([api, ident] { return pair_value(password_reset(*api, ident)); },
        [this](const QVariant& v) {
            const Reply r = reply_of(v);
            reset_box->clear();
            status->setText(r.ok() ? t("profile_reset_sent") : result_line(r));
        });
}

void ProfilePage::_change() {
    const QString old_pw = old_box->text();
    const QString new_pw = new_box->text();
    // Only the new password is measured, and neither is trimmed, since blanks may belong to a
    // password. The length test comes before the sign-in check, so a short one is reported in
    // either state.
    if (char_count(new_pw) < PASSWORD_MIN) {
        status->setText(t("profile_short_pw"));
        return;
    }
    if (!signed_()) return;
    DazaApi* api = &daza->api();
    run([api, old_pw, new_pw] { return pair_value(password_change(*api, old_pw, new_pw)); },
        [this](const QVariant& v) {
            const Reply r = reply_of(v);
            // Both boxes are emptied whether or not the change succeeded, so what was typed does
            // not stay on the page after a reply.
            old_box->clear();
            new_box->clear();
            status->setText(r.ok() ? t("profile_changed") : result_line(r));
        });
}

void ProfilePage::on_signed_out() {
    DazaPage::on_signed_out();
    // on_show returns early when nobody is signed in and would not replace the old account's name
    // and picture, so they have to be removed here.
    who->clear();
    face->clear();
    // The name styles were the last account's: no button of theirs is left to press.
    _wipe(styles);
    for (QLineEdit* box : {reset_box, old_box, new_box}) box->clear();
}

}  // namespace daza
