#include "model/game_state.h"

namespace pomelu {

const char* StateName(State s) {
  switch (s) {
    case State::play:
      return "play";
    case State::stop:
      return "stop";
    case State::save:
      return "save";
    case State::draw:
      return "draw";
    case State::canvasOp:
      return "canvasOp";
    case State::export_:
      return "export";
    case State::select:
      return "select";
    case State::paintBucket:
      return "paintBucket";
    case State::erase:
      return "erase";
    case State::beginSave:
      return "beginSave";
    case State::drawRectangle:
      return "drawRectangle";
    case State::drawCircle:
      return "drawCircle";
    case State::drawStraightLine:
      return "drawStraightLine";
  }
  return "?";
}

}  // namespace pomelu
