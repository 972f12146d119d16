// The widgets through which the UIManager tells the user things: the tip, the message panel and
// the loading indicator. Main thread only.
#pragma once

#include "ui/interface_build.h"

namespace pomelu {

struct NoticeWidgets {
  engine::Text* tip = nullptr;              // on "Text_tip"
  engine::SceneObject* msgPanel = nullptr;  // "Panel_msg"
  engine::SceneObject* loading = nullptr;   // "ImageLoading"
};

// Builds the tip and the message panel into the container and the loading indicator over the
// whole canvas, all hidden.
NoticeWidgets BuildNoticeWidgets(const InterfaceBuild& b);

}  // namespace pomelu
