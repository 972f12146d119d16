// RenderGroup: marks a scene object whose renderers form one drawing, such as a layer of a page.
// Cameras that keep finished elements (Camera::cacheFinishedElements) draw a group's finished
// elements from a picture kept per view of the group, so the group can move (a page taking
// another place) or be seen by another camera from the same relative view without drawing its
// elements again. The pictures belong to the render system; a hidden group keeps none.
// Main thread only.
#pragma once

#include "engine/scene/scene.h"

namespace engine {

class RenderGroup : public Component {};

}  // namespace engine
