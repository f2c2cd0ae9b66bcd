// The sidebar: one row per page, then the credit line, the version and the site link.
#include "window/daza_window.h"

#include "base/version.h"
#include "base/version_text.h"
#include "lang/i18n.h"
#include "window/frame_sheets.h"
#include "window/helpers.h"
#include "window/nav_row.h"
#include "window/palette.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace daza {

QWidget* DazaWindow::_spine() {
    // Made in the theme in use, which the window's theme then finds in place. Each sheet is
    // set before anything inside is polished, so that everything inside takes it.
    const DazaTheme& th = themes::current();
    _spine_w = new QWidget;
    _spine_w->setFixedWidth(196);
    _spine_w->setStyleSheet(spine_sheet(th));
    auto* col = new QVBoxLayout(_spine_w);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(0);

    _nav_scroll = new QScrollArea;
    _nav_scroll->setStyleSheet(nav_scroll_sheet(th));
    _nav_scroll->setWidgetResizable(true);
    _nav_scroll->setFrameShape(QFrame::NoFrame);
    _nav_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    col->addWidget(_nav_scroll, 1);
    // The list ends in a rule (its style) and the credit line keeps a gap below it, so a
    // row cut by the list's edge never reads as if it ran into the credit.
    col->addSpacing(8);

    _nav_host = new QWidget;
    _nav_host->setStyleSheet(nav_host_sheet(th));
    auto* rows = new QVBoxLayout(_nav_host);
    rows->setContentsMargins(0, 10, 0, 8);
    rows->setSpacing(0);
    _navs.clear();
    for (const QString& key : std::as_const(_page_keys)) {
        auto* row = new NavRow(t(key), QString());
        rows->addWidget(row);
        _navs.append(row);
    }
    rows->addStretch(1);
    _nav_scroll->setWidget(_nav_host);

    _credit = label(t("maker_credit"), QUIET, 11);
    _credit->setStyleSheet(small_muted(th));
    _credit->setContentsMargins(22, 0, 12, 0);
    _credit->setWordWrap(true);
    col->addWidget(_credit);

    _ver = label(fa_digits(daza_version()), QUIET, 10);
    _ver->setStyleSheet(small_muted(th));
    _ver->setContentsMargins(22, 0, 12, 0);
    _ver->setLayoutDirection(Qt::LeftToRight);
    col->addWidget(_ver);

    const QString host = QString::fromUtf8(SITE_HOST);
    _site = new QPushButton(host);
    _site->setStyleSheet(site_sheet(th));
    _site->setCursor(Qt::PointingHandCursor);
    _site->setLayoutDirection(Qt::LeftToRight);
    connect(_site, &QPushButton::clicked, this,
            [host] { QDesktopServices::openUrl(QUrl(QStringLiteral("https://") + host)); });
    col->addWidget(_site);
    return _spine_w;
}

}  // namespace daza
