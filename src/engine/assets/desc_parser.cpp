// JSON content parsers. Objects keep their keys in file order (ordered_json) so behaviour fields
// are applied in the order the file gives them.

#include "engine/assets/desc_parser.hpp"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/assets/load_guard.hpp"
#include "platform/errors.hpp"

namespace velmora::engine {

namespace {

using Json = nlohmann::ordered_json;
using platform::Color32;
using platform::LoadError;
using platform::Vec2;
using platform::Vec3;

// The file being parsed and the error helpers that name keys.
class Parser {
 public:
  // Keeps a reference to file, so the string must outlive the parser. The key passed to the
  // methods below is the place within the document, such as root.children[2].mesh, and serves the
  // error messages; the value itself is passed separately as j.
  Parser(const std::string& file, DescResolver& resolver) : file_(file), resolver_(resolver) {}

  // Raises the error; control characters quoted from the file are escaped so the reason stays one
  // line.
  [[noreturn]] void fail(const std::string& key, const std::string& reason) const {
    std::string line;
    for (char c : key.empty() ? reason : key + ": " + reason) {
      // The cast matters where char is signed: bytes of UTF-8 text above 0x7f would be negative
      // there and count as control characters. A newline comes out as \x0a.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        // Room for the backslash, the x, two digits and the terminating zero.
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
        line += hex;
      } else {
        line += c;
      }
    }
    throw LoadError(file_, line);
  }

  Json parse(std::string_view text) const {
    try {
      return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
      // e.what() is "[json.exception.parse_error.101] parse error at line 1, column 2: ..." or,
      // for a number outside double range, "[json.exception.out_of_range.406] number overflow
      // parsing '1e999'": the bracketed tag is of no use to whoever fixes the file.
      std::string what = e.what();
      auto tagEnd = what.find("] ");
      // Skips the two characters of "] " as well; a message without a tag is passed on whole.
      fail("", "invalid JSON: " + (tagEnd == std::string::npos ? what : what.substr(tagEnd + 2)));
    }
  }

  // An empty key means the top level, so sub("", "root") is "root" without a leading dot, and
  // sub("root", "mesh") is "root.mesh".
  static std::string sub(const std::string& key, const char* name) {
    return key.empty() ? std::string(name) : key + "." + name;
  }
  static std::string index(const std::string& key, std::size_t i) {
    return key + "[" + std::to_string(i) + "]";
  }

  void expectObject(const Json& j, const std::string& key) const {
    if (!j.is_object()) fail(key, "expected an object");
  }
  // Every key of j must be one of allowed.
  void checkKeys(const Json& j, const std::string& key,
                 std::initializer_list<std::string_view> allowed) const {
    // Also establishes that j is an object, which the contains and [] calls that follow checkKeys
    // in its callers rely on.
    expectObject(j, key);
    for (const auto& [name, value] : j.items()) {
      bool known = false;
      for (auto a : allowed) known = known || a == name;
      // An unknown key is an error, so a misspelt optional key is reported rather than silently
      // leaving the default in place. A new key must be added to the caller's list as well as read
      // there.
      if (!known) {
        std::string list;
        for (auto a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
        fail(key.empty() ? name : key + "." + name, "unknown key (expected one of " + list + ")");
      }
    }
  }

  float number(const Json& j, const std::string& key) const {
    if (!j.is_number()) fail(key, "expected a number");
    double v = j.get<double>();
    if (!std::isfinite(v)) fail(key, "not a finite number");
    return static_cast<float>(v);
  }
  // The test is made on the value after it has been narrowed to float, so 1e-60, which becomes 0,
  // is refused too.
  float positive(const Json& j, const std::string& key) const {
    float v = number(j, key);
    if (!(v > 0)) fail(key, "must be above 0");
    return v;
  }
  int integer(const Json& j, const std::string& key) const {
    float v = number(j, key);
    // Whole numbers written as 2.0 are accepted and 2.5 is refused. The bound of 1e9 keeps the
    // cast below inside the range of a 32-bit int.
    if (v != std::floor(v) || std::fabs(v) > 1e9f) fail(key, "expected an integer");
    return static_cast<int>(v);
  }
  // Takes nothing but JSON true and false; 0, 1 and "true" are refused.
  bool boolean(const Json& j, const std::string& key) const {
    if (!j.is_boolean()) fail(key, "expected true or false");
    return j.get<bool>();
  }
  std::string string(const Json& j, const std::string& key) const {
    if (!j.is_string()) fail(key, "expected a string");
    return j.get<std::string>();
  }
  // One of the given words; returns its position in the list.
  int choice(const Json& j, const std::string& key,
             std::initializer_list<std::string_view> words) const {
    // The match is exact, including case, and positions count from 0: with {"center", "bottom"},
    // "bottom" gives 1. Callers cast or compare that position, so the order of their word lists
    // carries meaning.
    std::string s = string(j, key);
    int i = 0;
    for (auto w : words) {
      if (w == s) return i;
      ++i;
    }
    std::string list;
    for (auto w : words) list += (list.empty() ? "\"" : ", \"") + std::string(w) + "\"";
    // fail doesn't return, which is why no value follows here.
    fail(key, "unknown value \"" + s + "\" (expected one of " + list + ")");
  }
  // Checks the form of the path alone; whether the asset exists is asked of the resolver by the
  // caller.
  std::string assetPath(const Json& j, const std::string& key) const {
    std::string s = string(j, key);
    if (!isAssetPath(s)) fail(key, "\"" + s + "\" is not an asset path");
    return s;
  }
  // Checks the length and leaves the elements to number(), so that a bad element is reported under
  // its own index.
  const Json& array(const Json& j, const std::string& key, std::size_t n) const {
    if (!j.is_array() || j.size() != n) {
      fail(key, "expected an array of " + std::to_string(n) + " numbers");
    }
    return j;
  }
  Vec2 vec2(const Json& j, const std::string& key) const {
    array(j, key, 2);
    return {number(j[0], index(key, 0)), number(j[1], index(key, 1))};
  }
  Vec3 vec3(const Json& j, const std::string& key) const {
    array(j, key, 3);
    return {number(j[0], index(key, 0)), number(j[1], index(key, 1)), number(j[2], index(key, 2))};
  }
  std::uint8_t channel(const Json& j, const std::string& key) const {
    if (!j.is_number()) fail(key, "expected a colour channel 0-255");
    double v = j.get<double>();
    // 128 and 128.0 pass; 127.5, -1 and 256 are refused. The check is needed before the cast,
    // which would otherwise drop the fraction or go out of range.
    if (!(v >= 0 && v <= 255) || v != std::floor(v)) {
      fail(key, "colour channel " + j.dump() + " outside 0-255");
    }
    return static_cast<std::uint8_t>(v);
  }
  // [r, g, b] or [r, g, b, a] bytes; a defaults to 255. alpha=false allows only [r, g, b].
  Color32 color(const Json& j, const std::string& key, bool alpha = true) const {
    // The size is checked first, so the three reads below stay inside the array; with alpha off, a
    // fourth element is an error rather than ignored.
    if (!j.is_array() || j.size() < 3 || j.size() > (alpha ? 4u : 3u)) {
      fail(key,
           alpha ? "expected a colour [r, g, b] or [r, g, b, a]" : "expected a colour [r, g, b]");
    }
    Color32 c;
    c.r = channel(j[0], index(key, 0));
    c.g = channel(j[1], index(key, 1));
    c.b = channel(j[2], index(key, 2));
    if (j.size() == 4) c.a = channel(j[3], index(key, 3));
    return c;
  }
  // With the asset library behind the resolver, this loads and caches the picture, so by the time
  // a file has been parsed the pictures it names are ready for findImage.
  void image(const std::string& path, const std::string& key) const {
    if (!resolver_.image(path)) fail(key, "no image \"" + path + "\"");
  }

  // Settles every reference while parsing: the model file is loaded, the part name becomes
  // modelIndex, and the material must exist.
  MeshDesc mesh(const Json& j, const std::string& key) const {
    checkKeys(j, key, {"model", "part", "voxelSize", "pivot", "material", "shadows"});
    MeshDesc m;
    // Reading an absent key with [] from a const Json is undefined, so each read here comes after
    // a contains test.
    if (!j.contains("model")) fail(sub(key, "model"), "missing");
    m.model = assetPath(j["model"], sub(key, "model"));
    // Model paths keep their ending because the library opens them as they stand.
    if (!m.model.ends_with(".vox"))
      fail(sub(key, "model"), "\"" + m.model + "\" is not a .vox file");
    const VoxelFile* file = resolver_.model(m.model);
    if (!file) fail(sub(key, "model"), "no model \"" + m.model + "\"");
    if (file->models.empty()) fail(sub(key, "model"), "\"" + m.model + "\" holds no models");
    if (j.contains("part")) {
      m.part = string(j["part"], sub(key, "part"));
      bool found = false;
      std::string names;
      // Stops at the first match, so with duplicate names the earlier model wins. The names
      // gathered on the way are complete only when nothing matches, the one case in which they are
      // printed.
      for (std::size_t i = 0; i < file->models.size() && !found; ++i) {
        if (file->models[i].name == m.part) {
          m.modelIndex = static_cast<int>(i);
          found = true;
        }
        if (!file->models[i].name.empty())
          names += (names.empty() ? "" : ", ") + file->models[i].name;
      }
      // Applies to a nameless model only: a file whose single model is named "body" still fails
      // when asked for "arm".
      if (!found && file->models.size() == 1 && file->models[0].name.empty()) {
        // Editors that write the plain layout (SIZE, XYZI, RGBA) keep no part names: the one
        // model there is serves whichever part is asked for, as long as only one part is.
        m.modelIndex = 0;
        found = true;
        auto& use = unnamedUses_[m.model];
        // Has to run before the insert, because an empty set is what identifies the first request.
        // A second, different part is accepted for now and caught by checkUnnamedModelUses at the
        // end of the file.
        if (use.parts.empty()) use.firstKey = sub(key, "part");
        use.parts.insert(m.part);
        resolver_.note("\"" + m.model + "\" holds one unnamed model: it serves part \"" + m.part +
                       "\" (" + file_ + ", " + sub(key, "part") + ")");
      }
      if (!found) {
        fail(sub(key, "part"), "no part \"" + m.part + "\" in \"" + m.model +
                                   "\" (parts: " + (names.empty() ? "none named" : names) + ")");
      }
    }
    if (j.contains("voxelSize")) m.voxelSize = positive(j["voxelSize"], sub(key, "voxelSize"));
    if (j.contains("pivot"))
      m.pivotBottom = choice(j["pivot"], sub(key, "pivot"), {"center", "bottom"}) == 1;
    if (j.contains("material")) {
      m.material = assetPath(j["material"], sub(key, "material"));
      if (!resolver_.material(m.material)) {
        fail(sub(key, "material"), "no material \"" + m.material + "\"");
      }
    }
    if (j.contains("shadows")) m.shadows = boolean(j["shadows"], sub(key, "shadows"));
    return m;
  }

  ColliderDesc collider(const Json& j, const std::string& key) const {
    checkKeys(j, key, {"center", "size", "trigger"});
    ColliderDesc c;
    if (j.contains("center")) c.center = vec3(j["center"], sub(key, "center"));
    if (j.contains("size")) {
      c.size = vec3(j["size"], sub(key, "size"));
      // Zero is allowed along an axis; only negative extents are refused. Without the key, size
      // stays unset, which is not the same as zero.
      if (c.size->x < 0 || c.size->y < 0 || c.size->z < 0) fail(sub(key, "size"), "negative size");
    }
    if (j.contains("trigger")) c.trigger = boolean(j["trigger"], sub(key, "trigger"));
    return c;
  }

  RigidBodyDesc rigidbody(const Json& j, const std::string& key) const {
    checkKeys(j, key, {"kinematic", "mass"});
    RigidBodyDesc r;
    if (j.contains("kinematic")) r.kinematic = boolean(j["kinematic"], sub(key, "kinematic"));
    if (j.contains("mass")) r.mass = positive(j["mass"], sub(key, "mass"));
    return r;
  }

  LightDesc light(const Json& j, const std::string& key) const {
    checkKeys(j, key, {"color", "intensity", "type"});
    LightDesc l;
    if (j.contains("color")) l.color = color(j["color"], sub(key, "color"));
    if (j.contains("intensity")) l.intensity = number(j["intensity"], sub(key, "intensity"));
    // The result is compared with 0, the position of "directional", so the two words can't be
    // swapped without changing this test.
    if (j.contains("type"))
      l.directional = choice(j["type"], sub(key, "type"), {"directional", "point"}) == 0;
    return l;
  }

  ParticlesDesc particles(const Json& j, const std::string& key) const {
    checkKeys(j, key, {"color", "size", "lifetime", "speed", "spread", "gravity", "rate"});
    ParticlesDesc p;
    if (j.contains("color")) p.color = color(j["color"], sub(key, "color"));
    if (j.contains("size")) p.size = positive(j["size"], sub(key, "size"));
    if (j.contains("lifetime")) p.lifetime = positive(j["lifetime"], sub(key, "lifetime"));
    if (j.contains("speed")) {
      // A pair of minimum and maximum: [2, 2] is accepted as a fixed speed and [3, 2] is refused.
      Vec2 s = vec2(j["speed"], sub(key, "speed"));
      if (s.x > s.y) fail(sub(key, "speed"), "minimum above maximum");
      p.speedMin = s.x;
      p.speedMax = s.y;
    }
    if (j.contains("spread")) p.spread = number(j["spread"], sub(key, "spread"));
    if (j.contains("gravity")) p.gravity = number(j["gravity"], sub(key, "gravity"));
    if (j.contains("rate")) {
      p.rate = number(j["rate"], sub(key, "rate"));
      // Zero is accepted here, unlike for size and lifetime, which go through positive().
      if (p.rate < 0) fail(sub(key, "rate"), "negative rate");
    }
    return p;
  }

  CameraDesc camera(const Json& j, const std::string& key) const {
    checkKeys(j, key, {"fov", "near", "far"});
    CameraDesc c;
    if (j.contains("fov")) {
      c.fov = number(j["fov"], sub(key, "fov"));
      // Both ends are excluded: 0 and 180 are refused.
      if (!(c.fov > 0 && c.fov < 180)) fail(sub(key, "fov"), "outside (0, 180) degrees");
    }
    if (j.contains("near")) c.nearPlane = positive(j["near"], sub(key, "near"));
    if (j.contains("far")) c.farPlane = number(j["far"], sub(key, "far"));
    // Tested whether or not either key was given, so a file that sets near alone is compared with
    // the default far plane. This is also why far itself needs no test for being positive.
    if (!(c.farPlane > c.nearPlane)) fail(sub(key, "far"), "not beyond near");
    return c;
  }

  UiDesc ui(const Json& j, const std::string& key) const {
    checkKeys(j, key,
              {"kind", "size", "stretch", "color", "sprite", "texture", "text", "fontSize", "font",
               "faceColor", "outlineColor", "outlineWidth", "align", "button", "hitTestable", "input"});
    UiDesc u;
    if (j.contains("kind")) {
      // The position in the list becomes the enum value, so the words must stay in the order of
      // platform::UiKind; a word inserted in the middle would shift those after it.
      u.kind = static_cast<platform::UiKind>(
          choice(j["kind"], sub(key, "kind"), {"panel", "image", "textureimage", "text"}));
    }
    if (j.contains("size")) u.size = vec2(j["size"], sub(key, "size"));
    if (j.contains("stretch")) u.stretch = boolean(j["stretch"], sub(key, "stretch"));
    if (j.contains("color")) u.color = color(j["color"], sub(key, "color"));
    if (j.contains("sprite")) {
      u.sprite = assetPath(j["sprite"], sub(key, "sprite"));
      // The sprite and texture keys are both checked as plain pictures; no handle is made at this
      // point.
      image(u.sprite, sub(key, "sprite"));
    }
    if (j.contains("texture")) {
      u.texture = assetPath(j["texture"], sub(key, "texture"));
      image(u.texture, sub(key, "texture"));
    }
    if (j.contains("text")) u.text = string(j["text"], sub(key, "text"));
    if (j.contains("fontSize")) {
      u.fontSize = integer(j["fontSize"], sub(key, "fontSize"));
      if (u.fontSize < 1) fail(sub(key, "fontSize"), "must be at least 1");
    }
    if (j.contains("font")) {
      u.font = assetPath(j["font"], sub(key, "font"));
      if (!resolver_.font(u.font)) fail(sub(key, "font"), "no font \"" + u.font + "\"");
    }
    if (j.contains("faceColor")) u.faceColor = color(j["faceColor"], sub(key, "faceColor"));
    if (j.contains("outlineColor"))
      u.outlineColor = color(j["outlineColor"], sub(key, "outlineColor"));
    if (j.contains("outlineWidth")) {
      u.outlineWidth = number(j["outlineWidth"], sub(key, "outlineWidth"));
      if (u.outlineWidth < 0) fail(sub(key, "outlineWidth"), "negative width");
    }
    if (j.contains("align")) {
      u.align = string(j["align"], sub(key, "align"));
      // Called for its error alone. The word itself is kept in align, not its position, and an
      // unknown word throws before u is returned.
      choice(j["align"], sub(key, "align"), {"left", "center", "right"});
    }
    if (j.contains("button")) u.button = boolean(j["button"], sub(key, "button"));
    if (j.contains("hitTestable")) u.hitTestable = boolean(j["hitTestable"], sub(key, "hitTestable"));
    if (j.contains("input")) u.input = boolean(j["input"], sub(key, "input"));
    return u;
  }

  // Turns a type name and a flat set of values into a description; nothing is created here. Which
  // names count as known is up to the resolver.
  BehaviourDesc behaviour(const Json& j, const std::string& key) const {
    checkKeys(j, key, {"type", "fields"});
    BehaviourDesc b;
    if (!j.contains("type")) fail(sub(key, "type"), "missing");
    b.type = string(j["type"], sub(key, "type"));
    if (!resolver_.behaviourType(b.type))
      fail(sub(key, "type"), "unknown behaviour \"" + b.type + "\"");
    if (j.contains("fields")) {
      const Json& fields = j["fields"];
      expectObject(fields, sub(key, "fields"));
      for (const auto& [name, value] : fields.items()) {
        std::string fieldKey = sub(key, "fields") + "." + name;
        if (value.is_boolean()) {
          b.fields.emplace_back(name, value.get<bool>());
        } else if (value.is_number()) {
          if (!std::isfinite(value.get<double>())) fail(fieldKey, "not a finite number");
          // Integers are stored as double too, so 3 in the file arrives as 3.0.
          b.fields.emplace_back(name, value.get<double>());
        } else if (value.is_string()) {
          b.fields.emplace_back(name, value.get<std::string>());
        } else {
          // Reached for null, arrays and nested objects: a field holds a single plain value.
          fail(fieldKey, "expected a number, a string or true/false");
        }
      }
    }
    return b;
  }

  // Parses the parts, behaviours and children present in j into d (replacing parts, appending
  // behaviours and children).
  void partsInto(const Json& j, const std::string& key, ObjectDesc& d, int depth) const {
    // Keys that are absent leave d as it is, so an object built from a template keeps the
    // template's value for them.
    if (j.contains("tag")) d.tag = string(j["tag"], sub(key, "tag"));
    if (j.contains("active")) d.active = boolean(j["active"], sub(key, "active"));
    if (j.contains("position")) d.position = vec3(j["position"], sub(key, "position"));
    if (j.contains("rotation")) d.rotation = vec3(j["rotation"], sub(key, "rotation"));
    if (j.contains("scale")) d.scale = vec3(j["scale"], sub(key, "scale"));
    // The new part is built from defaults and replaces the old one whole. If a template's mesh
    // sets voxelSize and the object gives a mesh without it, the default applies, not the
    // template's value. The same holds for the other parts below.
    if (j.contains("mesh")) d.mesh = mesh(j["mesh"], sub(key, "mesh"));
    if (j.contains("collider")) d.collider = collider(j["collider"], sub(key, "collider"));
    if (j.contains("rigidbody")) d.rigidbody = rigidbody(j["rigidbody"], sub(key, "rigidbody"));
    if (j.contains("light")) d.light = light(j["light"], sub(key, "light"));
    if (j.contains("particles")) d.particles = particles(j["particles"], sub(key, "particles"));
    if (j.contains("camera")) d.camera = camera(j["camera"], sub(key, "camera"));
    if (j.contains("ui")) d.ui = ui(j["ui"], sub(key, "ui"));
    if (j.contains("behaviours")) {
      const Json& list = j["behaviours"];
      if (!list.is_array()) fail(sub(key, "behaviours"), "expected an array");
      for (std::size_t i = 0; i < list.size(); ++i) {
        // Appended after whatever the template brought along. The index in the key counts within
        // this file's list, so it can differ from the position in d.behaviours.
        d.behaviours.push_back(behaviour(list[i], index(sub(key, "behaviours"), i)));
      }
    }
    if (j.contains("children")) {
      const Json& list = j["children"];
      if (!list.is_array()) fail(sub(key, "children"), "expected an array");
      for (std::size_t i = 0; i < list.size(); ++i) {
        // Each level of children adds one to depth, which object() limits. Given a template with
        // two children, the object's own children[0] ends up as the third.
        d.children.push_back(object(list[i], index(sub(key, "children"), i), depth + 1));
      }
    }
  }

  // Builds an object in layers: first a copy of the template, if one is named, then the name, then
  // the parts given in j on top. A template file is parsed by its own Parser, so its depth starts
  // again at 0.
  ObjectDesc object(const Json& j, const std::string& key, int depth = 0) const {
    // Deep enough for any real hierarchy, shallow enough that a hostile file cannot exhaust the
    // stack.
    if (depth > 64) fail(key, "objects nested deeper than 64 levels");
    checkKeys(
        j, key,
        {"name", "tag", "active", "position", "rotation", "scale", "mesh", "collider", "rigidbody",
         "light", "particles", "camera", "ui", "behaviours", "children", "template"});
    ObjectDesc d;
    if (j.contains("template")) {
      std::string path = assetPath(j["template"], sub(key, "template"));
      // Must be asked before templateDesc, which would otherwise start loading the unfinished
      // template again and recurse without end. If A refers to B and B to A, both names are on the
      // stack when B's reference is checked.
      if (resolver_.templateInProgress(path)) {
        fail(sub(key, "template"), "\"" + path + "\" refers back to itself (template reference cycle)");
      }
      const ObjectDesc* base = resolver_.templateDesc(path);
      if (!base) fail(sub(key, "template"), "no template \"" + path + "\"");
      // A full copy, so the changes below affect this object and not the cached template that
      // others copy.
      d = *base;
    } else if (!j.contains("name")) {
      fail(sub(key, "name"), "missing");
    }
    // Optional with a template, in which case the name copied from the template's root stays.
    if (j.contains("name")) d.name = string(j["name"], sub(key, "name"));
    partsInto(j, key, d, depth);
    return d;
  }

  DescResolver& resolver() const { return resolver_; }

  // A file whose one unnamed model was asked for two or more different parts cannot serve them:
  // raises the error naming the file and every part it lacks.
  void checkUnnamedModelUses() const {
    for (const auto& [model, use] : unnamedUses_) {
      // Parts are kept in a set, so many meshes asking for the same part count as one.
      if (use.parts.size() < 2) continue;
      std::string list;
      for (const auto& part : use.parts) list += (list.empty() ? "\"" : ", \"") + part + "\"";
      // Points to the key that asked first. If several models are affected, the one whose path
      // sorts first is reported, since the map is ordered.
      fail(use.firstKey, "no parts " + list + " in \"" + model +
                             "\" (it holds one unnamed model, which can stand for one part only)");
    }
  }

 private:
  const std::string& file_;
  DescResolver& resolver_;
  // Parts asked of files that hold one unnamed model, by model path, with the key that asked first.
  struct UnnamedUse {
    std::set<std::string> parts;
    std::string firstKey;
  };
  // Mutable because the parsing methods are const. It lives as long as the Parser, so requests are
  // counted per file: a scene and a template it uses may ask the same model for different parts.
  mutable std::map<std::string, UnnamedUse> unnamedUses_;
};

}  // namespace

// Accepts relative paths with forward slashes whose parts are ordinary names. "ui/button" passes;
// "/ui", "ui//button", "ui/" and "../ui" don't.
bool isAssetPath(std::string_view s) {
  if (s.empty() || s.front() == '/' || s.find('\\') != std::string_view::npos ||
      s.find('\0') != std::string_view::npos) {
    return false;
  }
  std::size_t start = 0;
  // The <= is deliberate work for a trailing slash: after "ui/" start equals the size, and one
  // more round finds the empty part and refuses it. Without a trailing slash, start ends one past
  // the size and the loop stops.
  while (start <= s.size()) {
    std::size_t slash = s.find('/', start);
    if (slash == std::string_view::npos) slash = s.size();
    std::string_view part = s.substr(start, slash - start);
    // Parts are compared whole, so a name that merely contains dots, such as "a..b", is allowed.
    if (part.empty() || part == "." || part == "..") return false;
    start = slash + 1;
  }
  return true;
}

namespace {

ObjectDesc parseTemplateUnguarded(std::string_view text, const std::string& file,
                                  DescResolver& resolver) {
  Parser p(file, resolver);
  Json j = p.parse(text);
  p.checkKeys(j, "", {"root"});
  if (!j.contains("root")) p.fail("root", "missing");
  ObjectDesc root = p.object(j["root"], "root");
  // Has to wait until the whole tree is parsed, since the conflicting requests may come from
  // different children.
  p.checkUnnamedModelUses();
  return root;
}

MaterialDesc parseMaterialUnguarded(std::string_view text, const std::string& file,
                                    std::string path, DescResolver& resolver) {
  Parser p(file, resolver);
  Json j = p.parse(text);
  p.checkKeys(j, "", {"shading", "color", "texture", "tile", "emission", "transparent", "palette"});
  MaterialDesc m;
  m.path = std::move(path);
  // Read before the other keys, because the checks on texture and palette below depend on it.
  if (j.contains("shading")) {
    // As with UiKind, the words must stand in the order of the Shading values.
    m.shading = static_cast<Shading>(
        p.choice(j["shading"], "shading", {"palette", "flat", "ghost", "textured"}));
  }
  if (j.contains("color")) m.color = p.color(j["color"], "color");
  if (j.contains("texture")) {
    m.texture = p.assetPath(j["texture"], "texture");
    p.image(m.texture, "texture");
  } else if (m.shading == Shading::Textured) {
    p.fail("texture", "missing (required by \"textured\" shading)");
  }
  if (j.contains("tile")) m.tile = p.vec2(j["tile"], "tile");
  if (j.contains("emission")) {
    // Scaled from bytes to the range 0 to 1: 255 gives 1.0 and 51 gives 0.2. A fourth element is
    // refused.
    Color32 e = p.color(j["emission"], "emission", false);
    m.emission = {e.r / 255.0f, e.g / 255.0f, e.b / 255.0f};
  }
  if (j.contains("transparent")) m.transparent = p.boolean(j["transparent"], "transparent");
  if (j.contains("palette")) {
    if (m.shading != Shading::Palette) p.fail("palette", "only allowed with \"palette\" shading");
    const Json& entries = j["palette"];
    p.expectObject(entries, "palette");
    for (const auto& [name, value] : entries.items()) {
      std::string key = "palette." + name;
      int index = 0;
      // At most three digits, so stoi below can neither overflow nor meet text it can't convert.
      // "7" and "007" both mean entry 7; "+7", an empty name and "1234" are refused.
      bool digits = !name.empty() && name.size() <= 3;
      for (char c : name) digits = digits && c >= '0' && c <= '9';
      if (digits) index = std::stoi(name);
      if (!digits || index < 1 || index > 255) p.fail(key, "palette index outside 1-255");
      // Keys that name the same entry in different spellings overwrite one another, and the later
      // one in the file wins.
      m.paletteOverrides[index] = p.color(value, key, false);
    }
  }
  return m;
}

SceneDesc parseSceneUnguarded(std::string_view text, const std::string& file,
                              DescResolver& resolver) {
  Parser p(file, resolver);
  Json j = p.parse(text);
  p.checkKeys(j, "", {"tags", "sky", "objects"});
  SceneDesc s;
  // This is the file name as given by the caller, not an asset path.
  s.path = file;
  if (j.contains("tags")) {
    const Json& tags = j["tags"];
    if (!tags.is_array()) p.fail("tags", "expected an array of strings");
    for (std::size_t i = 0; i < tags.size(); ++i)
      s.tags.push_back(p.string(tags[i], Parser::index("tags", i)));
  }
  if (j.contains("sky")) {
    const Json& sky = j["sky"];
    p.checkKeys(sky, "sky", {"texture", "ambient"});
    if (sky.contains("texture")) {
      s.skyTexture = p.assetPath(sky["texture"], "sky.texture");
      p.image(s.skyTexture, "sky.texture");
    }
    if (sky.contains("ambient")) s.ambient = p.color(sky["ambient"], "sky.ambient");
  }
  if (j.contains("objects")) {
    const Json& objects = j["objects"];
    if (!objects.is_array()) p.fail("objects", "expected an array");
    // Objects are parsed in file order and keep it in the result; the first faulty one ends the
    // parse.
    for (std::size_t i = 0; i < objects.size(); ++i) {
      s.objects.push_back(p.object(objects[i], Parser::index("objects", i)));
    }
  }
  // Covers all objects of the scene together, so two separate objects asking one unnamed model for
  // different parts are caught.
  p.checkUnnamedModelUses();
  return s;
}

}  // namespace

ObjectDesc parseTemplate(std::string_view text, const std::string& file, DescResolver& resolver) {
  // The lambda borrows the arguments by reference, which works because its result is what
  // guardedLoad returns, so it has run by then.
  return guardedLoad(file, [&] { return parseTemplateUnguarded(text, file, resolver); });
}

MaterialDesc parseMaterial(std::string_view text, const std::string& file, std::string path,
                           DescResolver& resolver) {
  // The lambda moves path out, so it can be run only once; a second run would see a moved-from
  // string.
  return guardedLoad(file,
                 [&] { return parseMaterialUnguarded(text, file, std::move(path), resolver); });
}

SceneDesc parseScene(std::string_view text, const std::string& file, DescResolver& resolver) {
  return guardedLoad(file, [&] { return parseSceneUnguarded(text, file, resolver); });
}

}  // namespace velmora::engine
