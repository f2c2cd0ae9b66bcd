#pragma once
// A child process that any thread may ask about, terminate or kill.
//
// Standard output and standard error share one pipe, which one reader drains with
// read_some(). Exactly one place reaps the child, under the object's own lock, so a
// signal never reaches a pid that was already reaped. The child gets no console window
// on Windows and inherits no other handle of ours.
//
// A child never outlives the program: on Windows it runs inside a job object that ends
// its processes when the program's last handle to the job closes, so also when the
// program is killed; elsewhere the child asks the system to kill it when its parent dies.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace daza {

class Process {
public:
    struct Options {
        std::string program;            // full path, UTF-8
        std::vector<std::string> args;  // without the program itself
        std::string workdir;            // empty: the caller's
        bool discard_stderr = false;    // true: standard error goes nowhere instead of the pipe
    };

    // Starts the child. On refusal gives no process and sets `error` to the kind of the
    // operating system's refusal: "FileNotFoundError" (the program or a folder on the way
    // does not exist), "PermissionError" (access denied) or "OSError".
    static std::shared_ptr<Process> start(const Options& opts, std::string& error);

    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    long long pid() const;
    // True until the child has ended.
    bool running();
    // The exit status once ended (a signal number is given as its negative here).
    std::optional<int> exit_code();
    // Asks the child to end (SIGTERM; on Windows a forced end).
    void terminate();
    // Ends the child at once.
    void kill();
    // Waits up to `seconds` for the child to end; true when it has ended.
    bool wait_for(double seconds);

    // Blocks for output; gives the number of bytes read, 0 at the end of the output or
    // when reading fails. For one reader thread at a time.
    std::size_t read_some(char* buf, std::size_t size);

    struct Impl;

private:
    explicit Process(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Ends every process of the current user (on Windows: of this logon session) whose
// executable is the file at `program` (the same file: resolved links here, the full image
// path compared without regard to case on Windows), apart from this process and the ids
// in `spare`, and waits up to `seconds` for them to end. Gives how many of them still run
// afterwards.
int end_processes_of(const std::string& program, const std::vector<long long>& spare, double seconds);

}  // namespace daza
