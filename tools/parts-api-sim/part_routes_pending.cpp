// Placeholder until the part-detail and STEP endpoints land.
#include "tools/parts-api-sim/sim_context.h"

namespace qm::sim {

void register_part_routes(httplib::Server&, SimContext&) {}
std::string part_help() { return ""; }

}  // namespace qm::sim
