// The top bar: busy mark, wordmark, header meter, status line and account button.
#include "window/daza_window.h"

#include "lang/i18n.h"
#include "window/flower_mark.h"
#include "window/frame_sheets.h"
#include "window/helpers.h"
#include "window/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace daza {

QString wordmark(const QString& text, const QString& primary, const QString& muted) {
    return QStringLiteral("<span style='font-family:Georgia; font-size:22px; color:") + text +
           QStringLiteral(";'>VELK</span><span style='font-family:Georgia; font-size:22px; color:") + primary +
           QStringLiteral(";'> V</span><span style='font-family:Segoe UI; font-size:11px; color:") + muted +
           QStringLiteral(";'>&nbsp;&nbsp;DAZA</span>");
}

QWidget* DazaWindow::_mast() {
    // Made in the theme in use, which the window's theme then finds in place.
    const DazaTheme& th = themes::current();
    _mast_bar = new QWidget;
    _mast_bar->setFixedHeight(64);
    _mast_bar->setStyleSheet(mast_sheet(th));
    auto* row = new QHBoxLayout(_mast_bar);
    row->setContentsMargins(22, 0, 18, 0);

    // The busy mark; it turns while jobs run.
    load_flower = new FlowerMark;
    row->addWidget(load_flower);
    row->addSpacing(8);

    _word = new QLabel;
    _word->setTextFormat(Qt::RichText);
    _word->setStyleSheet(QStringLiteral("background:transparent;"));
    _word->setText(wordmark(th.text, seen_on(th.primary, th.bg), th.muted));
    row->addWidget(_word);
    row->addStretch(1);

    meter = label(QString(), BRASS, 12);
    meter->setStyleSheet(meter_sheet(th));
    meter->setTextFormat(Qt::PlainText);
    meter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(meter);
    row->addSpacing(12);

    // Service messages land here: always plain text.
    // Cut at its end when it is too long, the whole text in its tooltip.
    status = new StatusLine;
    status->setStyleSheet(QStringLiteral("color:") + MIST +
                          QStringLiteral("; font-family:'Segoe UI'; font-size:12px; background:transparent;"));
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status->setMinimumWidth(180);
    row->addWidget(status);
    row->addSpacing(16);

    account = new QPushButton(t("enter"));
    account->setCursor(Qt::PointingHandCursor);
    account->setObjectName(QStringLiteral("account"));
    account->setStyleSheet(account_sheet(th));
    connect(account, &QPushButton::clicked, this, [this] { show_gate(); });
    row->addWidget(account);
    return _mast_bar;
}

}  // namespace daza
