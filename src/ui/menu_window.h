// The menu window: a bottom sheet with new project, rename and quit; and the rename window
// "Win_Rename" it opens: a centred dialog with a one-line field ("InputField_name"), its OK
// "Btn_RenameOk" and "Btn_Close_Rename". Main thread only.
#pragma once

#include "engine/ui/input_field.h"
#include "ui/interface_build.h"

namespace pomelu {

// Builds "Win_Menu" (hidden) into the container.
engine::SceneObject* BuildMenuWindow(const InterfaceBuild& b);
// Builds "Win_Rename" (hidden) over the canvas.
engine::SceneObject* BuildRenameWindow(const InterfaceBuild& b);

// Puts the project's own name (or nothing) into the rename field each time the window opens.
class RenameFieldFill : public engine::Behaviour {
 public:
  void Set(engine::InputField* f, const Painter* p) { field = f, painter = p; }
  void OnEnable() override;

 private:
  engine::InputField* field = nullptr;
  const Painter* painter = nullptr;
};

}  // namespace pomelu
