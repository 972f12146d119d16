// Scene objects without a frame loop: lookup by name and path, world placement of nested objects,
// activity in the hierarchy, handles that outlive their objects, templates made by name and
// operations called by name.
#include "engine/scene/scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/behaviour.h"

namespace engine {
namespace {

// Failure messages go through here because the lookups return null on a miss, and a null must
// print as text instead of being dereferenced.
std::string NameOf(const SceneObject* o) {
  return o ? o->name() : "(none)";
}

// Vectors equal up to float rounding of a few composed transforms.
::testing::AssertionResult Near(Vec3 got, Vec3 want) {
  constexpr float kEps = 1e-4f;
  // Each axis is compared on its own with an absolute tolerance. A NaN makes `<=` false, so a
  // broken transform fails here instead of slipping through.
  if (std::abs(got.x - want.x) <= kEps && std::abs(got.y - want.y) <= kEps &&
      std::abs(got.z - want.z) <= kEps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x << ", "
         << want.y << ", " << want.z << ")";
}

// Writes its lifecycle hooks to a shared log as "name:hook".
class Probe : public Behaviour {
 public:
  Probe(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void Awake() override { log_->push_back(name_ + ":awake"); }
  void OnEnable() override { log_->push_back(name_ + ":enable"); }
  void OnDisable() override { log_->push_back(name_ + ":disable"); }
  void OnDestroy() override { log_->push_back(name_ + ":destroy"); }

 private:
  // Not owned. The log must outlive the scene, because a probe that is still alive when the scene
  // goes may write its last hooks then; that is why the tests declare the log first.
  std::vector<std::string>* log_;
  std::string name_;
};

using Log = std::vector<std::string>;

// ----- lookup --------------------------------------------------------------------------------

// root
// ├── panel
// │   ├── button
// │   │   └── label      the first "label" depth first
// │   └── label
// └── hidden             inactive
//     └── secret
struct LookupTree : ::testing::Test {
  // Members initialise in declaration order, so the scene must come first and each parent before
  // its children. Sibling order follows creation order, which is what makes deepLabel come before
  // label in a depth-first walk.
  Scene scene;
  SceneObject* root = scene.CreateObject("root");
  SceneObject* panel = scene.CreateObject("panel", root);
  SceneObject* button = scene.CreateObject("button", panel);
  SceneObject* deepLabel = scene.CreateObject("label", button);
  SceneObject* label = scene.CreateObject("label", panel);
  SceneObject* hidden = scene.CreateObject("hidden", root);
  SceneObject* secret = scene.CreateObject("secret", hidden);
  // Only `hidden` is switched off by itself; `secret` keeps its own flag on and is inactive purely
  // through its parent, so the tests can tell the two situations apart.
  void SetUp() override { hidden->SetActive(false); }
};

TEST_F(LookupTree, PathsWalkDownByChildNames) {
  struct Case {
    SceneObject* from;
    const char* path;
    SceneObject* want;
  } cases[] = {
      {root, "panel", panel},
      {root, "panel/button/label", deepLabel},
      {root, "panel/label", label},  // the child of that name, not the deeper one
      {panel, "button", button},
      {root, "", root},           // no path: the object itself
      {root, "button", nullptr},  // a grandchild is not a child
      {root, "panel/missing", nullptr},
      {root, "hidden/secret", secret},  // paths reach inactive objects
      {button, "panel", nullptr},       // paths never go up
  };
  // The second Find only builds the failure message, naming the object that was found instead of
  // printing a bare pointer.
  for (const auto& c : cases)
    EXPECT_EQ(c.from->Find(c.path), c.want) << "from " << c.from->name() << " path '" << c.path
                                            << "' found " << NameOf(c.from->Find(c.path));
}

TEST_F(LookupTree, NamesFindTheFirstDepthFirstAndSkipInactiveUnlessAnyWillDo) {
  struct Case {
    const char* name;
    SceneObject* find;     // Scene::Find: active objects only
    SceneObject* findAny;  // Scene::FindAny: active or not
    // Result of a search that starts at `panel` and goes down. "root" lies above it and "hidden"
    // beside it, so both are null here even though FindAny reaches them.
    SceneObject* underPanel;
  } cases[] = {
      {"label", deepLabel, deepLabel, deepLabel},
      {"panel", panel, panel, panel},  // FindInChildren starts with the object itself
      {"root", root, root, nullptr},
      {"hidden", nullptr, hidden, nullptr},
      {"secret", nullptr, secret, nullptr},  // inside an inactive parent
      {"nobody", nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scene.Find(c.name), c.find) << c.name << ": " << NameOf(scene.Find(c.name));
    EXPECT_EQ(scene.FindAny(c.name), c.findAny) << c.name;
    EXPECT_EQ(panel->FindInChildren(c.name), c.underPanel) << c.name;
  }
}

TEST_F(LookupTree, NameLookupFollowsActivityAndSiblingOrder) {
  // Switching off `button` takes the deeper label out of the active search without touching that
  // label's own flag.
  button->SetActive(false);
  EXPECT_EQ(scene.Find("label"), label);  // the deeper one is now inactive
  EXPECT_EQ(scene.FindAny("label"), deepLabel);
  button->SetActive(true);
  // Both labels are active again, so only sibling order can decide now: the walk meets `label`
  // before it enters `button`.
  button->SetAsLastSibling();  // panel's children: label, button
  EXPECT_EQ(scene.Find("label"), label);
  EXPECT_EQ(button->GetSiblingIndex(), 1);
  // Activating the parent is enough to make `secret` findable; nothing is called on `secret`
  // itself.
  hidden->SetActive(true);
  EXPECT_EQ(scene.Find("secret"), secret);
}

// ----- world placement -----------------------------------------------------------------------

struct Placement {
  // Trailing fields may be left out of the braces and keep their defaults, so {{10, 20, 5}} is a
  // pure move and {{}, 90} a pure turn.
  Vec3 position;
  float rotationZ = 0;
  Vec3 scale{1, 1, 1};
};

// Writes all three local values, so a field left out of the Placement resets the object to no turn
// or unit scale instead of leaving what it had.
void Apply(SceneObject* o, const Placement& p) {
  o->set_localPosition(p.position);
  o->set_localRotationZ(p.rotationZ);
  o->set_localScale(p.scale);
}

// A parent scales first, then turns, then moves. In "scale before turn" the child's (1, 1) becomes
// (2, 1) by the x scale of 2, and the 90 degree turn takes it to (-1, 2). Turning first would give
// (-2, 1), so the case tells the two orders apart.
TEST(SceneTransform, ChildWorldPlacementComposesParentMoveTurnAndScale) {
  struct Case {
    const char* what;
    Placement parent, child;
    Vec3 worldPosition;
    float worldRotation;
    Vec3 worldScale;
    // Checks the whole matrix and not just the origin. For "turned parent" the child sits at (0,
    // 1) with a world turn of 90 + 30 = 120 degrees, so one unit along its x axis adds (-0.5,
    // 0.866) and gives (-0.5, 1.866).
    Vec3 localPointX1;  // the child's local point (1, 0, 0) in the world
  } cases[] = {
      {"moved parent", {{10, 20, 5}}, {{1, 2, 3}}, {11, 22, 8}, 0, {1, 1, 1}, {12, 22, 8}},
      {"turned parent",
       {{}, 90},
       {{1, 0, 0}, 30},
       {0, 1, 0},
       120,
       {1, 1, 1},
       {-0.5f, 1.8660254f, 0}},
      {"scaled parent, z too",
       {{}, 0, {2, 3, 4}},
       {{1, 1, 1}, 0, {0.5f, 1, 1}},
       {2, 3, 4},
       0,
       {1, 3, 4},
       {3, 3, 4}},
      {"scale before turn",
       {{}, 90, {2, 1, 1}},
       {{1, 1, 0}},
       {-1, 2, 0},
       90,
       {2, 1, 1},
       {-1, 4, 0}},
      {"move, turn and scale",
       {{10, 0, 0}, 90, {2, 2, 1}},
       {{1, 0, 0}},
       {10, 2, 0},
       90,
       {2, 2, 1},
       {10, 4, 0}},
  };
  for (const auto& c : cases) {
    // A new scene for each case, so no placement carries over from the one before.
    Scene scene;
    SceneObject* parent = scene.CreateObject("parent");
    SceneObject* child = scene.CreateObject("child", parent);
    Apply(parent, c.parent);
    Apply(child, c.child);
    EXPECT_TRUE(Near(child->position(), c.worldPosition)) << c.what;
    EXPECT_NEAR(child->rotationZ(), c.worldRotation, 1e-4) << c.what;
    EXPECT_TRUE(Near(child->lossyScale(), c.worldScale)) << c.what;
    EXPECT_TRUE(Near(child->TransformPoint({1, 0, 0}), c.localPointX1)) << c.what;
    // Starts from the expected point, not from what TransformPoint returned, so matching mistakes
    // in the two directions cannot cancel out. The inverse exists because no case uses a zero
    // scale.
    EXPECT_TRUE(Near(child->InverseTransformPoint(c.localPointX1), {1, 0, 0})) << c.what;
  }
}

TEST(SceneTransform, ChangingAnAncestorMovesDescendantsWhosePlacementWasAlreadyAskedFor) {
  Scene scene;
  SceneObject* a = scene.CreateObject("a");
  SceneObject* b = scene.CreateObject("b", a);
  SceneObject* c = scene.CreateObject("c", b);
  b->set_localPosition({1, 0, 0});
  c->set_localPosition({1, 0, 0});
  // This read matters beyond its check: SceneObject stores its world matrix with a dirty flag, so
  // asking now leaves a computed placement in `c`. The changes below must invalidate it through
  // two levels, or the later reads would return the old position.
  EXPECT_TRUE(Near(c->position(), {2, 0, 0}));
  a->set_localPosition({0, 5, 0});
  EXPECT_TRUE(Near(c->position(), {2, 5, 0}));
  // The turn pivots on a's origin at (0, 5): c's offset of (2, 0) swings to (0, 2), giving (0, 7).
  a->set_localRotationZ(90);
  EXPECT_TRUE(Near(c->position(), {0, 7, 0}));
  // b's scale stretches what is below it, not its own offset: b stays 1 from `a` while `c` is now
  // 3 from `b`, so `c` lands at 5 + 1 + 3 = 9.
  b->set_localScale({3, 3, 1});
  EXPECT_TRUE(Near(c->position(), {0, 9, 0}));
}

TEST(SceneTransform, WorldPositionSetUnderATransformedParentLandsThere) {
  Scene scene;
  SceneObject* parent = scene.CreateObject("parent");
  Apply(parent, {{10, 0, 2}, 90, {2, 2, 2}});
  SceneObject* child = scene.CreateObject("child", parent);
  // The setter has to undo the parent's transform. Taking off the move leaves (-6, 6), turning
  // back by 90 degrees gives (6, 6), and halving gives (3, 3). For z it is (8 - 2) / 2 = 3.
  child->set_position({4, 6, 8});
  EXPECT_TRUE(Near(child->position(), {4, 6, 8}));
  EXPECT_TRUE(Near(child->localPosition(), {3, 3, 3}));
}

TEST(SceneTransform, ReparentingKeepsTheLocalOrTheWorldPositionAsAsked) {
  struct Case {
    bool worldPositionStays;
    // Keeping the local (1, 1) under `b` at (0, 3) gives (1, 4). Keeping the world place (6, 1)
    // means the local position has to become (6, -2).
    Vec3 world;
  } cases[] = {{false, {1, 4, 0}}, {true, {6, 1, 0}}};
  for (const auto& c : cases) {
    Scene scene;
    SceneObject* a = scene.CreateObject("a");
    SceneObject* b = scene.CreateObject("b");
    a->set_localPosition({5, 0, 0});
    b->set_localPosition({0, 3, 0});
    SceneObject* child = scene.CreateObject("child", a);
    child->set_localPosition({1, 1, 0});
    ASSERT_TRUE(Near(child->position(), {6, 1, 0}));
    child->SetParent(b, c.worldPositionStays);
    EXPECT_TRUE(Near(child->position(), c.world)) << c.worldPositionStays;
    EXPECT_EQ(child->parent(), b);
    EXPECT_TRUE(a->children().empty());
    ASSERT_EQ(b->children().size(), 1u);
    // Back to the top level: now a root, no longer b's child.
    Vec3 before = child->position();
    // With no parent, local and world position are the same, so the local position must take over
    // the old world value for the child to stay put.
    child->SetParent(nullptr, true);
    EXPECT_TRUE(Near(child->position(), before));
    EXPECT_TRUE(b->children().empty());
    // An object moved to the top level goes to the end of the roots, after `a` and `b`.
    EXPECT_EQ(scene.roots().back(), child);
  }
}

// ----- activity ------------------------------------------------------------------------------

TEST(SceneActivity, AnObjectIsActiveInTheHierarchyOnlyWithEveryAncestorActive) {
  Log log;  // outlives the scene, whose behaviours write to it as they go
  Scene scene;
  SceneObject* grand = scene.CreateObject("grand");
  SceneObject* parent = scene.CreateObject("parent", grand);
  SceneObject* child = scene.CreateObject("child", parent);
  child->AddComponent<Probe>(&log, "child");
  // Adding a behaviour to an active object wakes and enables it during AddComponent, with no frame
  // loop running.
  EXPECT_EQ(log, (Log{"child:awake", "child:enable"}));
  log.clear();

  // The steps run in order on one hierarchy, and each starts from the flags the previous one left,
  // so reordering or removing a row changes what the later rows should expect.
  struct Step {
    SceneObject* who;
    bool active;
    bool grand, parent, child;  // activeInHierarchy afterwards
    // Hooks follow the effective activity, not the flag that was set: they are heard in the first
    // and last rows, where the child's activeInHierarchy flips. The last row has no second awake,
    // since the child woke when its probe was added.
    Log hooks;                  // what the child's behaviour heard
  } steps[] = {
      {parent, false, true, false, false, {"child:disable"}},
      {child, false, true, false, false, {}},  // already inactive through its parent
      {parent, true, true, true, false, {}},   // still off by itself
      {grand, false, false, false, false, {}},
      {child, true, false, false, false, {}},  // on by itself, off through the grandparent
      {grand, true, true, true, true, {"child:enable"}},
  };
  for (const auto& s : steps) {
    s.who->SetActive(s.active);
    std::string what = s.who->name() + (s.active ? " on" : " off");
    EXPECT_EQ(grand->activeInHierarchy(), s.grand) << what;
    EXPECT_EQ(parent->activeInHierarchy(), s.parent) << what;
    EXPECT_EQ(child->activeInHierarchy(), s.child) << what;
    EXPECT_EQ(s.who->activeSelf(), s.active) << what;
    EXPECT_EQ(log, s.hooks) << what;
    log.clear();
  }
}

TEST(SceneActivity, ObjectsMadeOrMovedUnderAnInactiveParentWakeWhenItWakes) {
  Log log;
  Scene scene;
  SceneObject* off = scene.CreateObject("off");
  off->SetActive(false);
  SceneObject* born = scene.CreateObject("born", off);
  auto* probe = born->AddComponent<Probe>(&log, "born");
  EXPECT_FALSE(born->activeInHierarchy());
  EXPECT_FALSE(probe->isActiveAndEnabled());
  EXPECT_TRUE(log.empty());  // not even awake

  SceneObject* moved = scene.CreateObject("moved");
  moved->AddComponent<Probe>(&log, "moved");
  // Drops the awake and enable written when the probe joined an active object, so that only the
  // effect of the move is compared.
  log.clear();
  moved->SetParent(off);
  EXPECT_FALSE(moved->activeInHierarchy());
  EXPECT_EQ(log, (Log{"moved:disable"}));
  log.clear();

  off->SetActive(true);
  EXPECT_TRUE(born->activeInHierarchy());
  EXPECT_TRUE(probe->isActiveAndEnabled());
  // `born` gets its delayed awake before its enable, while `moved` woke earlier and is just
  // enabled again. The order is that of off's children: `born` was created there first, `moved`
  // joined later.
  EXPECT_EQ(log, (Log{"born:awake", "born:enable", "moved:enable"}));
}

TEST(SceneActivity, ADisabledBehaviourStaysQuietWhileItsObjectComesAndGoes) {
  Log log;
  Scene scene;
  SceneObject* o = scene.CreateObject("o");
  auto* probe = o->AddComponent<Probe>(&log, "p");
  log.clear();
  probe->set_enabled(false);
  EXPECT_EQ(log, (Log{"p:disable"}));
  log.clear();
  // The component's own flag is off, so its effective activity is false before and after both
  // calls and no hook has a reason to run.
  o->SetActive(false);
  o->SetActive(true);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(probe->isActiveAndEnabled());
  // Enabling brings back just the enable hook; the awake already ran when the probe was added.
  probe->set_enabled(true);
  EXPECT_EQ(log, (Log{"p:enable"}));
}

// ----- handles -------------------------------------------------------------------------------

TEST(SceneObjectRef, TurnsNullWhenItsObjectOrAnAncestorIsDestroyed) {
  Log log;
  Scene scene;
  SceneObject* parent = scene.CreateObject("parent");
  SceneObject* child = scene.CreateObject("child", parent);
  SceneObject* other = scene.CreateObject("other");
  child->AddComponent<Probe>(&log, "child");
  log.clear();
  // A handle holds the scene and a serial number, not the object's address. That lets copies
  // compare equal and lets get() return null after destruction instead of a dangling pointer.
  ObjectRef rp = parent->ref(), rc = child->ref(), ro = other->ref();
  ObjectRef copy = rc;
  EXPECT_TRUE(copy == rc);
  EXPECT_FALSE(rc == ro);

  scene.Destroy(parent);
  EXPECT_FALSE(rp);
  EXPECT_FALSE(rc);
  EXPECT_EQ(copy.get(), nullptr);
  EXPECT_EQ(ro.get(), other);
  // Destroying the parent reaches the child's behaviour, which hears disable before destroy, and
  // both arrive during Destroy, without waiting for the flush.
  EXPECT_EQ(log, (Log{"child:disable", "child:destroy"}));
  // Until the end of the frame a raw pointer still reads, and says the object is gone.
  EXPECT_TRUE(parent->destroyed());
  EXPECT_TRUE(child->destroyed());
  EXPECT_EQ(scene.roots(), (std::vector<SceneObject*>{other}));
  EXPECT_EQ(scene.FindAny("child"), nullptr);

  scene.Destroy(rp);      // through a stale handle: nothing happens
  // The raw pointer may be used here only because FlushDestroyed has not run yet; after the flush
  // the memory is released and this call would read freed memory.
  scene.Destroy(parent);  // twice: nothing happens
  scene.FlushDestroyed();
  // Still the two entries from the first Destroy: neither the repeated calls nor releasing the
  // memory runs the hooks again.
  EXPECT_EQ(log.size(), 2u);

  SceneObject* again = scene.CreateObject("parent");  // may reuse the freed memory
  EXPECT_FALSE(rp);
  // Even at the same address and with the same name, the new object has a new serial, so an old
  // handle cannot come to mean it.
  EXPECT_FALSE(again->ref() == rp);
  // A default handle has no scene and serial 0, while the scene hands out serials from 1, so it
  // stands for no object.
  EXPECT_FALSE(ObjectRef{});
  EXPECT_TRUE(ObjectRef{} == ObjectRef{});
}

TEST(SceneObjectRef, DestroyingAChildLeavesItsParentAndSiblings) {
  Scene scene;
  SceneObject* parent = scene.CreateObject("parent");
  SceneObject* a = scene.CreateObject("a", parent);
  SceneObject* b = scene.CreateObject("b", parent);
  ObjectRef ra = a->ref();
  scene.Destroy(a);
  EXPECT_FALSE(ra);
  // The parent's list is updated by Destroy itself, before any flush, so b's index drops from 1 to
  // 0 at once.
  EXPECT_EQ(parent->children(), (std::vector<SceneObject*>{b}));
  EXPECT_EQ(parent->Find("a"), nullptr);
  EXPECT_EQ(b->GetSiblingIndex(), 0);
  scene.FlushDestroyed();
  EXPECT_EQ(parent->Find("b"), b);
}

// ----- templates -----------------------------------------------------------------------------

struct Templates : ::testing::Test {
  Scene scene;
  void SetUp() override {
    // A badge: placed at (1, 2) in its parent, with an icon inside.
    scene.RegisterTemplate("badge", [](Scene& s, SceneObject* parent) {
      SceneObject* o = s.CreateObject("badge", parent);
      o->set_localPosition({1, 2, 0});
      s.CreateObject("icon", o);
      return o;
    });
  }
};

TEST_F(Templates, InstancesAreMadeByNameUnderTheParentKeepingTheirLocalPlacement) {
  EXPECT_TRUE(scene.HasTemplate("badge"));
  EXPECT_FALSE(scene.HasTemplate("icon"));
  // "icon" is the name of an object inside the badge, not of a template. An unknown template gives
  // null, so callers have to check the result.
  EXPECT_EQ(scene.Instantiate("icon", nullptr), nullptr);

  SceneObject* holder = scene.CreateObject("holder");
  holder->set_localPosition({10, 0, 0});
  SceneObject* a = scene.Instantiate("badge", holder);
  SceneObject* b = scene.Instantiate("badge", holder);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->parent(), holder);
  EXPECT_EQ(holder->children(), (std::vector<SceneObject*>{a, b}));
  // The badge's own (1, 2) is read in the holder's space: (10, 0) + (1, 2) = (11, 2).
  EXPECT_TRUE(Near(a->position(), {11, 2, 0}));
  ASSERT_NE(a->Find("icon"), nullptr);
  // The factory runs once per instance, so each badge has its own icon. The assertion above keeps
  // a missing icon in `a` from passing as a mere difference.
  EXPECT_NE(a->Find("icon"), b->Find("icon"));
}

TEST_F(Templates, APlacedInstanceTakesTheWorldPositionAndRotationGiven) {
  SceneObject* holder = scene.CreateObject("holder");
  Apply(holder, {{10, 0, 0}, 90});
  // Position and rotation are world values and replace the template's (1, 2). Under a holder
  // turned by 90 degrees, a world rotation of 30 means a local one of -60; treating 30 as local
  // would end at 120.
  SceneObject* o = scene.Instantiate("badge", {3, 4, 0}, 30, holder);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->parent(), holder);
  EXPECT_TRUE(Near(o->position(), {3, 4, 0}));
  EXPECT_NEAR(o->rotationZ(), 30, 1e-4);
}

TEST_F(Templates, RegisteringANameAgainReplacesTheTemplate) {
  scene.RegisterTemplate(
      "badge", [](Scene& s, SceneObject* parent) { return s.CreateObject("new", parent); });
  EXPECT_EQ(NameOf(scene.Instantiate("badge", nullptr)), "new");
}

// ----- operations by name --------------------------------------------------------------------

// A component that is not a behaviour: messages pass it by.
class Plain : public Component {};

TEST(SceneSendMessage, CallsTheFirstBehaviourThatHasTheOperation) {
  Log log;
  Scene scene;
  SceneObject* o = scene.CreateObject("o");
  // Placed ahead of the behaviours so that the search has to step over a component that cannot
  // take messages.
  o->AddComponent<Plain>();
  auto* first = o->AddComponent<Behaviour>();
  auto* second = o->AddComponent<Behaviour>();
  first->RegisterOperation("Ping", [&] { log.push_back("first:Ping"); });
  second->RegisterOperation("Ping", [&] { log.push_back("second:Ping"); });
  second->RegisterOperation("Add", [&](const Args& a) {
    // Each argument is converted separately: {2.9f, "x"} adds 2, cut from the float, and the
    // fallback 0 for the text, giving 2.
    log.push_back("second:Add " + std::to_string(ArgInt(a, 0) + ArgInt(a, 1)));
  });

  struct Case {
    const char* op;
    Args args;
    bool found;
    Log heard;
  } cases[] = {
      {"Ping", {}, true, {"first:Ping"}},
      {"Add", {2, 3}, true, {"second:Add 5"}},  // only the second has it
      {"Add", {2.9f, std::string("x")}, true, {"second:Add 2"}},
      {"ping", {}, false, {}},  // names are exact
      {"Missing", {}, false, {}},
  };
  for (const auto& c : cases) {
    // The return value says whether an operation was found. For "Ping" both behaviours qualify,
    // and the log check proves that the call stops at the first.
    EXPECT_EQ(SendMessage(*o, c.op, c.args), c.found) << c.op;
    EXPECT_EQ(log, c.heard) << c.op;
    log.clear();
  }
}

TEST(SceneSendMessage, AnOperationMayReplaceItselfWhileItRuns) {
  Log log;
  Scene scene;
  auto* b = scene.CreateObject("o")->AddComponent<Behaviour>();
  // The length forces the captured copy onto the heap, so destroying the callable too early would
  // leave line-by-line visible damage or a memory checker report, where a short string might still
  // read correctly.
  std::string word = "first call, long enough to live outside the string itself";
  b->RegisterOperation("Step", [&log, b, word] {
    // This replaces the stored callable while it is executing. CallOperation therefore has to keep
    // the running one alive until it returns, since `word` is read from its captures on the next
    // line.
    b->RegisterOperation("Step", [&log] { log.push_back("second"); });
    log.push_back(word);  // the running operation's own copy must still be there
  });
  EXPECT_TRUE(b->CallOperation("Step"));
  // Reaches the replacement, which shows that the new registration survived the end of the first
  // call.
  EXPECT_TRUE(b->CallOperation("Step"));
  EXPECT_EQ(log, (Log{word, "second"}));
}

TEST(SceneArgs, ArgumentsConvertBetweenNumbersAndTextOrFallBack) {
  // One value of each kind, so every accessor below meets a matching type and a foreign one.
  const Args a = {7, 2.75f, std::string("name")};
  EXPECT_EQ(ArgInt(a, 0), 7);
  EXPECT_EQ(ArgInt(a, 1), 2);              // a float is cut toward zero
  EXPECT_EQ(ArgInt(a, 2, -1), -1);         // text is not a number
  // Index a.size() is one past the last argument, the nearest missing one; it must give the
  // fallback and not read beyond the vector.
  EXPECT_EQ(ArgInt(a, a.size(), -1), -1);  // missing
  EXPECT_FLOAT_EQ(ArgFloat(a, 0), 7);
  EXPECT_FLOAT_EQ(ArgFloat(a, 1), 2.75f);
  EXPECT_FLOAT_EQ(ArgFloat(a, 2, 0.5f), 0.5f);
  EXPECT_EQ(ArgString(a, 0), "7");
  EXPECT_EQ(ArgString(a, 2), "name");
  EXPECT_EQ(ArgString(a, a.size()), "");
}

}  // namespace
}  // namespace engine
