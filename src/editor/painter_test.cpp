// Start-up of the editor, pages and layers, and the headless script runner.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "app/test_support.h"
#include "engine/platform/png.h"
#include "engine/render/render_system.h"

namespace pomelu {
namespace {

using testing::Editor;

// Once everything shown is drawn, a frame with nothing to do draws nothing: no camera, not even
// for a layer without a picture, and nothing of the screen is composed again.
TEST(Startup, AnIdleFrameDrawsNothing) {
  Editor ed;
  ed.driver->Drag(0, {20, 150}, {100, 150}, 8);
  ed.painter().OnBtnInsertClick();  // a fresh page over the drawn one, which is read back later
  ed.driver->Frame(3);
  ed.painter().OnBtnPreviousClick();
  ed.driver->Frame(3);
  for (int i = 0; i < 3; ++i) {
    ed.driver->Frame();
    EXPECT_EQ(ed.engine->render().stats().camerasRendered, 0) << i;
  }
}

TEST(Startup, FirstPageAndViews) {
  Editor ed;
  Painter& p = ed.painter();
  EXPECT_EQ(ed.state(), State::stop);
  ASSERT_EQ(Inside(p).ctx.PageList.size(), 1u);
  PageObj& page = ed.page();
  EXPECT_EQ(page.layers.size(), 2u);
  EXPECT_EQ(page.currLayerId, 0);
  EXPECT_EQ(page.sortingOrder, -32767);
  EXPECT_EQ(page.commandPool->ToUndoCommandCount(), 0);
  EXPECT_EQ(page.container()->position(), GameInfo::CurrentPageOffset);
  EXPECT_EQ(page.layers[1].object()->position(), (engine::Vec3{1000, -1000, 0}));
  EXPECT_EQ(ed.CountInked(0), 0);
  EXPECT_EQ(ed.CountInked(1), 0);
  // Four layer views, each camera in front of its layer; fixed and save cameras have targets.
  ASSERT_EQ(Inside(p).ctx.cameraList.size(), 4u);
  EXPECT_EQ(Inside(p).ctx.cameraList[0]->gameObject().position(), (engine::Vec3{1000, 0, 0}));
  EXPECT_EQ(Inside(p).ctx.cameraList[1]->gameObject().position(), (engine::Vec3{2000, 0, 0}));
  EXPECT_EQ(Inside(p).ctx.cameraList[3]->gameObject().position(), (engine::Vec3{2000, -1000, 0}));
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(Inside(p).ctx.rawImageList[i]->renderTarget(),
              Inside(p).ctx.cameraList[i]->targetTexture());
  for (auto* c : Inside(p).ctx.fixed_camera_list) EXPECT_TRUE(c->targetTexture());
  EXPECT_EQ(Inside(p).ctx.savedRawImages[1]->renderTarget(),
            Inside(p).ctx.cameraSaves[1]->targetTexture());
  EXPECT_NE(Inside(p).ctx.cameraSaves[0]->targetTexture(),
            Inside(p).ctx.cameraSaves[1]->targetTexture());
  EXPECT_FLOAT_EQ(Inside(p).ctx.defaultScale, 115.451996f / 240);
  EXPECT_NEAR(Inside(p).ctx.canvas_heigh_in_world, 2 * std::tan(3.14159265 / 6), 1e-5);
  EXPECT_FLOAT_EQ(Inside(p).pen.line_width, 0.1f * 0.095f + 0.005f);
  EXPECT_EQ(ed.scene.pageLabel->text(), "1");
}

TEST(Startup, SideMarginDependsOnTheDeviceModel) {
  struct Case {
    const char* model;
    float margin;
  } cases[] = {{"desktop", 0}, {"iPhone10,3", 0.03f}, {"iPhone11,8", 0.03f}, {"iPhone12,1", 0}};
  for (auto& c : cases) {
    Editor ed(120, 240, c.model);
    auto* rt = ed.scene.container;
    EXPECT_FLOAT_EQ(rt->anchorMin().x, c.margin) << c.model;
    EXPECT_FLOAT_EQ(rt->anchorMax().x, 1 - c.margin) << c.model;
  }
}

TEST(Pages, NewPagesAndLayersGetDistinctPictureNames) {
  Editor ed;
  PageContext ctx = Inside(ed).ctx.pageContext();
  PageObj a(ctx), b(ctx);
  std::set<std::string> names = {ed.page().picName, a.picName, b.picName};
  for (PageObj* p : {&ed.page(), &a, &b})
    for (auto& l : p->layers) names.insert(l.picName);
  EXPECT_EQ(names.size(), 9u);
  EXPECT_EQ(a.picName.rfind("p", 0), 0u);
  EXPECT_EQ(a.layers[0].picName.rfind("l", 0), 0u);
  EXPECT_EQ(a.picName.substr(a.picName.size() - 4), ".png");
}

TEST(Pages, NameAlreadyInTheProjectIsNotTakenAgain) {
  PictureNames names;
  names.Add("p-1000.png");  // e.g. read from the project's table
  EXPECT_EQ(names.Claim('p', -1000), "p-1001.png");
  EXPECT_EQ(names.Claim('p', -1000), "p-1002.png");
  EXPECT_EQ(names.Claim('l', -1000), "l-1000.png");
  EXPECT_EQ(names.Claim('p', 7), "p7.png");
}

TEST(Pages, SetUpdateFlags) {
  Editor ed;
  PageObj& p = ed.page();
  p.SetUpdate(false, -1);
  EXPECT_FALSE(p.isUpdate || p.layers[0].is_update || p.layers[1].is_update);
  p.SetUpdate(true, 1);
  EXPECT_TRUE(p.isUpdate && p.layers[1].is_update);
  EXPECT_FALSE(p.layers[0].is_update);
}

// The page view answers the undo and redo buttons from the current page's own history and the
// page operation right before: a page turn brings that page's steps, a fresh page has none, but
// right after the insert that made it, undo takes the insert back.
TEST(Views, UndoAndRedoFollowTheCurrentPagesHistory) {
  Editor ed;
  Painter& p = ed.painter();
  const PageView& pages = p.pageView();
  auto button = [&](const char* name) {
    engine::SceneObject* o = ed.driver->FindInterfaceObject(name);
    return o ? o->GetComponent<engine::Button>() : nullptr;
  };
  auto expect = [&](bool undo, bool redo, const char* when) {
    EXPECT_EQ(pages.canUndo(), undo) << when;
    EXPECT_EQ(pages.canRedo(), redo) << when;
    // The buttons follow at the end of the frame: pressable while they have something to do.
    ed.driver->Frame();
    ASSERT_NE(button("Btn_Undo"), nullptr);
    EXPECT_EQ(button("Btn_Undo")->interactable(), undo) << when;
    EXPECT_EQ(button("Btn_Redo")->interactable(), redo) << when;
  };
  expect(false, false, "start");
  ed.driver->Drag(0, {20, 150}, {100, 150}, 8);
  expect(true, false, "a stroke");
  p.OnBtnUndoClick();
  expect(false, true, "undone");
  p.OnBtnRedoClick();
  expect(true, false, "redone");
  p.OnBtnInsertClick();
  ed.driver->Frame(3);
  ASSERT_EQ(pages.current(), 1);
  ASSERT_EQ(pages.count(), 2);
  expect(true, false, "right after the insert");
  ed.driver->Drag(0, {20, 150}, {100, 150}, 8);
  p.OnBtnUndoClick();
  expect(false, true, "a fresh page drawn on and undone");
  p.OnBtnPreviousClick();
  ed.driver->Frame(3);
  ASSERT_EQ(pages.current(), 0);
  expect(true, false, "back on the drawn page");
}

TEST(Script, CommandsAndErrorsNameTheirLine) {
  Editor ed;
  struct Case {
    const char* script;
    int rc;
    const char* message;
  } cases[] = {
      {"# comment\nframe 2\ndrag 0 20 60 100 60 5\n", 0, ""},
      {"frame\nbogus 1 2\n", 2, "script line 2: unknown command 'bogus'"},
      {"down 0 1x 2\n", 2, "script line 1: bad number"},
      {"\n\ntap Btn_Nothing\n", 2, "script line 3: no interface object named 'Btn_Nothing'"},
      {"call NoSuchOperation 1 2.5 text\n", 2,
       "script line 1: unknown operation 'NoSuchOperation'"},
      {"frame -1\n", 2, "script line 1: bad frame count"},
  };
  for (auto& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(ed.driver->RunScript(c.script, err), c.rc) << c.script;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
  EXPECT_EQ(ed.page().elements.size(), 1u);  // the drag of the first script drew a stroke
}

TEST(Script, ScreenshotIsAPngOfTheScreen) {
  Editor ed;
  auto path = (ed.root.path() / "shot.png").string();
  std::ostringstream err;
  ASSERT_EQ(ed.driver->RunScript("drag 0 20 60 100 60 5\nscreenshot " + path + "\n", err), 0)
      << err.str();
  ASSERT_TRUE(std::filesystem::exists(path));
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto pic = engine::DecodePng(bytes);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->width, 120);
  EXPECT_EQ(pic->height, 240);
  EXPECT_EQ(pic->pixels, ed.driver->ScreenPixels());  // same picture, rows in the same order
}

}  // namespace
}  // namespace pomelu
