// What the VPN page's plan rows cost on the display it is given (the bench's Xvfb): paging
// from the top of a shown list of 1,000 and 10,000 rows to its end, and a sync that brings
// changed links once the user has scrolled through the list.
//   bench_vpn_rows [runs]   prints, per size (median of the runs):
//     "cost vpn_rows <rows> <cpu_ms> <grown_kb>"   the UI thread's CPU time and the growth of
//                                                  resident memory while paging to the end
//     "act vpn_changed_sync <rows> <ms>"           the longest the window is kept from answering
//                                                  by the changed sync (its call, or one turn of
//                                                  the event loop after it)
#include "fake_window.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "vpn_page/vpn_page.h"
#include "bench_clock.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace daza;
using namespace bench;

namespace {

QScrollBar* page_bar(QWidget* page) {
    QScrollArea* area = page->findChild<QScrollArea*>();
    return area ? area->verticalScrollBar() : nullptr;
}

// Pages down from the top to the end as a user holding Page Down would, each step painted
// before the next.
void page_through(QScrollBar* bar) {
    for (int i = 0; i < 1000000 && bar->value() < bar->maximum(); ++i) {
        bar->setValue(bar->value() + std::max(1, bar->pageStep()));
        settle();
    }
}

Json plan(int n, const char* name) {
    static const char* const schemes[] = {"vless", "vmess", "trojan", "ss"};
    Json rows = Json::array();
    for (int i = 0; i < n; ++i)
        rows.push_back(Json{{"remark", name + std::to_string(i)},
                            {"scheme", schemes[i % 4]},
                            {"lane", std::string(schemes[i % 4]) + ":ws/tls"},
                            {"host", ""},
                            {"port", 0}});
    return Json{{"links", Json::array()}, {"rows", rows}, {"active", true}, {"note", ""}};
}

struct Figures {
    double cpu_ms = 0;
    long grown_kb = 0;
    double changed_ms = 0;
};

Figures run(test::FakeWindow& desk, int n) {
    VpnPage page(&desk);
    QWidget frame;
    auto* lay = new QVBoxLayout(&frame);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(&page);
    frame.resize(1120, 680);
    frame.show();
    settle();
    page.show_plan(plan(n, "Velk "), Json::object());
    settle();
    QScrollBar* bar = page_bar(&page);
    Figures out;
    const long kb = rss_kb();
    const double cpu = thread_cpu_ms();
    page_through(bar);
    out.cpu_ms = thread_cpu_ms() - cpu;
    out.grown_kb = std::max(0L, rss_kb() - kb);
    const Json changed = plan(n, "Velk-2 ");
    out.changed_ms = timed([&] { page.show_plan(changed, Json::object()); });
    page.setParent(nullptr);
    return out;
}

template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing here may reach past this computer.
    qputenv("DAZA_BASE_OVERRIDE", "http://127.0.0.1:9");
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toUtf8());
    qputenv("DAZA_USER_DIR", data.path().toUtf8());

    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    set_lang(QStringLiteral("fa"));
    themes::use(QStringLiteral("snow_sapphire"));
    test::FakeWindow desk;
    for (int rows : {1000, 10000}) {
        std::vector<double> cpu, changed;
        std::vector<long> kb;
        for (int r = 0; r < runs; ++r) {
            const Figures f = run(desk, rows);
            cpu.push_back(f.cpu_ms);
            kb.push_back(f.grown_kb);
            changed.push_back(f.changed_ms);
            settle();
        }
        std::printf("cost vpn_rows %d %.1f %ld\n", rows, median(cpu), median(kb));
        std::printf("act vpn_changed_sync %d %.1f\n", rows, median(changed));
        std::fflush(stdout);
    }
    return 0;
}
