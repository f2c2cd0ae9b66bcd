#pragma once
// ChatPage: friends and their presence, group rooms, the open direct thread or room, and
// the message box. Everything shown comes from one chat book (chat_book.h), taken from the
// account sync and refreshed from the service on two timers while the page is shown.

#include "base/json.h"
#include "chat/chat_book.h"
#include "window/bundle_takers.h"
#include "window/job.h"
#include "window/window_ops.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace daza {

struct DazaTheme;
class RowPool;

namespace chat {
// One row of the file inbox or the stories list, read in the job that fetched the list.
struct ListingRow {
    QString caption;
    QString id;
    // A story's fields for its view request ("id", "at", "by"); empty for a file.
    Json story;
};
// A list reply as the thread area shows it: its rows, or the hint shown for none.
struct Listing {
    std::vector<ListingRow> rows;
    QString hint;
};
// The inbox and stories replies, read: every row, each text cut for its line.
Listing inbox_listing(int code, const Json& body);
Listing stories_listing(int code, const Json& body);
}  // namespace chat

class ChatPage : public QWidget, public PageProtocol, public BookTaker {
    Q_OBJECT
public:
    explicit ChatPage(WindowOps* daza, QWidget* parent = nullptr);

    // ---- page protocol
    void restyle() override;
    void on_show() override;
    void on_hide() override;
    // Back to the page as built: no book, no open conversation, no drafts, an empty box.
    void on_signed_out() override;

    // ---- the chat book
    // Takes a dictionary as the page's book (anything else is ignored) and repaints.
    void take_book(const Json& book) override;
    // The account sync's book: read in a job of this page (it is shared and never changed),
    // then taken like the books of the page's own jobs, without the "Chat synced" line.
    void take_shared_book(const SharedJson& book) override;
    // A book read in a job of this page (chat::view_of): taken without a copy.
    void take_view(std::shared_ptr<const chat::BookView> view);
    // A book a job of this page brought back (a view, or a book as JSON): taken, then "Chat synced".
    void _got(const QVariant& result);
    // The book the page keeps (an empty object before the first).
    const Json& book() const;
    // A job that fetches a book and reads it for the page there, for the conversation open
    // now; it also lets go of the book replaced last.
    Job::Work _book_job(std::function<Json()> fetch);
    void refresh();
    void refresh_friends();
    void refresh_thread();

    // ---- people and rooms column
    void _render_people();
    // Opening a conversation keeps what the box holds with the one left, and gives the box
    // the opened one's unsent text: a draft never goes to another conversation.
    void _open(const QString& name);
    void _open_room(const QString& room_id, const QString& title);
    // The open conversation as a draft key ("peer" or "room", then the name or id); empty
    // when none is open.
    QString _conversation() const;
    // Unsent texts of conversations not open now, by _conversation().
    QHash<QString, QString> _drafts;

    // ---- thread view
    void _render_thread();
    void _bottom();
    void _follow_end();

    // ---- sending (each action posts, then takes the fresh book its job fetched)
    void _send();
    void _new_room();
    void _leave_room();
    void _send_photo();
    void _sticker();
    void _send_sticker(QDialog* dialog, const QString& icon);

    // ---- files and stories (each paints the thread area in place of the conversation)
    void _send_file();
    void _inbox();
    void _show_inbox(int code, const Json& body);
    void _reject_file(const QString& file_id);
    void _stories();
    void _show_stories(int code, const Json& body);
    void _view_story(const Json& item);
    // Paints a list read in a job in the thread area; `story` says which list it is.
    void _show_listing(std::shared_ptr<const chat::Listing> listing, bool story);
    // A list job's result (chat::Listing), painted.
    void _take_listing(const QVariant& result, bool story);

    // ---- calls
    // An outgoing call to the friend whose thread is open, in a modal call dialog.
    void _call();
    // The incoming-call watch: one call poll after each book a job of the page fetched.
    void _peek_call();

    // How a modal dialog runs (gives its result) and how a file is picked (empty when
    // cancelled). Tests replace them so nothing blocks.
    std::function<int(QDialog& dialog)> run_dialog;
    std::function<QString(QWidget* parent, const QString& caption, const QString& filter)> pick_file;
    // How a one-line answer is asked for: false when the user cancelled.
    std::function<bool(QWidget* parent, const QString& caption, const QString& label, QString& answer)> ask_text;

    WindowOps* daza;
    QString peer;
    QString room_id;

    QTimer* _thread_timer = nullptr;
    QTimer* _friends_timer = nullptr;

    QLabel* head = nullptr;
    QLabel* note = nullptr;
    QPushButton* room_btn = nullptr;
    QPushButton* leave_btn = nullptr;
    QPushButton* file_btn = nullptr;
    QPushButton* inbox_btn = nullptr;
    QPushButton* photo_btn = nullptr;
    QPushButton* story_btn = nullptr;
    QPushButton* sticker_btn = nullptr;
    QPushButton* call_btn = nullptr;
    QList<QPushButton*> _tools;
    bool _call_open = false;
    bool _end_watched = false;  // the thread's scroll bar is watched for its end
    bool _at_end = false;       // the thread follows its end as its range grows

    QScrollArea* people_scroll = nullptr;
    QWidget* people_host = nullptr;
    QVBoxLayout* people = nullptr;
    // The column's rows: the empty-list text, the friends, the rooms' heading, the rooms. The
    // friends and rooms hold widgets only for the rows near the view.
    QLabel* no_friends = nullptr;
    RowPool* friend_rows = nullptr;
    QLabel* rooms_head = nullptr;
    RowPool* room_rows = nullptr;
    QScrollArea* thread_scroll = nullptr;
    QWidget* thread_host = nullptr;
    QVBoxLayout* thread = nullptr;
    // The thread area's rows: a hint, the bubbles, the inbox or stories rows (each hidden
    // when empty).
    QLabel* thread_hint = nullptr;
    RowPool* bubble_rows = nullptr;
    RowPool* listing_rows = nullptr;
    QLineEdit* box = nullptr;
    QPushButton* go = nullptr;

private:
    // The failure handler of the page's jobs: the text on the status line, in the error colour.
    void _bad(const QString& text);
    QString _own_name() const;
    // Keeps the box's text with the open conversation and empties the box.
    void _park_draft();
    // Gives the box the unsent text kept with the open conversation.
    void _take_draft();
    void _build_people();
    void _build_thread();
    // The look and conversation the thread area is drawn for.
    QString _thread_key_now() const;
    // Shows the given bubbles (or the hint) in the thread area and follows its end.
    void _show_bubbles(std::vector<chat::Bubble> bubbles, const QString& key, bool room);
    // The height of the k-th bubble row at the pool's width (measured once per text and width).
    int _bubble_height(int k);
    void _bind_bubble(QWidget* row, int k);
    QString _height_key(const chat::Bubble& b) const;
    // Places the bubble rows again (heights changed), on the next turn of the event loop.
    void _replace_bubbles();
    // What the page let go of since its last job (read books, lists), handed to the next job
    // of the page to be freed there: a large one takes long to free.
    using Spent = std::vector<std::shared_ptr<const void>>;
    Spent _let_go() { return std::move(_spent); }
    void _spend(std::shared_ptr<const void> gone);

    // The book taken last, read.
    std::shared_ptr<const chat::BookView> _view;
    Spent _spent;
    // What the thread area shows: the conversation and look it was built for, and its bubbles
    // (rows of a direct thread, or lines of a room), top to bottom.
    QString _thread_key;
    bool _thread_room = false;
    bool _thread_shown = false;
    // What the people column shows now (see _render_people).
    QString _people_key;
    // The book whose people the column shows (the people of a view are never changed).
    std::shared_ptr<const chat::BookView> _people_of;
    const chat::People& _people() const;
    std::vector<chat::Bubble> _thread_bubbles;
    // Bubble heights at _heights_width, by bubble text and kind.
    QHash<QString, int> _heights;
    int _heights_width = -1;
    QWidget* _probe = nullptr;
    bool _reheight = false;
    // The inbox or stories rows the thread area shows.
    std::shared_ptr<const chat::Listing> _listing;
    bool _listing_story = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace daza
