// Tells a callback that may run after its owner has gone whether the owner
// is still there. The owner holds the flag; each callback holds a watcher,
// which outlives the flag safely. Single-threaded: owner and callbacks share
// one thread (for a UI object, the UI loop).
#pragma once

#include <memory>
#include <utility>

namespace corvane::common {

class LifetimeFlag {
  public:
    class Watcher {
      public:
        // True until the flag is lowered or destroyed.
        bool alive() const { return *alive_; }

      private:
        friend class LifetimeFlag;
        explicit Watcher(std::shared_ptr<const bool> alive) : alive_(std::move(alive)) {}
        std::shared_ptr<const bool> alive_;
    };

    LifetimeFlag() = default;
    ~LifetimeFlag() { lower(); }
    // A copy would be a second owner watched through the first one's flag.
    LifetimeFlag(const LifetimeFlag&) = delete;
    LifetimeFlag& operator=(const LifetimeFlag&) = delete;

    Watcher watch() const { return Watcher(alive_); }
    // From now on every watcher says the owner is gone, for an owner that
    // ends its work before it is destroyed.
    void lower() { *alive_ = false; }

  private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane::common
