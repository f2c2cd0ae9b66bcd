#pragma once
// The profile page: who is signed in (from the last account sync), the user's picture, the
// name styles the service offers, the profile photo, the password reset and change, and
// sign-out.

#include "pages_base/daza_page.h"
#include "transport/http.h"

#include <QImage>

#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace daza {

// Largest profile photo accepted for upload.
inline constexpr qint64 PHOTO_BYTES_MAX = 1500000;
inline constexpr int PASSWORD_MIN = 8;

class ProfilePage : public DazaPage {
    Q_OBJECT
public:
    explicit ProfilePage(WindowOps* daza);

    void on_show() override;

    void _paint_who();
    // The load's work (on the job's thread): the style list and the picture, as
    // {"styles": pair, "face": pair}.
    static Json _fetch(DazaApi& api);
    // The picture of a loaded pack, decoded and fitted (on the job's thread); no value when
    // the reply holds none or it is no readable picture.
    static std::optional<QImage> _face_of(const Json& pack);
    void _loaded(const Json& pack, const std::optional<QImage>& face_image);
    void _style(const QString& nick_id);
    void _leave();
    void on_signed_out() override;

    void _avatar();
    void _reset();
    void _change();

    QLabel* face = nullptr;
    QLabel* who = nullptr;
    QWidget* styles_host = nullptr;
    QVBoxLayout* styles = nullptr;
    QLineEdit* reset_box = nullptr;
    QLineEdit* old_box = nullptr;
    QLineEdit* new_box = nullptr;
};

}  // namespace daza
