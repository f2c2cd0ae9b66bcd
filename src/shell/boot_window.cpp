/*
 * Shows three text labels on one themed background. The constructor creates the labels and ends
 * with restyle(), which builds the style sheet from the current theme; apply_theme() switches the
 * theme, can store it in the session, and runs restyle() again. The style sheet finds its targets
 * by object name, so the names set in the constructor and the selectors in restyle() must change
 * together.
 */
#include "shell/boot_window.h"

#include "base/json.h"
#include "base/version.h"
#include "shell/i18n.h"
#include "shell/local_bank.h"
#include "shell/themes.h"
#include "transport/data_dir.h"
#include "transport/session.h"

#include <QLabel>
#include <QVBoxLayout>

#include <exception>

namespace daza {

BootWindow::BootWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromUtf8(APP_NAME));
    setObjectName(QStringLiteral("boot"));
    // A QWidget subclass doesn't paint a style sheet background by itself; without this attribute
    // the "#boot" background would not show.
    setAttribute(Qt::WA_StyledBackground, true);
    resize(1120, 680);
    setMinimumSize(880, 540);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(48, 48, 48, 48);
    lay->setSpacing(16);
    title_ = new QLabel(QString::fromUtf8(APP_NAME), this);
    title_->setObjectName(QStringLiteral("title"));
    line_ = new QLabel(t("login_title"), this);
    line_->setObjectName(QStringLiteral("muted"));
    joke_ = new QLabel(local_joke(), this);
    joke_->setObjectName(QStringLiteral("card"));
    joke_->setWordWrap(true);
    // Every line starts on the side the language reads from, whatever script it holds.
    Qt::Alignment side = (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    for (QLabel* l : {title_, line_, joke_}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(side | Qt::AlignVCenter);
        lay->addWidget(l);
    }
    // The stretch takes the spare height, so the labels stay together at the top.
    lay->addStretch(1);
    restyle();
}

void BootWindow::apply_theme(const QString& theme_id, bool save) {
    // The id saved below comes from the theme that use() returned, not from the argument.
    const DazaTheme& th = themes::use(theme_id);
    if (save) {
        try {
            Json s = load_session();
            // Loading first keeps the session's other members; a session that isn't an object is
            // replaced by an empty one, so that "theme" can be set.
            if (!s.is_object()) s = Json::object();
            s["theme"] = th.id.toStdString();
            save_session(s);
        } catch (const std::exception& e) {
            log(QStringLiteral("FAILED — theme save: ") + QString::fromUtf8(e.what()));
        }
    }
    restyle();
}

void BootWindow::restyle() {
    const DazaTheme& th = themes::current();
    setStyleSheet(QStringLiteral("QWidget#boot { background: ") + th.bg + QStringLiteral("; }\n") +
                  QStringLiteral("QLabel { color: ") + th.text + QStringLiteral("; }\n") +
                  QStringLiteral("QLabel#title { color: ") + th.primary +
                  QStringLiteral("; font-size: 28px; font-weight: 700; }\n") +
                  QStringLiteral("QLabel#muted { color: ") + th.muted + QStringLiteral("; font-size: 15px; }\n") +
                  QStringLiteral("QLabel#card { background: ") + th.card + QStringLiteral("; border: 1px solid ") +
                  th.line + QStringLiteral("; border-radius: 12px; padding: 16px; font-size: 15px; }"));
}

}  // namespace daza
