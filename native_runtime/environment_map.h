#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane::native_runtime {

// Text to text, in insertion order: the environment handed to Python.
class EnvironmentMap {
  public:
    using Entries = std::vector<std::pair<std::string, std::string>>;

    // A copy of the current process environment, in its own order.
    static EnvironmentMap fromProcessEnvironment();

    // Puts `key` only when absent; `computeValue` runs only then. An entry
    // that is already there (inherited, typically) keeps its value.
    void putIfAbsent(const std::string& key, const std::function<std::string()>& computeValue);

    std::optional<std::string> find(const std::string& key) const;
    const Entries& entries() const { return entries_; }

  private:
    // Entries in insertion order.
    Entries entries_;
    // Position of each key in `entries_`.
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace corvane::native_runtime
