// A stand-in for the Xray core in tests. It takes "version" and "run -c FILE", reads the
// inbound ports from the configuration, listens on them at 127.0.0.1 and answers a
// proxied GET of /generate_204 through its HTTP inbound itself. It never connects out.
//
// Steering, from the environment:
//   DAZA_FAKE_VERSION       the version line (default "Xray 1.8.24 (fake) Custom")
//   DAZA_FAKE_FAIL_PORTS    "all", or server ports of the proxy outbound (comma list):
//                           for those, print DAZA_FAKE_FAIL_LINE and exit 1 at once
//   DAZA_FAKE_FAIL_LINE     default "failed to dial"; "{port}" names the server port
//   DAZA_FAKE_PRINT         one line printed after the ports are open
//   DAZA_FAKE_ONLY_SOCKS    "1": open only the SOCKS inbound
//   DAZA_FAKE_NOTE_KNOCKS   "1": print "socks inbound knocked" for each connection taken
//                           on the SOCKS inbound (a readiness probe reached it)
//   DAZA_FAKE_CHECK_STATUS  status of the check reply (default 204)
//   DAZA_FAKE_IGNORE_TERM   "1": ignore SIGTERM
//   DAZA_FAKE_SPAWN_LOG     a file that gets one line per run: "<pid> <server port>"
//   DAZA_FAKE_HOLD_CHECK    a file: each check request is held without an answer until the
//                           core ends, and the file gets a line "<pid> holds the check"
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

std::string env(const char* name, const std::string& fallback = {}) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : fallback;
}

int listen_on(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads one request head (up to 2 s); the proxy never forwards anything.
std::string read_head(int fd) {
    std::string head;
    char buf[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) return {};
        ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n <= 0) return {};
        head.append(buf, static_cast<size_t>(n));
    }
    return head;
}

bool is_check(const std::string& head) {
    std::string line = head.substr(0, head.find("\r\n"));
    return line.rfind("GET ", 0) == 0 && line.find("/generate_204 ") != std::string::npos;
}

// Answers one request head.
void answer_http(int fd, const std::string& head, int check_status) {
    int status = is_check(head) ? check_status : 404;
    std::string reason = status == 204 ? "No Content" : status == 200 ? "OK" : "Bad Gateway";
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ssize_t ignored = ::write(fd, reply.data(), reply.size());
    (void)ignored;
}

int server_port_of(const nlohmann::json& doc) {
    try {
        for (const auto& ob : doc.at("outbounds")) {
            if (ob.value("tag", "") != "proxy") continue;
            const auto& st = ob.at("settings");
            if (st.contains("vnext")) return st.at("vnext").at(0).at("port").get<int>();
            if (st.contains("servers")) return st.at("servers").at(0).at("port").get<int>();
        }
    } catch (...) {
    }
    return 0;
}

bool port_listed(const std::string& list, int port) {
    if (list == "all") return true;
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!item.empty() && std::atoi(item.c_str()) == port) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "version") {
        std::cout << env("DAZA_FAKE_VERSION", "Xray 1.8.24 (fake) Custom") << "\n" << std::flush;
        return 0;
    }
    if (argc < 4 || std::string(argv[1]) != "run" || std::string(argv[2]) != "-c") {
        std::cout << "usage: run -c FILE | version\n";
        return 2;
    }
    if (env("DAZA_FAKE_IGNORE_TERM") == "1") std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    nlohmann::json doc;
    try {
        std::ifstream in(argv[3]);
        doc = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        std::cout << "Failed to read config: " << e.what() << "\n" << std::flush;
        return 1;
    }
    int server_port = server_port_of(doc);
    std::string log = env("DAZA_FAKE_SPAWN_LOG");
    if (!log.empty()) {
        std::ofstream out(log, std::ios::app);
        out << ::getpid() << " " << server_port << "\n";
    }
    std::string fail = env("DAZA_FAKE_FAIL_PORTS");
    if (!fail.empty() && port_listed(fail, server_port)) {
        std::string line = env("DAZA_FAKE_FAIL_LINE", "failed to dial");
        if (auto at = line.find("{port}"); at != std::string::npos) line.replace(at, 6, std::to_string(server_port));
        std::cout << line << "\n" << std::flush;
        return 1;
    }

    int socks_port = 0, http_port = 0;
    for (const auto& ib : doc.value("inbounds", nlohmann::json::array())) {
        std::string proto = ib.value("protocol", "");
        int port = ib.value("port", 0);
        if (proto == "socks") socks_port = port;
        if (proto == "http") http_port = port;
    }
    std::cout << "Xray 1.8.24 (fake) started\n" << std::flush;
    int socks_fd = socks_port ? listen_on(socks_port) : -1;
    int http_fd = (http_port && env("DAZA_FAKE_ONLY_SOCKS") != "1") ? listen_on(http_port) : -1;
    if ((socks_port && socks_fd < 0) || (http_fd < 0 && http_port && env("DAZA_FAKE_ONLY_SOCKS") != "1")) {
        std::cout << "failed to listen on the inbound ports\n" << std::flush;
        return 1;
    }
    std::string extra = env("DAZA_FAKE_PRINT");
    if (!extra.empty()) std::cout << extra << "\n" << std::flush;
    int check_status = std::atoi(env("DAZA_FAKE_CHECK_STATUS", "204").c_str());
    const std::string hold_log = env("DAZA_FAKE_HOLD_CHECK");
    const bool note_knocks = env("DAZA_FAKE_NOTE_KNOCKS") == "1";
    std::vector<int> held;

    for (;;) {
        std::vector<pollfd> fds;
        if (socks_fd >= 0) fds.push_back({socks_fd, POLLIN, 0});
        if (http_fd >= 0) fds.push_back({http_fd, POLLIN, 0});
        if (fds.empty()) {
            ::pause();
            continue;
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        for (const auto& p : fds) {
            if (!(p.revents & POLLIN)) continue;
            int c = ::accept(p.fd, nullptr, nullptr);
            if (c < 0) continue;
            if (p.fd == http_fd) {
                const std::string head = read_head(c);
                if (head.empty()) {
                    ::close(c);
                    continue;
                }
                if (!hold_log.empty() && is_check(head)) {
                    // Kept open, unanswered, until this process ends.
                    held.push_back(c);
                    std::ofstream out(hold_log, std::ios::app);
                    out << ::getpid() << " holds the check\n";
                    continue;
                }
                answer_http(c, head, check_status);
            } else if (note_knocks) {
                std::cout << "socks inbound knocked\n" << std::flush;
            }
            ::close(c);
        }
    }
}
