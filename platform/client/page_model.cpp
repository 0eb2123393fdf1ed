#include "page_model.h"

#include <utility>

namespace corvane::client {

PageModel::PageModel(ControlDescription::EventSink eventSink) : eventSink_(std::move(eventSink)) {}

PageModel::Changes PageModel::apply(const protocol::Patch& patch) {
    Changes changes;
    for (const auto& record : patch.controls) {
        auto found = controls_.find(record.id);
        if (found != controls_.end() && found->second->type() == record.type) {
            found->second->replace(record);
            changes.changed.push_back(record.id);
            continue;
        }
        if (found != controls_.end()) {
            changes.removed.push_back(record.id);
            controls_.erase(found);
        }
        controls_.emplace(record.id, std::make_shared<ControlDescription>(record, eventSink_));
        changes.added.push_back(record.id);
    }
    for (ControlId id : patch.removed) {
        if (controls_.erase(id) > 0) changes.removed.push_back(id);
    }
    return changes;
}

void PageModel::clear() { controls_.clear(); }

std::shared_ptr<ControlDescription> PageModel::find(ControlId id) const {
    auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

}  // namespace corvane::client
