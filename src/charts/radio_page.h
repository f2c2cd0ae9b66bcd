#pragma once
// The radio page: the directory's most-clicked stations shortly after the page is built,
// a search by station name, and a click that plays a station's stream. A plain widget:
// its progress and errors go to the window's status line.

#include "music_data/radio_directory.h"
#include "window/row_pool.h"
#include "window/window_ops.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace daza {

class RadioPage : public QWidget, public PageProtocol {
    Q_OBJECT
public:
    // How long after construction the first list is asked for.
    static constexpr int FIRST_LOAD_MS = 400;

    explicit RadioPage(WindowOps* desk);

    void restyle() override;

    // Asks for the most-clicked stations. The first list, asked for by the page itself, is a
    // routine load: its texts do not cover a failure on the window's status line.
    void _top(bool routine = false);
    // Searches for the text of the box as it stands now.
    void _search();
    void _fail(const QString& message);
    void _show(const QList<StationRow>& rows, bool routine = false);
    // Rebuilds the station list from _rows.
    void _render();

    WindowOps* daza;
    QList<StationRow> _rows;
    QLabel* kicker = nullptr;
    QLabel* title = nullptr;
    QLabel* sub = nullptr;
    QLineEdit* box = nullptr;
    QPushButton* look = nullptr;
    QPushButton* top = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* host = nullptr;
    QVBoxLayout* list = nullptr;
    // The station rows: widgets only for those near the view, each showing a station of _rows.
    RowPool* pool = nullptr;
    // The note of an answer without stations (while one is on show).
    QLabel* none = nullptr;

private:
    // What a directory request is: the user's newest, a query refused before any request (no
    // newer than the request running), or the page's own first load.
    enum class Ask { newest, refused, routine };
    // Runs one directory request; only the newest request's answer is shown.
    void _ask(std::function<QList<StationRow>()> work, Ask kind);
    int _asks = 0;
    // Whether the list was built from an answer, and in which colours.
    bool _rendered = false;
    QString _rendered_look;
    // The sheet of the station rows, and the heights of rows of one and two lines in it.
    QString _sheet;
    int _one_line = 0;
    int _two_lines = 0;
};

}  // namespace daza

Q_DECLARE_METATYPE(daza::StationRow)
