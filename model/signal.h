#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tamborel {

// A list of handlers called in the order they were connected.
template <class... Args>
class Signal {
  public:
    using Handler = std::function<void(Args...)>;
    void connect(Handler h) {
        // A new list, so that a raise under way keeps the one it began with: a handler
        // connected while the signal is raised is first called by the next raise.
        auto more = handlers_ ? std::make_shared<List>(*handlers_) : std::make_shared<List>();
        more->push_back(std::move(h));
        handlers_ = std::move(more);
    }
    void operator()(Args... args) const {
        // Raising copies no handler (some hold whole palettes and functions, and a step of
        // the song raises many signals): the list is only ever replaced, never changed.
        const std::shared_ptr<const List> list = handlers_;
        if (!list) return;
        for (const Handler& h : *list)
            h(args...);
    }
    bool empty() const { return !handlers_ || handlers_->empty(); }

  private:
    using List = std::vector<Handler>;
    std::shared_ptr<const List> handlers_;
};

}  // namespace tamborel
