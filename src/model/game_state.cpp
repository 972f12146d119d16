// The names of the tool states; see game_state.h. Any thread.
#include "model/game_state.h"

#include "model/tool_facts.h"

namespace pomelu {

const char* StateName(State s) {
  return FactsOf(s).name;
}

}  // namespace pomelu
