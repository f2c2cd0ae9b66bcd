// Not a test: downloads a 50 MB body from the stand-in through download() and through the
// curl program on the same machine, and prints both throughputs and their ratio.
//   music_download_bench [megabytes] [rounds]
#include "music_data/audio_cache.h"
#include "standin/standin.h"
#include "support/test_env.h"
#include "transport/data_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    daza::test::prepare_environment();
    QCoreApplication app(argc, argv);
    const long long mb = argc > 1 ? std::atoll(argv[1]) : 50;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

    daza::standin::StandIn server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the stand-in\n");
        return 1;
    }
    // The size is in units of 1024 * 1024 while the printed rates divide by 1e6, so 50 gives
    // 52,428,800 bytes, or 52.4 MB in the output.
    const long long bytes = mb * 1024 * 1024;
    const QString url = server.url("/music/blob?size=" + std::to_string(bytes));
    const QString out_dir = daza::test::fresh_appdata();

    double best_ours = 0, best_curl = 0;
    for (int r = 0; r < rounds; ++r) {
        const QString dest = daza::cache_file(url);
        // A file already in the cache could be handed back without a transfer, which would time
        // nothing.
        QFile::remove(dest);
        QElapsedTimer clock;
        clock.start();
        daza::download(url, dest, [](int) {});
        // Nanoseconds become seconds, then bytes per second become MB per second: 52,428,800 bytes
        // in 0.5 s is 104.9 MB/s. The clock is read before the size check, so that check is not
        // timed.
        const double ours = bytes / (clock.nsecsElapsed() / 1e9) / 1e6;
        if (QFile(dest).size() != bytes) {
            std::fprintf(stderr, "download gave %lld bytes\n", QFile(dest).size());
            return 1;
        }
        QFile::remove(dest);

        const QString curl_out = daza::cache_dir() + QStringLiteral("/curl.bin");
        clock.restart();
        // execute() blocks until curl exits, so curl's time includes starting the process. A
        // negative result means it could not start or crashed.
        const int rc = QProcess::execute(QStringLiteral("curl"),
                                         {QStringLiteral("-s"), QStringLiteral("-o"), curl_out, url});
        const double theirs = bytes / (clock.nsecsElapsed() / 1e9) / 1e6;
        if (rc != 0 || QFile(curl_out).size() != bytes) {
            std::fprintf(stderr, "curl failed (%d)\n", rc);
            return 1;
        }
        QFile::remove(curl_out);
        std::printf("round %d: download %.1f MB/s, curl %.1f MB/s\n", r + 1, ours, theirs);
        best_ours = std::max(best_ours, ours);
        best_curl = std::max(best_curl, theirs);
    }
    // Each side's best round is compared, not rounds of the same number. A ratio above 1 means
    // download() was faster.
    std::printf("best of %d: download %.1f MB/s, curl %.1f MB/s, ratio %.2f\n", rounds, best_ours, best_curl,
                best_ours / best_curl);
    return 0;
}
