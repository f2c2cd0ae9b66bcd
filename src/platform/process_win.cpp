#ifdef _WIN32
#include "platform/process.h"

#include "platform/win_text.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>

#include <mutex>
#include <string>
#include <vector>

namespace daza {

namespace {

using win::widen;

// Closes a kernel handle when it goes out of scope.
struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE x) : h(x) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset(HANDLE x = nullptr) {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = x;
    }
    HANDLE release() {
        HANDLE x = h;
        h = nullptr;
        return x;
    }
};

// One argument quoted the way the C runtime splits a command line.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (size_t i = 0;; ++i) {
        size_t slashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++i;
            ++slashes;
        }
        if (i == arg.size()) {
            line.append(slashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            line.append(slashes * 2 + 1, L'\\');
        } else {
            line.append(slashes, L'\\');
        }
        line += arg[i];
    }
    line += L'"';
}

std::string kind_of(DWORD err) {
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_DIRECTORY ||
        err == ERROR_INVALID_DRIVE || err == ERROR_BAD_NETPATH)
        return "FileNotFoundError";
    if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION) return "PermissionError";
    return "OSError";
}

// The job every child of ours runs in. Its one handle is ours and is never closed by
// hand: when the program ends, however it ends, the system closes it and the job's
// "kill on close" limit ends every child with it. Null when the job cannot be made.
HANDLE children_job() {
    static HANDLE const job = [] {
        HANDLE j = CreateJobObjectW(nullptr, nullptr);
        if (!j) return static_cast<HANDLE>(nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
            CloseHandle(j);
            return static_cast<HANDLE>(nullptr);
        }
        return j;
    }();
    return job;
}

// The full path of a file as the system writes image names, "" when it cannot be had.
std::wstring full_path(const std::wstring& path) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return std::wstring();
    std::wstring out(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, &out[0], nullptr);
    out.resize(n);
    return out;
}

bool same_path(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// Frees the attribute list of STARTUPINFOEX.
struct AttrList {
    std::vector<char> buf;
    LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
    ~AttrList() {
        if (list) DeleteProcThreadAttributeList(list);
    }
};

}  // namespace

struct Process::Impl {
    Handle process;
    Handle out;
    DWORD pid = 0;
    std::mutex mu;
};

Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Process::~Process() {
    // A handle dropped while its child still runs must not leave the child behind.
    if (WaitForSingleObject(impl_->process.h, 0) == WAIT_TIMEOUT) TerminateProcess(impl_->process.h, 1);
}

std::shared_ptr<Process> Process::start(const Options& opts, std::string& error) {
    error.clear();
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof(sa);
    sa.bInheritHandle = TRUE;
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, &sa, 0)) {
        error = kind_of(GetLastError());
        return nullptr;
    }
    Handle rd(r), wr(w);
    SetHandleInformation(rd.h, HANDLE_FLAG_INHERIT, 0);  // the read end stays ours
    Handle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                           OPEN_EXISTING, 0, nullptr));
    if (nul.h == INVALID_HANDLE_VALUE) {
        nul.h = nullptr;
        error = kind_of(GetLastError());
        return nullptr;
    }

    // Only these two handles reach the child, so a child started meanwhile elsewhere
    // cannot keep our pipe open.
    HANDLE inherit[2] = {wr.h, nul.h};
    AttrList attrs;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attrs.buf.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrs.buf.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
        error = kind_of(GetLastError());
        return nullptr;
    }
    attrs.list = list;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit, sizeof(inherit), nullptr,
                                   nullptr)) {
        error = kind_of(GetLastError());
        return nullptr;
    }

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof(si);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nul.h;
    si.StartupInfo.hStdOutput = wr.h;
    si.StartupInfo.hStdError = opts.discard_stderr ? nul.h : wr.h;
    si.lpAttributeList = list;

    std::wstring program = widen(opts.program);
    std::wstring line;
    append_quoted(line, program);
    for (const auto& a : opts.args) append_quoted(line, widen(a));
    std::wstring workdir = widen(opts.workdir);

    // The child starts suspended and runs only once it is inside our job, so not one of
    // its instructions runs outside it.
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED, nullptr,
                        workdir.empty() ? nullptr : workdir.c_str(), &si.StartupInfo, &pi)) {
        error = kind_of(GetLastError());
        return nullptr;
    }
    HANDLE job = children_job();
    if (!job || !AssignProcessToJobObject(job, pi.hProcess)) {
        DWORD err = GetLastError();
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        error = kind_of(err);
        return nullptr;
    }
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    auto impl = std::make_unique<Impl>();
    impl->process.reset(pi.hProcess);
    impl->pid = pi.dwProcessId;
    impl->out.reset(rd.release());
    return std::shared_ptr<Process>(new Process(std::move(impl)));
}

long long Process::pid() const { return impl_->pid; }

bool Process::running() { return WaitForSingleObject(impl_->process.h, 0) == WAIT_TIMEOUT; }

std::optional<int> Process::exit_code() {
    if (running()) return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(impl_->process.h, &code)) return -1;
    return static_cast<int>(code);
}

// Windows has no polite request to a console-less child: both are a forced end.
void Process::terminate() {
    if (running()) TerminateProcess(impl_->process.h, 1);
}

void Process::kill() {
    if (running()) TerminateProcess(impl_->process.h, 1);
}

bool Process::wait_for(double seconds) {
    DWORD ms = seconds <= 0 ? 0 : static_cast<DWORD>(seconds * 1000.0);
    return WaitForSingleObject(impl_->process.h, ms) == WAIT_OBJECT_0;
}

std::size_t Process::read_some(char* buf, std::size_t size) {
    if (!impl_->out.h || size == 0) return 0;
    DWORD got = 0;
    if (!ReadFile(impl_->out.h, buf, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return got;
}

int end_processes_of(const std::string& program, const std::vector<long long>& spare, double seconds) {
    const std::wstring target = full_path(widen(program));
    if (target.empty()) return 0;
    Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snap.h == INVALID_HANDLE_VALUE) {
        snap.h = nullptr;
        return 0;
    }
    const DWORD self = GetCurrentProcessId();
    // Another user's copy of the program (another session on the same machine) is theirs,
    // even where this process could open it.
    DWORD my_session = 0;
    if (!ProcessIdToSessionId(self, &my_session)) return 0;
    std::vector<HANDLE> ended;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snap.h, &entry); more; more = Process32NextW(snap.h, &entry)) {
        const DWORD pid = entry.th32ProcessID;
        if (pid == 0 || pid == self) continue;
        if (std::find(spare.begin(), spare.end(), static_cast<long long>(pid)) != spare.end()) continue;
        DWORD session = 0;
        if (!ProcessIdToSessionId(pid, &session) || session != my_session) continue;
        // Another user's process cannot be opened and is left alone.
        HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (!h) continue;
        // The name is read from the opened process itself, so a reused id cannot mislead.
        std::wstring image(32768, L'\0');
        DWORD size = static_cast<DWORD>(image.size());
        if (!QueryFullProcessImageNameW(h, 0, &image[0], &size)) {
            CloseHandle(h);
            continue;
        }
        image.resize(size);
        if (!same_path(image, target)) {
            CloseHandle(h);
            continue;
        }
        TerminateProcess(h, 1);
        ended.push_back(h);
    }
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds <= 0 ? 0 : seconds * 1000.0);
    int left = 0;
    for (HANDLE h : ended) {
        const ULONGLONG now = GetTickCount64();
        const DWORD wait = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        if (WaitForSingleObject(h, wait) != WAIT_OBJECT_0) ++left;
        CloseHandle(h);
    }
    return left;
}

}  // namespace daza
#endif
