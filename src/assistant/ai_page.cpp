/*
 * Puts a row of persona buttons above a chat widget handed in from outside, and keeps the chosen
 * persona in the window object, not on the page. A click goes through pick, which stores the id,
 * rewrites the chat's subtitle and calls restyle; restyle reads the id back and fills the matching
 * button. TEAM is the one table behind the buttons, the hints and the highlight.
 */
#include "assistant/ai_page.h"

#include "window/palette.h"
#include "assistant/vuzor_page.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "pages_base/page_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace daza {

// The entries point at string literals, which live as long as the program, so the raw pointers in
// Persona stay valid.
const QList<Persona>& TEAM() {
    static const QList<Persona> team = {
        {"velk", "Vuzor", "hint_velk"},       {"zizu", "Zizu", "hint_zizu"},       {"ziduv", "Ziduv", "hint_ziduv"},
        {"dorsan", "Dorsan", "hint_dorsan"}, {"revazo", "Revazo", "hint_revazo"}, {"search", "Search", "hint_search"},
        {"news", "News", "hint_news"},       {"gamer", "Gamer", "hint_gamer"},
    };
    return team;
}

AiPage::AiPage(WindowOps* desk, QWidget* velky) : daza(desk), vuzor(velky) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    kicker = new QLabel(QStringLiteral("TEAM"));
    kicker->setContentsMargins(28, 16, 28, 0);
    align_reading(kicker);
    root->addWidget(kicker);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 8, 20, 0);
    for (const Persona& p : TEAM()) {
        const QString id = QString::fromLatin1(p.id);
        const QString title = QString::fromLatin1(p.title);
        auto* chip = new QPushButton(title);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(34);
        connect(chip, &QPushButton::clicked, this, [this, id, title] { pick(id, title); });
        row->addWidget(chip);
        _chips << chip;
    }
    row->addStretch(1);
    root->addLayout(row);
    if (vuzor) root->addWidget(vuzor, 1);
    restyle();
}

void AiPage::pick(const QString& who, const QString& title) {
    if (daza) daza->set_ai_who(who);
    // An id that is not in TEAM keeps this hint.
    QString hint = QStringLiteral("hint_velk");
    for (const Persona& p : TEAM()) {
        if (who == QLatin1String(p.id)) {
            hint = QString::fromLatin1(p.hint);
            break;
        }
    }
    // The cast gives null for a missing chat as well as for a widget of another type, and the
    // subtitle is then left alone.
    if (auto* chat = qobject_cast<VuzorPage*>(vuzor))
        chat->sub->setText(title + QStringLiteral(" · ") + t(hint) + QStringLiteral(" · ") + t("ai_same"));
    restyle();
}

void AiPage::restyle() {
    const DazaTheme& th = themes::current();
    setStyleSheet(QStringLiteral("background:") + th.bg + QStringLiteral(";"));
    kicker->setStyleSheet(QStringLiteral("color:") + seen_on(th.primary, th.bg) +
                          QStringLiteral("; font-size:11px; letter-spacing:0px; background:transparent;"));
    // Without a window there is no stored choice, so the first persona is shown as chosen.
    const QString now = daza ? daza->ai_who() : QStringLiteral("velk");
    // _chips was filled in TEAM's order, so one index means the same persona in both.
    for (int i = 0; i < _chips.size() && i < TEAM().size(); ++i) {
        const bool on = now == QLatin1String(TEAM()[i].id);
        _chips[i]->setStyleSheet(QStringLiteral("QPushButton { background:") +
                                 (on ? th.primary : QStringLiteral("transparent")) + QStringLiteral("; color:") +
                                 (on ? seen_on(th.ink, th.primary) : th.text) + QStringLiteral("; border:1px solid ") +
                                 seen_on(th.primary, th.bg) +
                                 QStringLiteral("; padding:0 10px; font-size:12px; }"));
    }
}

}  // namespace daza
