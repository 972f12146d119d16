// The frame of picture handles over the canvas: the container "PanelPicOpContain" (with its
// ObjectOpt) in the full-screen panel "Panel_PicOp", and its five buttons "Btn_ScaleWidth",
// "Btn_ScaleHeight", "Btn_ScaleAll", "Btn_MovePic" and "Btn_RotatePic", which the frame lays out
// outside its target. Hidden until a tool shows it; the panel hides during a play. Main thread only.
#pragma once

#include "selection/object_opt.h"
#include "ui/interface_build.h"

namespace pomelu {

selection::ObjectOpt* BuildHandleFrame(const InterfaceBuild& b);

}  // namespace pomelu
