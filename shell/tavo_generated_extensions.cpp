#include "tavo_generated.h"

namespace corvane::shell::tavo_generated {

client::Extensions extensions() { return {}; }

}  // namespace corvane::shell::tavo_generated
