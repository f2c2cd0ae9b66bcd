#include "lang/i18n.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QTranslator>
#include <QVariant>

#include <atomic>
#include <mutex>

namespace daza {

namespace {

struct TextRow {
    const char* key;
    const char* fa;
    const char* en;
};

const TextRow kRows[] = {
#include "lang/texts_all.inc"
};

struct Tables {
    QStringList keys;
    QHash<QString, QString> fa;
    QHash<QString, QString> en;
    QHash<QString, bool> has_en;
    QStringList twice;
};

const Tables& tables() {
    static const Tables* tb = [] {
        auto* t = new Tables;
        for (const TextRow& r : kRows) {
            QString k = QString::fromUtf8(r.key);
            if (!t->fa.contains(k))
                t->keys << k;
            else
                t->twice << k;
            t->fa.insert(k, QString::fromUtf8(r.fa));
            t->en.insert(k, r.en ? QString::fromUtf8(r.en) : k);
            t->has_en.insert(k, r.en != nullptr && *r.en != 0);
        }
        return t;
    }();
    return *tb;
}

// Qt's own texts (dialog buttons, text-box menus) follow the language: its Persian catalogue
// from the system's Qt translations, when that is installed, sits in front while Persian is chosen.
// Only the application's thread touches the translator; without an application there is nothing
// to translate yet.
void follow_qt_texts(bool persian) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    static QPointer<QTranslator> qt_fa;  // a child of the application
    static bool in_place = false;
    if (!qt_fa) {
        in_place = false;
        if (!persian) return;
        auto* tr = new QTranslator(app);
        if (!tr->load(QStringLiteral("qtbase_fa"), QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
            delete tr;
            return;
        }
        qt_fa = tr;
    }
    // Qt answers a catalogue going in or out by setting the application's layout direction from
    // the catalogue's own; the direction chosen at start stays until the next start, so it is put
    // back at once (before the widgets handle the change Qt posts them). The direction is a
    // property of the GUI application, reached here through its meta-object.
    const QVariant held = app->property("layoutDirection");
    if (persian && !in_place)
        in_place = QCoreApplication::installTranslator(qt_fa);
    else if (!persian && in_place)
        in_place = !QCoreApplication::removeTranslator(qt_fa);
    if (held.isValid()) app->setProperty("layoutDirection", held);
}

std::atomic<bool> g_persian{true};
std::mutex g_lang_mutex;
QString g_lang = QStringLiteral("fa");

}  // namespace

QString lang() {
    std::lock_guard<std::mutex> lock(g_lang_mutex);
    return g_lang;
}

void set_lang(const QString& code) {
    const bool persian = code == QLatin1String("fa");
    {
        std::lock_guard<std::mutex> lock(g_lang_mutex);
        g_lang = code;
        g_persian.store(persian);
    }
    follow_qt_texts(persian);
}

QString t(const QString& key) {
    const Tables& tb = tables();
    const auto& table = g_persian.load() ? tb.fa : tb.en;
    auto it = table.constFind(key);
    if (it != table.constEnd() && !it->isEmpty()) return *it;
    auto en = tb.en.constFind(key);
    if (en != tb.en.constEnd() && !en->isEmpty()) return *en;
    return key;
}

QString t(const char* key) { return t(QString::fromUtf8(key)); }

QString fa_digits(const QString& text) {
    if (!g_persian.load()) return text;
    QString out = text;
    for (QChar& c : out) {
        ushort u = c.unicode();
        if (u >= '0' && u <= '9') c = QChar(ushort(0x06F0 + (u - '0')));
    }
    return out;
}

QString fa_digits(const char* text) { return fa_digits(QString::fromUtf8(text)); }

QString fa_digits(std::int64_t n) { return fa_digits(QString::number(n)); }

// Same text form as the rest of the program gives a real ("1.5", "12.0").
QString fa_digits(double x) { return fa_digits(QString::fromStdString(real_text(x))); }

QString fa_digits(const Json& v) { return fa_digits(QString::fromStdString(text_form(v))); }

QStringList all_text_keys() { return tables().keys; }

bool has_english(const QString& key) { return tables().has_en.value(key, false); }

bool has_persian(const QString& key) { return !tables().fa.value(key).isEmpty(); }

QStringList keys_defined_twice() { return tables().twice; }

}  // namespace daza
