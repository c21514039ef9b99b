// Math spoken by speech-rule-engine: a Node.js helper (math_speech.js) started the first time an
// expression is asked for, kept running while this lives, and asked one expression at a time.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillo::platform {

class MathSpeech {
  public:
    // `command`: the program and its arguments (helperCommand's, or another for a test).
    explicit MathSpeech(std::vector<std::string> command);
    ~MathSpeech();
    MathSpeech(const MathSpeech&) = delete;
    MathSpeech& operator=(const MathSpeech&) = delete;

    // Node.js with the helper found beside the program (a build) or in its data folder (an
    // installation); empty when there is no helper.
    static std::vector<std::string> helperCommand(const std::string& programFolder);

    // An expression's words in `language` (a tag such as "fr-CA"; English where the engine has
    // not the language), from MathML markup; nullopt when the helper cannot be started, is not
    // ready in time or fails this expression. A helper that once could not start, or stopped
    // answering, is not asked again: what it would have said is read plainly instead.
    std::optional<std::string> speak(const std::string& markup, const std::string& language);

    // Why the helper cannot speak, once that is known; empty while it can or before it was
    // asked.
    const std::string& problem() const { return problem_; }
    bool running() const { return child_ > 0; }

    // How long the helper is given to start (Node.js and the engine's rules) and to speak an
    // expression, in milliseconds.
    static constexpr int kStartMs = 5000;
    static constexpr int kAnswerMs = 3000;

  private:
    bool start();
    void stop(const std::string& problem);
    std::optional<std::string> readLine(int timeoutMs);
    std::vector<std::string> command_;
    pid_t child_ = -1;
    int socket_ = -1;
    std::string received_;  // what the helper wrote past the last line read
    std::string problem_;
    std::unordered_map<std::string, std::string> spoken_;  // language NUL markup -> words
};

// A JSON string's text (the quotes and escapes of JSON); nullopt when it is not one. `at` is
// where it starts, and is moved past it.
std::optional<std::string> jsonString(const std::string& json, std::size_t& at);
// Text as a JSON string, quoted and escaped.
std::string jsonQuoted(const std::string& text);

}  // namespace quillo::platform
