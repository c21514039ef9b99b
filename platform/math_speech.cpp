/*
 * Speaks MathML by way of a helper process, with one line of JSON sent and one line read back for
 * an expression. speak looks among the remembered words first, starts the helper when there is no
 * socket, sends the request and waits in readLine; a helper that breaks off or answers late is
 * ended by stop. A problem_ once set keeps speak from asking again. The calls block, and the
 * socket, the buffer and the remembered words are shared without a lock, so calls must not
 * overlap.
 */
#include "math_speech.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

extern char** environ;

namespace quillo::platform {

namespace {

constexpr std::size_t kRemembered = 1024;  // expressions whose words are kept
// 1 MiB: readLine gives up on a longer run of bytes without a newline, so the buffer cannot grow
// without end.
constexpr std::size_t kLongestLine = 1 << 20;

bool isFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Writes one to four bytes by the size of the code, with six bits in each byte after the first:
// 0xE9 becomes C3 A9. jsonString has joined or refused surrogates before it calls this.
void appendUtf8(unsigned code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Needs exactly four hex digits from `at` on, in either case: 00e9 gives 0xE9. Too few characters
// or any other one gives nothing.
std::optional<unsigned> hex4(const std::string& json, std::size_t at) {
    if (at + 4 > json.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = json[i];
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return value;
}

}  // namespace

// Decodes up to the first quote that is not escaped. `at` moves only on success, to just after
// that quote; on failure it stays where it was.
std::optional<std::string> jsonString(const std::string& json, std::size_t& at) {
    if (at >= json.size() || json[at] != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = at + 1; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            at = i + 1;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= json.size()) return std::nullopt;
        switch (json[i]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto code = hex4(json, i + 1);
                if (!code) return std::nullopt;
                // Moves to the last of the four digits; the loop's own step then goes past it.
                i += 4;
                if (*code >= 0xD800 && *code < 0xDC00) {
                    // A pair of surrogates: one character beyond the first plane.
                    const auto low =
                        i + 2 < json.size() && json[i + 1] == '\\' && json[i + 2] == 'u'
                            ? hex4(json, i + 3)
                            : std::nullopt;
                    if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
                    // Each half carries ten bits: D835 and DC65 give 0x10000 + 0xD400 + 0x65 =
                    // 0x1D465.
                    code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                    // The second escape is six characters long: the backslash, the u and four
                    // digits.
                    i += 6;
                } else if (*code >= 0xDC00 && *code < 0xE000) {
                    return std::nullopt;
                }
                appendUtf8(*code, out);
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string jsonQuoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // char may be signed: without the cast the bytes of UTF-8 text could be negative and be
        // taken for control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + '"';
}

MathSpeech::MathSpeech(std::vector<std::string> command) : command_(std::move(command)) {}

MathSpeech::~MathSpeech() {
    // May block for about half a second while stop waits for the helper to end.
    stop({});
}

std::vector<std::string> MathSpeech::helperCommand(const std::string& programFolder) {
    // The folder of the program comes first, so a build's own helper is preferred to an installed
    // one. "node" has no path, and posix_spawnp looks for it in PATH.
    for (const char* place : {"/math-speech.js", "/../share/orvalle-daisy/math-speech.js"}) {
        const std::string script = programFolder + place;
        if (isFile(script)) return {"node", script};
    }
    return {};
}

bool MathSpeech::start() {
    if (command_.empty()) {
        problem_ = "the math helper is not installed";
        return false;
    }
    int ends[2];
    // One socket serves as the helper's input and output. Close-on-exec keeps both original ends
    // out of the helper: if it held a copy of this end, it would not see its input close. The
    // parent closes the helper's end after the spawn for the same reason, so that recv sees the
    // helper go.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        problem_ = std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The pointers go into command_'s own strings, which must stay unchanged until the spawn
    // returns; a null ends the list.
    std::vector<char*> argv;
    for (std::string& word : command_) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // posix_spawnp returns its error number, so errno is not read here.
    if (spawned != 0) {
        ::close(ends[0]);
        problem_ = command_[0] + ": " + std::strerror(spawned);
        return false;
    }
    // Set before the wait for the first line, so that stop can close and reap if the helper is not
    // ready.
    child_ = child;
    socket_ = ends[0];
    const auto ready = readLine(kStartMs);
    if (!ready) {
        stop("the math helper did not start in time");
        return false;
    }
    if (*ready != "{\"ready\":true}") {
        std::string why = "the math helper is not ready";
        const std::size_t error = ready->find("\"error\":");
        // The key with its quotes and colon is 8 characters long, so this is where the message's
        // opening quote should be. It is used only when the key was found.
        std::size_t at = error + 8;
        if (error != std::string::npos)
            if (const auto said = jsonString(*ready, at)) why = *said;
        stop(why);
        return false;
    }
    return true;
}

// Can be called in any state, even twice: a closed socket and a reaped child are skipped. An empty
// `problem` keeps the reason already noted.
void MathSpeech::stop(const std::string& problem) {
    if (!problem.empty()) problem_ = problem;
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    received_.clear();
    if (child_ <= 0) return;
    // Its input closed, the helper ends; one that does not is ended.
    for (int waited = 0; waited < 50; ++waited) {
        // Nonzero means that the child has been reaped or that there is none to wait for. The loop
        // gives it 50 waits of 10 ms, half a second.
        if (::waitpid(child_, nullptr, WNOHANG) != 0) {
            child_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
}

std::optional<std::string> MathSpeech::readLine(int timeoutMs) {
    // One deadline for the whole line: a helper that sends it in small pieces gets no extra time,
    // since each poll waits only for what is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::size_t end = received_.find('\n');
        if (end != std::string::npos) {
            std::string line = received_.substr(0, end);
            received_.erase(0, end + 1);
            return line;
        }
        if (received_.size() > kLongestLine) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd wait{socket_, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;  // the helper ended
        received_.append(buffer, static_cast<std::size_t>(got));
    }
}

std::optional<std::string> MathSpeech::speak(const std::string& markup,
                                             const std::string& language) {
    // The NUL keeps language and markup apart, so that two different pairs do not run together
    // into one key.
    std::string key = language;
    key += '\0';
    key += markup;
    // Looked up before problem_ is tested: remembered words are still given after the helper has
    // stopped.
    if (const auto known = spoken_.find(key); known != spoken_.end()) return known->second;
    if (!problem_.empty()) return std::nullopt;
    if (socket_ < 0 && !start()) return std::nullopt;
    const std::string request =
        "{\"markup\":" + jsonQuoted(markup) + ",\"language\":" + jsonQuoted(language) + "}\n";
    // send may take only part of the request, so the rest follows in the next round. MSG_NOSIGNAL
    // turns a helper that has gone into an error here; without it SIGPIPE could end the program.
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t wrote =
            ::send(socket_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            stop("the math helper stopped");
            return std::nullopt;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    const auto answer = readLine(kAnswerMs);
    if (!answer) {
        // The helper must be ended and not just left: its late answer would be read as the answer
        // to the next expression.
        stop("the math helper stopped answering");
        return std::nullopt;
    }
    static const std::string kSpeech = "{\"speech\":";
    // The line has been read whole, so the helper stays in step and can be asked the next
    // expression. The failure is not remembered.
    if (answer->compare(0, kSpeech.size(), kSpeech) != 0) return std::nullopt;  // this one failed
    std::size_t at = kSpeech.size();
    auto words = jsonString(*answer, at);
    if (!words) return std::nullopt;
    // At 1024 expressions everything is forgotten at once, which bounds the memory without
    // tracking what was used last.
    if (spoken_.size() >= kRemembered) spoken_.clear();
    spoken_.emplace(std::move(key), *words);
    return words;
}

}  // namespace quillo::platform
