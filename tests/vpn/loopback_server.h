/*
 * The constructor binds and listens before it returns, so port() can be used at once. A worker
 * thread then takes connections one after another, stores each complete request head under a mutex
 * and plays the canned reply. All its waits are short and look at the stop flag, which lets the
 * destructor join the thread before it closes the listening socket.
 */
#pragma once
// A small TCP server on 127.0.0.1 for engine tests: it accepts connections and, when
// given a reply, answers each request head with it (after an optional delay).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace daza::test {

class LoopbackServer {
public:
    // port 0 picks a free one. `reply` empty: connections are accepted and closed.
    explicit LoopbackServer(int port = 0, std::string reply = {}, int delay_ms = 0)
        : reply_(std::move(reply)), delay_ms_(delay_ms) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Lets a fixed port be bound again while connections from an earlier server on it are
        // still in TIME_WAIT.
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd_, 16) != 0) {
            ::close(fd_);
            // After a failed bind or listen ok() is false, port() stays 0 and no thread exists, so
            // the destructor has nothing to do.
            fd_ = -1;
            return;
        }
        // With port 0 the system picks the number, and it has to be read back from the socket.
        socklen_t len = sizeof(a);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, because the loop reads fd_ without a lock and must find it set.
        thread_ = std::thread([this] { loop(); });
    }
    ~LoopbackServer() {
        // Flag, join, close, in that order: closing first would leave the thread polling a
        // descriptor number that may be reused.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool ok() const { return fd_ >= 0; }
    int port() const { return port_; }
    // Request heads received so far.
    std::vector<std::string> requests() {
        // Returns a copy made under the lock, so the caller can read it while the thread adds
        // more.
        std::lock_guard<std::mutex> hold(mu_);
        return requests_;
    }

private:
    void loop() {
        while (!stop_) {
            // Waking every 50 ms bounds how long the destructor waits for an idle server.
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            if (!reply_.empty()) serve(c);
            ::close(c);
        }
    }
    void serve(int c) {
        std::string head;
        char buf[1024];
        // A head may arrive in pieces, so reading goes on until the blank line. A peer that leaves
        // earlier is not recorded.
        while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            ssize_t n = ::read(c, buf, sizeof(buf));
            if (n <= 0) return;
            head.append(buf, static_cast<size_t>(n));
        }
        {
            std::lock_guard<std::mutex> hold(mu_);
            requests_.push_back(head);
        }
        // The head is already stored here, so requests() shows it during the delay.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms_);
        while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (stop_) return;
        ssize_t ignored = ::write(c, reply_.data(), reply_.size());
        (void)ignored;
    }

    int fd_ = -1;
    int port_ = 0;
    std::string reply_;
    int delay_ms_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mu_;
    std::vector<std::string> requests_;
};

// Each extra header must bring its own CRLF, because the closing blank line is added directly
// after them.
inline std::string http_reply(int status, const std::string& extra_headers = {}) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: 0\r\nConnection: close\r\n" + extra_headers +
           "\r\n";
}

}  // namespace daza::test
