// The text window "Win_TextInput": a multi-line input field ("InputField_text") and its confirm
// button "Btn_InsertTextOk", with "Btn_Close_TextInput" to close it without placing anything; a
// centred dialog. Main thread only.
#pragma once

#include "ui/interface_build.h"

namespace pomelu {

engine::SceneObject* BuildTextWindow(const InterfaceBuild& b);

}  // namespace pomelu
