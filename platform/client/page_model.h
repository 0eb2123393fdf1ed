#pragma once

#include <map>
#include <memory>
#include <vector>

#include "control_description.h"
#include "protocol_messages.h"

namespace corvane::client {

// What the client knows of the program's page: id to description. A patch
// replaces the descriptions it carries, then drops the ids it removes. UI
// thread only.
class PageModel {
  public:
    struct Changes {
        // Ids seen for the first time, in patch order.
        std::vector<ControlId> added;
        // Ids whose existing description was replaced, in patch order.
        std::vector<ControlId> changed;
        // Ids dropped.
        std::vector<ControlId> removed;
    };

    explicit PageModel(ControlDescription::EventSink eventSink);

    // A description whose type differs from the stored one of that id
    // counts as a removal and an addition: the old widget cannot show it.
    // An edit changes the stored description's slot and counts as a change.
    // Throws protocol::ProtocolError, changing nothing, when an edit names
    // an unknown control or reaches beyond the end of its slot.
    Changes apply(const protocol::Patch& patch);

    // Forgets every control: a new session starts from nothing.
    void clear();

    std::shared_ptr<ControlDescription> find(ControlId id) const;
    bool empty() const { return controls_.empty(); }

  private:
    // Events of every description go here.
    ControlDescription::EventSink eventSink_;
    // The page's controls by id.
    std::map<ControlId, std::shared_ptr<ControlDescription>> controls_;
};

}  // namespace corvane::client
