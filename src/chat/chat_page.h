#pragma once
// ChatPage: friends and their presence, group rooms, the open direct thread or room, and
// the message box. Everything shown comes from one chat book (chat_book.h), taken from the
// account sync and refreshed from the service on two timers while the page is shown.

#include "base/json.h"
#include "chat/chat_book.h"
#include "window/bundle_takers.h"
#include "window/window_ops.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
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
    // A book a job of this page brought back: taken, then "Chat synced".
    void _got(const QVariant& result);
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
    Json book = Json::object();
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
    QScrollArea* thread_scroll = nullptr;
    QWidget* thread_host = nullptr;
    QVBoxLayout* thread = nullptr;
    QLineEdit* box = nullptr;
    QPushButton* go = nullptr;

private:
    // The failure handler of the page's jobs: the text on the status line, in the error colour.
    void _bad(const QString& text);
    // A list reply job's result: its status and its payload when that is a dictionary.
    void _take_listing(const QVariant& result, void (ChatPage::*show)(int, const Json&));
    void _render_room(const DazaTheme& skin, const QString& me);
    QString _own_name() const;
    // Keeps the box's text with the open conversation and empties the box.
    void _park_draft();
    // Gives the box the unsent text kept with the open conversation.
    void _take_draft();
    // Whether the thread area still holds the bubbles of the last render (and nothing else).
    bool _thread_intact() const;

    // What the thread area shows: the conversation and look it was built for, its bubbles and
    // their widgets (rows of a direct thread, labels of a room), top to bottom.
    QString _thread_key;
    // What the people column shows now (see _render_people).
    QString _people_key;
    std::vector<chat::Bubble> _thread_bubbles;
    QList<QPointer<QWidget>> _thread_rows;
};

}  // namespace daza
