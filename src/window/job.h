#pragma once
// A background job: one new thread per call that runs one work function and reports back
// through ok, fail and progress. Receivers always connect with a context object living on
// the UI thread, so the signals arrive there, queued, in emission order: every progress,
// then exactly one of ok or fail, then the thread's finished. The fail text is the user's:
// a DazaError's own text, and a broken reply (ProtocolError) in the words of a lost network,
// its HTTP client's text going to the log.

#include "base/json.h"

#include <QMetaType>
#include <QString>
#include <QThread>
#include <QVariant>

#include <functional>

Q_DECLARE_METATYPE(daza::Json)

namespace daza {

class Job : public QThread {
    Q_OBJECT
public:
    using Emit = std::function<void(int)>;
    // Takes the progress emitter and returns the result (an invalid QVariant for none).
    using Work = std::function<QVariant(const Emit&)>;

    explicit Job(Work fn);

    // For an owner's quit path. A job whose thread has ended (or never started) is deleted;
    // a running one is cut off from every receiver and left to end on its own, never
    // deleted: destroying a running QThread aborts the process, and waiting could hang it.
    static void let_go(Job* job);

signals:
    void ok(const QVariant& value);
    void fail(const QString& text);
    void progress(int value);

protected:
    void run() override;

private:
    Work _fn;
};

// Results that are JSON travel wrapped in a QVariant.
// Keeps an object that is deliberately never destroyed (a job or the service client left to a
// thread still running at quit) reachable until the process ends.
void keep_to_the_end(const void* object);

QVariant json_value(const Json& v);
// The JSON inside a job result; null when the result holds no JSON.
Json json_of(const QVariant& v);
// The same JSON without a copy, for large results: valid while v lives (null when v holds no JSON).
const Json& json_ref(const QVariant& v);
const Json& json_ref(QVariant&&) = delete;

}  // namespace daza
