// Script parsing and the scripted frame loop, which waits for the background work before every
// frame. Main thread only.
#include "engine/frontend/headless.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/platform/png.h"
#include "engine/render/pixels.h"

namespace engine {

// Drives an engine without a window, from method calls or a text script. Script commands become
// input events, messages to the main camera, screenshots and frames, and every frame goes through
// one method, which may first wait for background work. A wait that times out leaves its message
// in stuck_; from then on no frame steps, and the script and the end of the run report it with
// code 3. A malformed or failing command ends the script with code 2, and success is 0.
HeadlessDriver::HeadlessDriver(Engine& e, double frameSeconds)
    : engine_(e), frame_seconds_(frameSeconds) {}

// Once stuck_ is set, this returns without stepping, so callers such as Drag run to their end
// without a check of their own. The script loop looks at stuck_ after each command.
void HeadlessDriver::Frame(int n) {
  for (int i = 0; i < n; ++i) {
    // Waiting before the step, not after it, lets the frame see the finished results of what
    // earlier frames started, however fast the machine is. Without settling_ the frames do not
    // wait.
    if (!stuck_.empty() || (settling_ && !WaitForBackgroundWork())) return;
    engine_.Step(frame_seconds_);
    if (frame_times_) frame_times_->EndFrame();
  }
}

// Switching on twice keeps the object already held in settling_; switching off destroys it.
// WaitForBackgroundWork itself does not look at settling_, so an explicit wait works in either
// mode.
void HeadlessDriver::SetWaitForBackgroundWork(bool on) {
  if (on && !settling_)
    settling_.emplace();
  else if (!on)
    settling_.reset();
}

bool HeadlessDriver::WaitForBackgroundWork() {
  // A failure is final: later calls answer false at once instead of sitting through the timeout
  // again, and the first message is kept.
  if (!stuck_.empty()) return false;
  // The wait stands for time a window spends elsewhere; it is not the editor's work.
  UncountedScope uncounted(frame_times_);
  std::vector<std::string> busy;
  if (background_work::Settle(background_timeout_, &busy)) return true;
  // Every task by name, the same ones once with their count.
  std::vector<std::pair<std::string, int>> named;
  // Names keep the order in which they first appear. A busy list of save, load, save becomes
  // (save, 2), (load, 1), and the message ends in "ms: save (2), load".
  for (const std::string& b : busy) {
    auto it = std::find_if(named.begin(), named.end(), [&](const auto& p) { return p.first == b; });
    if (it == named.end())
      named.emplace_back(b, 1);
    else
      ++it->second;
  }
  stuck_ = "background work did not finish within " + std::to_string(background_timeout_.count()) +
           " ms:";
  for (size_t i = 0; i < named.size(); ++i) {
    stuck_ += (i ? ", " : " ") + named[i].first;
    if (named[i].second > 1) stuck_ += " (" + std::to_string(named[i].second) + ")";
  }
  return false;
}

void HeadlessDriver::SetFrameTimes(FrameTimes* times) {
  frame_times_ = times;
  // Counting starts here, so the time up to the first Frame, script parsing included, falls into
  // that frame's line. Null turns the accounting off.
  if (frame_times_) frame_times_->Resume();
}

// The press gets a frame of its own, then each move gets one, so a drag of N steps runs N + 3
// frames.
void HeadlessDriver::Drag(int id, Vec2 a, Vec2 b, int steps, float pa, float pb) {
  Down(id, a, pa);
  Frame();
  for (int i = 1; i <= steps; ++i) {
    // Starting at i = 1 avoids repeating the press position, and the last t is exactly 1. From x =
    // 0 to 100 in 4 steps the moves go to 25, 50, 75 and 100. Equal pressures at both ends stay
    // constant along the way.
    float t = float(i) / float(steps);
    Move(id, {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}, pa + (pb - pa) * t);
    Frame();
  }
  Up(id);
  Frame(2);  // the frame that shows the lift, and the first frame without the finger
}

namespace {

// Active objects named `name` under `root` (its descendants), or in the whole scene.
void CollectActive(SceneObject* o, std::string_view name, std::vector<SceneObject*>& out) {
  if (!o->activeInHierarchy()) return;
  for (SceneObject* c : o->children()) {
    if (!c->activeInHierarchy()) continue;
    if (c->name() == name) out.push_back(c);
    // The search goes on below a match too, so an object nested in another of the same name counts
    // as a second one.
    CollectActive(c, name, out);
  }
}

}  // namespace

// Finds an object by a plain name or by a path of names. A path step matches at any depth below
// the previous one, so "Panel/Ok" finds an Ok several levels down. On failure the result is null
// and the reason goes to error, if one was given.
SceneObject* HeadlessDriver::FindInterfaceObject(const std::string& path,
                                                 std::string* error) const {
  auto fail = [&](const std::string& msg) -> SceneObject* {
    if (error) *error = msg;
    return nullptr;
  };
  // A plain name goes to the scene's own lookup, which skips the ambiguity check made for paths
  // below.
  if (path.find('/') == std::string::npos) {
    SceneObject* o = engine_.scene().Find(path);
    return o ? o : fail("no interface object named '" + path + "'");
  }
  SceneObject* at = nullptr;
  size_t from = 0;
  // The bound includes path.size() so that a trailing slash is caught: for "a/" the second round
  // starts at 2, gets an empty step and fails. Without it, from becomes size + 1 after the last
  // step and the loop ends.
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    const std::string step = path.substr(from, slash - from);
    if (step.empty()) return fail("empty step in the path '" + path + "'");
    std::vector<SceneObject*> found;
    if (!at) {
      for (SceneObject* r : engine_.scene().roots()) {
        if (!r->activeInHierarchy()) continue;
        // Roots are compared here because CollectActive looks only at descendants.
        if (r->name() == step) found.push_back(r);
        CollectActive(r, step, found);
      }
    } else {
      CollectActive(at, step, found);
    }
    // Here from is just past a slash, so from - 1 cuts the path to the part already resolved.
    const std::string where = at ? " under '" + path.substr(0, from - 1) + "'" : "";
    if (found.empty()) return fail("no interface object named '" + step + "'" + where);
    // Two matches fail at once, even when only one of them could lead to the next step; the script
    // has to name a parent that tells them apart.
    if (found.size() > 1)
      return fail("'" + step + "'" + where + " is ambiguous: " + std::to_string(found.size()) +
                  " objects of that name");
    at = found[0];
    from = slash + 1;
  }
  return at;
}

std::optional<Vec2> HeadlessDriver::CenterOf(const std::string& name, std::string* error) const {
  SceneObject* o = FindInterfaceObject(name, error);
  if (!o) return std::nullopt;
  auto* rt = o->GetComponent<RectTransform>();
  if (!rt) {
    if (error) *error = "'" + name + "' is not an interface object";
    return std::nullopt;
  }
  // The middle of the screen box: one spanning x 100 to 300 and y 40 to 80 gives (200, 60).
  Box b = rt->ScreenBox();
  return Vec2{float((b.x0 + b.x1) / 2), float((b.y0 + b.y1) / 2)};
}

// The distance d is relative to the object's centre, which is read once before the press. If the
// object moves along with the finger, the path stays as computed.
bool HeadlessDriver::DragUI(const std::string& name, Vec2 d, int steps, std::string* error) {
  auto c = CenterOf(name, error);
  if (!c) return false;
  constexpr int kDragFinger = 9;  // as a tap's
  Down(kDragFinger, *c);
  Frame();
  for (int i = 1; i <= steps; ++i) {
    const float t = float(i) / float(steps);
    Move(kDragFinger, {c->x + d.x * t, c->y + d.y * t});
    Frame();
  }
  Up(kDragFinger);
  Frame();
  return true;
}

bool HeadlessDriver::Tap(const std::string& name, std::string* error) {
  auto c = CenterOf(name, error);
  if (!c) return false;
  // A finger id no script finger is likely to hold.
  constexpr int kTapFinger = 9;
  Down(kTapFinger, *c);
  // Press and release are in separate frames, so the interface handles the press before it is
  // given the lift.
  Frame();
  Up(kTapFinger);
  Frame();
  return true;
}

namespace {

struct KeyName {
  const char* name;
  Key key;
};
// Names are in lower case because Key lowers its input before comparing. Some keys have two
// spellings, and the whole list is printed when a name is not found.
constexpr KeyName kKeyNames[] = {
    {"z", Key::Z},           {"y", Key::Y},
    {"s", Key::S},           {"o", Key::O},
    {"left", Key::Left},     {"right", Key::Right},
    {"up", Key::Up},         {"down", Key::Down},
    {"pageup", Key::PageUp}, {"pagedown", Key::PageDown},
    {"space", Key::Space},   {"esc", Key::Escape},
    {"escape", Key::Escape}, {"return", Key::Return},
    {"enter", Key::Return},  {"backspace", Key::Backspace},
    {"delete", Key::Delete}, {"q", Key::Q},
};

std::string Lower(std::string s) {
  // The cast matters: std::tolower is undefined for a negative char, which a byte above 127 can
  // be.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool HeadlessDriver::Key(const std::string& combination, std::string* error) {
  auto fail = [&](const std::string& msg) {
    if (error) *error = msg;
    return false;
  };
  // The parts before the last '+' are modifiers, the last names the key.
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t plus = combination.find('+', from);
    // On the last part plus is npos, and substr cuts the huge count down to the end of the string.
    // "Ctrl+Shift+Z" gives ctrl, shift, z.
    parts.push_back(Lower(combination.substr(from, plus - from)));
    if (plus == std::string::npos) break;
    from = plus + 1;
  }
  bool ctrl = false, shift = false;
  // Stops before the last part, which is always taken as the key. So "ctrl" alone, or "ctrl+" with
  // its empty last part, is reported as an unknown key.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == "ctrl" && !ctrl)
      ctrl = true;
    else if (parts[i] == "shift" && !shift)
      shift = true;
    else
      return fail("unknown modifier '" + parts[i] + "' in '" + combination +
                  "' (ctrl, shift; each once)");
  }
  const auto* named = std::find_if(std::begin(kKeyNames), std::end(kKeyNames),
                                   [&](const KeyName& k) { return parts.back() == k.name; });
  if (named == std::end(kKeyNames)) {
    std::string known;
    for (const KeyName& k : kKeyNames) known += std::string(known.empty() ? "" : " ") + k.name;
    return fail("unknown key '" + parts.back() + "' in '" + combination + "' (known: " + known +
                ")");
  }
  // As a keyboard sends them: each modifier key's own event (with the modifiers held then), the
  // key, and on release the same backwards.
  Input& in = engine_.input();
  // Inside this method Key still means the enumeration here: a name before :: is looked up among
  // types and namespaces only, not functions.
  if (ctrl) in.FeedKeyEvent(Key::Unknown, true, true, false);
  if (shift) in.FeedKeyEvent(Key::Unknown, true, ctrl, true);
  in.FeedKeyEvent(named->key, true, ctrl, shift);
  Frame();
  in.FeedKeyEvent(named->key, false, ctrl, shift);
  if (shift) in.FeedKeyEvent(Key::Unknown, false, ctrl, false);
  if (ctrl) in.FeedKeyEvent(Key::Unknown, false, false, false);
  Frame();
  return true;
}

// False when there is no object named Main Camera as well as when the message is not taken, and
// the script reports both with the same words.
bool HeadlessDriver::Call(const std::string& op, const Args& args) {
  SceneObject* cam = engine_.scene().FindAny("Main Camera");
  return cam && SendMessage(*cam, op, args);
}

std::vector<Color32> HeadlessDriver::ScreenPixels() const {
  cairo_surface_t* s = engine_.ui().screen();
  // Cairo may hold back drawing; the flush completes it before the pixel memory is read directly.
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  std::vector<Color32> px(size_t(w) * h);
  ArgbToStraightBottomUp(cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s), w, h,
                         px.data());
  for (auto& c : px) c.a = 255;  // the screen is opaque
  return px;
}

bool HeadlessDriver::Screenshot(const std::string& path) const {
  // Reading back and encoding the screen is the driver's work, not the editor's.
  UncountedScope uncounted(frame_times_);
  auto px = ScreenPixels();
  // A sink, when set, takes the picture in place of the PNG file, and its answer becomes the
  // result.
  if (screenshot_sink_)
    return screenshot_sink_(path, px, engine_.screenWidth(), engine_.screenHeight());
  auto png = EncodePng(px, engine_.screenWidth(), engine_.screenHeight());
  if (png.empty()) return false;
  std::error_code ec;
  auto parent = std::filesystem::path(path).parent_path();
  // The error code is not examined: if the folder could not be made, opening the file fails and
  // the stream tests false.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  return bool(out);
}

namespace {

bool ParseInt(const std::string& s, int& v) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole string must be used, so "12x" is refused, as are an empty string and a number too
  // large for int.
  return ec == std::errc() && p == s.data() + s.size();
}
bool ParseFloat(const std::string& s, float& v) {
  if (s.empty()) return false;
  std::istringstream in(s);
  // The classic locale keeps the point as the decimal sign whatever the program's locale is.
  in.imbue(std::locale::classic());
  in >> v;
  // Reaching the end of the text shows that nothing follows the number: "1.5" passes, "1.5x"
  // leaves the x unread and fails.
  return !in.fail() && in.eof();
}

}  // namespace

int HeadlessDriver::RunScript(const std::string& text, std::ostream& err,
                              const std::string& baseDir) {
  // The first frame starts the scene's behaviours: operations called by name need them started.
  if (engine_.clock().frameCount() == 0) Frame();
  if (!stuck_.empty()) {
    err << "before the script: " << stuck_ << "\n";
    return 3;
  }
  std::istringstream lines(text);
  int lineNo = 0;
  for (std::string line; std::getline(lines, line);) {
    ++lineNo;
    // A # starts a comment anywhere in the line, so neither typed text nor a path can contain one.
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string t; in >> t;) w.push_back(t);
    if (w.empty()) continue;
    auto fail = [&](const std::string& msg) {
      err << "script line " << lineNo << ": " << msg << "\n";
      return 2;
    };
    auto num = [&](size_t i, float& v) { return i < w.size() && ParseFloat(w[i], v); };
    auto integer = [&](size_t i, int& v) { return i < w.size() && ParseInt(w[i], v); };
    const std::string& cmd = w[0];
    // An optional pressure, in (0, 1].
    auto pressure = [&](size_t i, float& v) { return num(i, v) && v > 0 && v <= 1; };
    if (cmd == "down" || cmd == "move") {
      int id;
      float x, y, p = kNoPressure;
      if (w.size() != 4 && w.size() != 5) return fail("'" + cmd + "' takes ID X Y [PRESSURE]");
      if (!integer(1, id)) return fail("bad finger id '" + w[1] + "'");
      if (!num(2, x) || !num(3, y)) return fail("bad number in '" + line + "'");
      if (w.size() == 5 && !pressure(4, p)) return fail("bad pressure '" + w[4] + "' (0 to 1)");
      cmd == "down" ? Down(id, {x, y}, p) : Move(id, {x, y}, p);
    } else if (cmd == "up") {
      int id;
      if (w.size() != 2) return fail("'up' takes ID");
      if (!integer(1, id)) return fail("bad finger id '" + w[1] + "'");
      Up(id);
    } else if (cmd == "frame") {
      int n = 1;
      if (w.size() > 2) return fail("'frame' takes at most one count");
      // A count of 0 is accepted and runs nothing.
      if (w.size() == 2 && (!integer(1, n) || n < 0)) return fail("bad frame count '" + w[1] + "'");
      Frame(n);
    } else if (cmd == "drag") {
      int id, n;
      float x1, y1, x2, y2, p1 = kNoPressure, p2 = kNoPressure;
      if (w.size() < 7 || w.size() > 9) return fail("'drag' takes ID X1 Y1 X2 Y2 N [P1 [P2]]");
      if (!integer(1, id)) return fail("bad finger id '" + w[1] + "'");
      if (!num(2, x1) || !num(3, y1) || !num(4, x2) || !num(5, y2))
        return fail("bad number in '" + line + "'");
      if (!integer(6, n) || n < 1) return fail("bad step count '" + w[6] + "'");
      for (size_t i = 7; i < w.size(); ++i)
        if (!pressure(i, i == 7 ? p1 : p2)) return fail("bad pressure '" + w[i] + "' (0 to 1)");
      // With P1 alone the pressure is the same along the whole drag; with neither, both keep
      // kNoPressure.
      if (w.size() < 9) p2 = p1;
      Drag(id, {x1, y1}, {x2, y2}, n, p1, p2);
    } else if (cmd == "tap") {
      if (w.size() != 2) return fail("'tap' takes one object name or path");
      std::string why;
      if (!Tap(w[1], &why)) return fail(why);
    } else if (cmd == "type") {
      // The text as written after the command and one space; "\\n" breaks the line.
      const std::string typed = line.substr(std::min(line.find(cmd) + cmd.size() + 1, line.size()));
      std::string text;
      text.reserve(typed.size());
      for (size_t i = 0; i < typed.size(); ++i) {
        // Only the pair backslash and n is replaced; any other backslash is typed as it stands.
        if (typed[i] == '\\' && i + 1 < typed.size() && typed[i + 1] == 'n') {
          text += '\n';
          ++i;
        } else {
          text += typed[i];
        }
      }
      engine_.input().FeedText(text);
    } else if (cmd == "dragui") {
      int n;
      float dx, dy;
      if (w.size() != 5) return fail("'dragui' takes NAME DX DY N");
      if (!num(2, dx) || !num(3, dy)) return fail("bad number in '" + line + "'");
      if (!integer(4, n) || n < 1) return fail("bad step count '" + w[4] + "'");
      std::string why;
      if (!DragUI(w[1], {dx, dy}, n, &why)) return fail(why);
    } else if (cmd == "call") {
      if (w.size() < 2) return fail("'call' takes an operation name");
      Args args;
      for (size_t i = 2; i < w.size(); ++i) {
        int iv;
        float fv;
        // Integer is tried first since "3" would also parse as a float: "3" goes out as an int,
        // "3.5" as a float and "abc" as a string.
        if (ParseInt(w[i], iv))
          args.emplace_back(iv);
        else if (ParseFloat(w[i], fv))
          args.emplace_back(fv);
        else
          args.emplace_back(w[i]);
      }
      if (!Call(w[1], args)) return fail("unknown operation '" + w[1] + "' on Main Camera");
    } else if (cmd == "screenshot") {
      if (w.size() != 2) return fail("'screenshot' takes one path");
      std::filesystem::path p(w[1]);
      // A relative path is taken from baseDir when one is given, otherwise from the current
      // directory.
      if (p.is_relative() && !baseDir.empty()) p = std::filesystem::path(baseDir) / p;
      if (!Screenshot(p.string())) return fail("cannot write screenshot '" + p.string() + "'");
    } else if (cmd == "key") {
      if (w.size() != 2) return fail("'key' takes one key, as 'space' or 'ctrl+shift+z'");
      std::string why;
      if (!Key(w[1], &why)) return fail(why);
    } else if (cmd == "wait") {
      if (w.size() != 1) return fail("'wait' takes nothing");
      WaitForBackgroundWork();
    } else {
      return fail("unknown command '" + cmd + "'");
    }
    // Checked after each command, since those that run frames do not report a stuck wait
    // themselves; this ties the message to the line that met it.
    if (!stuck_.empty()) {
      err << "script line " << lineNo << ": " << stuck_ << "\n";
      return 3;
    }
  }
  // The work the last frames started ends before the program does: what it writes does not
  // depend on how far it got when the editor is taken down.
  if (!WaitForBackgroundWork()) {
    err << "at the end of the script: " << stuck_ << "\n";
    return 3;
  }
  return 0;
}

int HeadlessDriver::EndRun(std::ostream& err) {
  // As a window does when it is closed, the frames go on until the work that must end before
  // the program does has ended (a save under way), for at most the background timeout.
  engine_.Quit();
  const double limit = double(background_timeout_.count()) / 1000.0;
  // Time is counted in frame seconds, not by a clock: a timeout of 2000 ms with frames of 0.02 s
  // allows about 100 frames. No frame runs if the engine may quit already.
  for (double waited = 0; stuck_.empty() && !engine_.MayQuitNow(); waited += frame_seconds_) {
    if (waited >= limit) {
      err << "at the end of the run: the work before quitting did not end within "
          << background_timeout_.count() << " ms\n";
      return 3;
    }
    Frame();
  }
  // If the loop ended because a frame got stuck, this returns false at once and the stored message
  // is printed.
  if (!WaitForBackgroundWork()) {
    err << "at the end of the run: " << stuck_ << "\n";
    return 3;
  }
  return 0;
}

}  // namespace engine
