/*
 * Hands registration on to namespace simulation.
 */
#include "programs/simulate.h"
#include "simulation/simulate_command.h"

namespace programs {

void add_simulate_command(CLI::App& medium, int& exit_code) {
  // Without the qualifier this would call itself.
  simulation::add_simulate_command(medium, exit_code);
}

}  // namespace programs
