// A notification with handlers, each connected for as long as the Connection that connect()
// returned lives: an object that listens holds its connections, and they end with it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quillo::platform {

// One handler's connection to a signal, of whatever signature; disconnects when it goes.
class Connection {
  public:
    Connection() = default;
    explicit Connection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& other) noexcept : disconnect_(std::move(other.disconnect_)) {
        other.disconnect_ = nullptr;
    }
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            disconnect();
            disconnect_ = std::move(other.disconnect_);
            other.disconnect_ = nullptr;
        }
        return *this;
    }
    ~Connection() { disconnect(); }
    void disconnect() {
        if (disconnect_) disconnect_();
        disconnect_ = nullptr;
    }

  private:
    std::function<void()> disconnect_;
};

template <class... Args>
class Signal {
    using Handlers = std::map<std::uint64_t, std::function<void(Args...)>>;

  public:
    using Connection = platform::Connection;

    [[nodiscard]] Connection connect(std::function<void(Args...)> handler) {
        const std::uint64_t id = ++lastId_;
        (*handlers_)[id] = std::move(handler);
        // The signal may go first: the connection holds its handlers weakly.
        return Connection([weak = std::weak_ptr<Handlers>(handlers_), id] {
            if (auto handlers = weak.lock()) handlers->erase(id);
        });
    }

    // Runs the handlers connected now, each only while it is still connected: a handler may
    // disconnect others, or destroy the signal's owner.
    void operator()(Args... args) const {
        const std::shared_ptr<Handlers> handlers = handlers_;
        std::vector<std::uint64_t> ids;
        ids.reserve(handlers->size());
        for (const auto& entry : *handlers) ids.push_back(entry.first);
        for (std::uint64_t id : ids) {
            const auto found = handlers->find(id);
            if (found == handlers->end()) continue;
            const std::function<void(Args...)> handler = found->second;
            handler(args...);
        }
    }

  private:
    std::shared_ptr<Handlers> handlers_ = std::make_shared<Handlers>();
    std::uint64_t lastId_ = 0;
};

}  // namespace quillo::platform
