/*
 * Applies a patch to the map of controls in a fixed order: check the edits, store whole
 * descriptions, edit slots, drop removed ids. The result lists what happened; one id can appear in
 * several lists, or twice in "changed" when two of its slots are edited.
 */
#include "page_model.h"

#include <string>
#include <utility>

namespace corvane::client {

PageModel::PageModel(ControlDescription::EventSink eventSink) : eventSink_(std::move(eventSink)) {}

PageModel::Changes PageModel::apply(const protocol::Patch& patch) {
    // Every edit is checked before anything changes: a patch is taken whole or not at all.
    for (const auto& edit : patch.edits) {
        // Looks only at controls from before this patch, so an edit cannot name one that the patch
        // itself adds.
        auto found = controls_.find(edit.id);
        if (found == controls_.end())
            throw protocol::ProtocolError("patch edits control " + std::to_string(edit.id) +
                                          ", which the client does not know");
        const std::size_t size = found->second->children(edit.slot).size();
        // The first test keeps size - edit.at from wrapping below zero; with 5 ids, at 3 and
        // remove 3, the second sees 3 > 2.
        if (edit.at > size || edit.remove > size - edit.at)
            throw protocol::ProtocolError("patch edit of control " + std::to_string(edit.id) +
                                          " slot \"" + edit.slot + "\" reaches beyond its " +
                                          std::to_string(size) + " ids");
    }
    Changes changes;
    for (const auto& record : patch.controls) {
        auto found = controls_.find(record.id);
        if (found != controls_.end() && found->second->type() == record.type) {
            // The object stays the same, so holders of its shared pointer see the new record.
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
    for (const auto& edit : patch.edits) {
        auto& description = *controls_.at(edit.id);
        protocol::ControlRecord record = description.record();
        auto& ids = record.children[edit.slot];
        const auto at = ids.begin() + static_cast<std::ptrdiff_t>(edit.at);
        // erase returns the place of the gap, where insert continues: ids 1, 2, 3, 4 with at 1,
        // remove 2 and insert 9 become 1, 9, 4.
        ids.insert(ids.erase(at, at + static_cast<std::ptrdiff_t>(edit.remove)),
                   edit.insert.begin(), edit.insert.end());
        if (ids.empty()) record.children.erase(edit.slot);
        description.replace(std::move(record));
        changes.changed.push_back(edit.id);
    }
    for (ControlId id : patch.removed) {
        // Ids the model does not hold are skipped and not reported.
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
