// Starts `sleep 60` from a thread that ends at once, prints the child's id and waits to
// be killed: a child must outlive the thread that started it, not the program.
#include "platform/process.h"

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

int main() {
    std::shared_ptr<daza::Process> child;
    std::thread([&child] {
        daza::Process::Options o;
        o.program = "/bin/sleep";
        o.args = {"60"};
        std::string err;
        child = daza::Process::start(o, err);
    }).join();
    if (!child) return 1;
    std::printf("%lld\n", child->pid());
    std::fflush(stdout);
    for (;;) ::pause();
}
