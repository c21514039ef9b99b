// A notification with handlers, each connected for as long as the Connection that connect()
// returned lives: an object that listens holds its connections, and they end with it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quillo::platform {

template <class... Args>
class Signal {
    using Handlers = std::map<std::uint64_t, std::function<void(Args...)>>;

public:
    class Connection {
    public:
        Connection() = default;
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        Connection(Connection&& other) noexcept : handlers_(std::move(other.handlers_)), id_(other.id_) {}
        Connection& operator=(Connection&& other) noexcept {
            if (this != &other) {
                disconnect();
                handlers_ = std::move(other.handlers_);
                id_ = other.id_;
            }
            return *this;
        }
        ~Connection() { disconnect(); }
        void disconnect() {
            if (auto handlers = handlers_.lock()) handlers->erase(id_);
            handlers_.reset();
        }

    private:
        friend class Signal;
        Connection(const std::shared_ptr<Handlers>& handlers, std::uint64_t id) : handlers_(handlers), id_(id) {}
        std::weak_ptr<Handlers> handlers_;  // the signal may go first
        std::uint64_t id_ = 0;
    };

    [[nodiscard]] Connection connect(std::function<void(Args...)> handler) {
        const std::uint64_t id = ++lastId_;
        (*handlers_)[id] = std::move(handler);
        return Connection(handlers_, id);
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
