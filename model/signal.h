#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace tamborel {

// A list of handlers called in the order they were connected.
template <class... Args>
class Signal {
  public:
    using Handler = std::function<void(Args...)>;
    void connect(Handler h) { handlers_.push_back(std::move(h)); }
    void operator()(Args... args) const {
        // Copy, so that a handler may connect another without invalidating the loop.
        auto copy = handlers_;
        for (auto& h : copy)
            h(args...);
    }
    bool empty() const { return handlers_.empty(); }

  private:
    std::vector<Handler> handlers_;
};

}  // namespace tamborel
