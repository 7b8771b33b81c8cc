// The platform's object handles and part classes, answered from the current runtime's scene. A
// handle whose object is gone (or with no runtime) is a no-op returning defaults.

#include <cmath>

#include "engine/runtime/runtime.hpp"
#include "engine/scene/scene.hpp"
#include "platform/audio.hpp"
#include "platform/object.hpp"

namespace velmora::platform {
namespace {

using engine::ObjectData;
using engine::Runtime;

// The string getters return references, so their fallbacks must outlive the call; a temporary
// would dangle.
const std::string kEmpty;
const std::string kUntagged = "Untagged";

engine::Scene* currentScene() {
  Runtime* rt = Runtime::current();
  return rt ? &rt->scene() : nullptr;
}

// Every accessor below starts here. The lookup is repeated on each call, so a handle stores only
// an id and notices when its object is gone. The result is null without a runtime or without the
// object, and callers that get a non-null record may use currentScene() without checking it again.
ObjectData* dataOf(std::uint32_t id) {
  engine::Scene* scene = currentScene();
  return scene ? scene->get(id) : nullptr;
}

}  // namespace

// ---- MeshRenderer ----

Material MeshRenderer::material() const {
  // An object without a mesh gives the same empty Material as a mesh whose material is empty, so
  // callers cannot tell the two apart by this value.
  ObjectData* d = dataOf(object_);
  return d && d->mesh ? d->mesh->material : Material{};
}
void MeshRenderer::setMaterial(Material material) {
  if (ObjectData* d = dataOf(object_); d && d->mesh) d->mesh->material = material;
}
bool MeshRenderer::castsShadows() const {
  ObjectData* d = dataOf(object_);
  return d && d->mesh && d->mesh->castsShadows;
}
void MeshRenderer::setCastsShadows(bool on) {
  if (ObjectData* d = dataOf(object_); d && d->mesh) d->mesh->castsShadows = on;
}

// ---- BoxCollider ----

bool BoxCollider::isTrigger() const {
  ObjectData* d = dataOf(object_);
  return d && d->collider && d->collider->trigger;
}
void BoxCollider::setTrigger(bool trigger) {
  // The scene is told only about a real change, so setting the same value every frame causes no
  // physics work.
  if (ObjectData* d = dataOf(object_); d && d->collider && d->collider->trigger != trigger) {
    d->collider->trigger = trigger;
    currentScene()->physicsPartsChanged(*d);
  }
}
// Center and size are in the object's local units, before world scale is applied. Without a
// collider both are zero vectors.
Vec3 BoxCollider::center() const {
  ObjectData* d = dataOf(object_);
  return d && d->collider ? d->collider->center : Vec3{};
}
Vec3 BoxCollider::size() const {
  ObjectData* d = dataOf(object_);
  return d && d->collider ? d->collider->size : Vec3{};
}

// ---- RigidBody ----

bool RigidBody::isKinematic() const {
  ObjectData* d = dataOf(object_);
  return d && d->body && d->body->kinematic;
}
// The record is written first, then the scene is notified, then the physics world is switched.
// Setting the current value again returns early and does none of this.
void RigidBody::setKinematic(bool kinematic) {
  ObjectData* d = dataOf(object_);
  if (!d || !d->body || d->body->kinematic == kinematic) return;
  d->body->kinematic = kinematic;
  currentScene()->physicsPartsChanged(*d);
  // Takes effect in the physics world at once, so a switch and back within one frame counts.
  if (Runtime* rt = Runtime::current()) rt->physics().setKinematic(rt->scene(), object_, kinematic);
}
void RigidBody::addImpulse(Vec3 impulse) {
  Runtime* rt = Runtime::current();
  // The body is checked in the record before physics is asked, so an object without one ignores
  // the impulse. Velocity reads and writes follow the same pattern, with a zero vector as the
  // answer when there is no body.
  if (!rt || !dataOf(object_) || !dataOf(object_)->body) return;
  rt->physics().applyImpulse(rt->scene(), object_, impulse);
}
Vec3 RigidBody::velocity() const {
  Runtime* rt = Runtime::current();
  if (!rt || !dataOf(object_) || !dataOf(object_)->body) return {};
  return rt->physics().velocity(rt->scene(), object_);
}
void RigidBody::setVelocity(Vec3 velocity) {
  Runtime* rt = Runtime::current();
  if (!rt || !dataOf(object_) || !dataOf(object_)->body) return;
  rt->physics().setVelocity(rt->scene(), object_, velocity);
}

// ---- Light ----

Color32 Light::color() const {
  ObjectData* d = dataOf(object_);
  return d && d->light ? d->light->color : Color32{};
}
void Light::setColor(Color32 color) {
  if (ObjectData* d = dataOf(object_); d && d->light) d->light->color = color;
}

// ---- ParticleSystem ----

void ParticleSystem::play() {
  // Only sets the flag. The particles themselves come from ParticleSimulator::advance, which also
  // wants a positive rate and an object active in the scene.
  if (ObjectData* d = dataOf(object_); d && d->particles) d->particles->playing = true;
}
// Ends continuous emission only. Particles already alive keep moving and ageing in advance() until
// their lifetime is over, so liveCount() can stay above zero for a while.
void ParticleSystem::stop() {
  if (ObjectData* d = dataOf(object_); d && d->particles) d->particles->playing = false;
}
// A burst does not depend on play(): it works on a stopped system too. The simulator stops adding
// at its particle limit, so fewer than n may appear.
void ParticleSystem::emit(int n) {
  Runtime* rt = Runtime::current();
  ObjectData* d = dataOf(object_);
  if (!rt || !d || !d->particles || n <= 0) return;
  // Particles live in world space, so the burst starts at the object's world position and does not
  // follow the object afterwards.
  rt->particles().emit(*d->particles, rt->scene().world(*d).position, n);
}
bool ParticleSystem::isPlaying() const {
  ObjectData* d = dataOf(object_);
  return d && d->particles && d->particles->playing;
}
int ParticleSystem::liveCount() const {
  ObjectData* d = dataOf(object_);
  return d && d->particles ? static_cast<int>(d->particles->particles.size()) : 0;
}

// ---- UiElement ----

UiKind UiElement::kind() const {
  ObjectData* d = dataOf(object_);
  // Panel is also the answer for an object with no interface part, so use Object::hasUi() to tell
  // a real panel from a missing element.
  return d && d->ui ? d->ui->kind : UiKind::Panel;
}
Vec2 UiElement::size() const {
  ObjectData* d = dataOf(object_);
  return d && d->ui ? d->ui->size : Vec2{};
}
void UiElement::setSize(Vec2 size) {
  if (ObjectData* d = dataOf(object_); d && d->ui) d->ui->size = size;
}
Color32 UiElement::color() const {
  ObjectData* d = dataOf(object_);
  return d && d->ui ? d->ui->color : Color32{};
}
void UiElement::setColor(Color32 color) {
  if (ObjectData* d = dataOf(object_); d && d->ui) d->ui->color = color;
}
Sprite UiElement::sprite() const {
  ObjectData* d = dataOf(object_);
  return d && d->ui ? d->ui->sprite : Sprite{};
}
void UiElement::setSprite(Sprite sprite) {
  if (ObjectData* d = dataOf(object_); d && d->ui) d->ui->sprite = sprite;
}
Texture UiElement::texture() const {
  ObjectData* d = dataOf(object_);
  return d && d->ui ? d->ui->texture : Texture{};
}
void UiElement::setTexture(Texture texture) {
  if (ObjectData* d = dataOf(object_); d && d->ui) d->ui->texture = texture;
}
// The reference points into the live record. Copy the text if it must survive a later setText() or
// the removal of the object.
const std::string& UiElement::text() const {
  ObjectData* d = dataOf(object_);
  return d && d->ui ? d->ui->text : kEmpty;
}
void UiElement::setText(std::string text) {
  if (ObjectData* d = dataOf(object_); d && d->ui) d->ui->text = std::move(text);
}
int UiElement::fontSize() const {
  ObjectData* d = dataOf(object_);
  return d && d->ui ? d->ui->fontSize : 0;
}
void UiElement::setFontSize(int size) {
  if (ObjectData* d = dataOf(object_); d && d->ui) d->ui->fontSize = size;
}
Color32 UiElement::faceColor() const {
  ObjectData* d = dataOf(object_);
  return d && d->ui ? d->ui->faceColor : Color32{};
}
void UiElement::setFaceColor(Color32 color) {
  if (ObjectData* d = dataOf(object_); d && d->ui) d->ui->faceColor = color;
}
Color32 UiElement::outlineColor() const {
  ObjectData* d = dataOf(object_);
  return d && d->ui ? d->ui->outlineColor : Color32{};
}
void UiElement::setOutlineColor(Color32 color) {
  if (ObjectData* d = dataOf(object_); d && d->ui) d->ui->outlineColor = color;
}
void UiElement::setHitTestable(bool on) {
  if (ObjectData* d = dataOf(object_); d && d->ui) d->ui->hitTestable = on;
}
void UiElement::focusInput() {
  Runtime* rt = Runtime::current();
  // Focus goes only to elements whose look is marked as input; for the others the call changes
  // nothing and the current focus stays.
  if (ObjectData* d = dataOf(object_); rt && d && d->ui && d->ui->input)
    rt->interfaceEvents().focusField(object_);
}
bool UiElement::hasInputFocus() const {
  Runtime* rt = Runtime::current();
  // Id 0 is ruled out first, so an empty handle cannot match a focused field id of 0 and report
  // focus.
  return rt && object_ != 0 && rt->interfaceEvents().focusedField() == object_;
}
// Listeners add up, and binding the same one twice stores it twice. An empty std::function is
// refused here because calling one later would throw.
void UiElement::onClick(std::function<void()> listener) {
  if (ObjectData* d = dataOf(object_); d && d->ui && listener)
    d->ui->clickListeners.push_back(std::move(listener));
}
void UiElement::onPointerDown(std::function<void()> listener) {
  if (ObjectData* d = dataOf(object_); d && d->ui && listener)
    d->ui->downListeners.push_back(std::move(listener));
}
void UiElement::onPointerUp(std::function<void()> listener) {
  if (ObjectData* d = dataOf(object_); d && d->ui && listener)
    d->ui->upListeners.push_back(std::move(listener));
}

// ---- Object ----

Object::operator bool() const { return dataOf(id_) != nullptr; }

// Refers to the name inside the record, so it must not be kept across setName() or the object's
// removal.
const std::string& Object::name() const {
  ObjectData* d = dataOf(id_);
  return d ? d->name : kEmpty;
}
void Object::setName(std::string name) {
  if (ObjectData* d = dataOf(id_)) d->name = std::move(name);
}
// The scene turns the stored tag index into its name. A missing object reads as "Untagged", not as
// an empty string.
const std::string& Object::tag() const {
  ObjectData* d = dataOf(id_);
  return d ? currentScene()->tagName(*d) : kUntagged;
}
void Object::setTag(std::string_view tag) {
  if (engine::Scene* s = currentScene()) s->setTag(id_, tag);
}
// The object's own flag only. It can be true while an inactive ancestor keeps the object off;
// isActiveInScene() takes the ancestors into account.
bool Object::isActive() const {
  ObjectData* d = dataOf(id_);
  return d && d->active;
}
bool Object::isActiveInScene() const {
  engine::Scene* s = currentScene();
  return s && s->isActiveInScene(id_);
}
void Object::setActive(bool active) {
  // Goes through the scene instead of writing the flag, because the in-scene flags of descendants
  // and the scene's lists depend on it.
  if (ObjectData* d = dataOf(id_)) currentScene()->setActive(*d, active);
}

Object Object::parent() const {
  ObjectData* d = dataOf(id_);
  // The parent id is looked up as well, so a root, or an object whose parent is already gone,
  // gives an empty handle.
  return d && dataOf(d->parent) ? Object(d->parent) : Object();
}
void Object::setParent(Object parent) {
  if (engine::Scene* s = currentScene()) s->setParent(id_, parent.id(), true);
}
int Object::childCount() const {
  ObjectData* d = dataOf(id_);
  return d ? static_cast<int>(d->children.size()) : 0;
}
// An index outside 0 to childCount() - 1 gives an empty handle. Indices follow the current
// children list, so they can shift when children are added or removed.
Object Object::child(int i) const {
  ObjectData* d = dataOf(id_);
  if (!d || i < 0 || i >= static_cast<int>(d->children.size())) return Object();
  return Object(d->children[static_cast<std::size_t>(i)]);
}
// Walks down one name per round. For "body/wheel" the first round looks for a child "body" and
// leaves "wheel", the second looks for "wheel" below it. The first match in child order wins,
// without backtracking into a later sibling of the same name. A missing step leaves an empty
// handle, which ends the loop and is returned. An empty path returns this object, and a trailing
// slash changes nothing.
Object Object::findChild(std::string_view path) const {
  Object at = *this;
  while (at && !path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    Object next;
    for (int i = 0; i < at.childCount() && !next; ++i)
      if (at.child(i).name() == step) next = at.child(i);
    at = next;
    // Without another slash this was the last step, and the emptied path ends the loop.
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return at;
}

Vec3 Object::position() const {
  ObjectData* d = dataOf(id_);
  return d ? currentScene()->world(*d).position : Vec3{};
}
void Object::setPosition(Vec3 position) {
  if (ObjectData* d = dataOf(id_)) currentScene()->setWorldPosition(*d, position);
}
Vec3 Object::localPosition() const {
  ObjectData* d = dataOf(id_);
  return d ? d->localPosition : Vec3{};
}
void Object::setLocalPosition(Vec3 position) {
  if (ObjectData* d = dataOf(id_)) {
    d->localPosition = position;
    // The cached world transform is derived from the local values, so a direct write must be
    // followed by this call or readers could go on seeing the old position.
    currentScene()->touchTransform(*d);
  }
}
Quat Object::rotation() const {
  ObjectData* d = dataOf(id_);
  return d ? currentScene()->world(*d).rotation : Quat{};
}
void Object::setRotation(Quat rotation) {
  if (ObjectData* d = dataOf(id_)) currentScene()->setWorldRotation(*d, rotation);
}
// These angles describe the world rotation, as both functions go through rotation() and
// setRotation(); under a rotated parent they differ from the local ones.
Vec3 Object::eulerDegrees() const { return rotation().eulerDegrees(); }
void Object::setEulerDegrees(Vec3 degrees) { setRotation(Quat::euler(degrees)); }
Vec3 Object::localScale() const {
  ObjectData* d = dataOf(id_);
  // A missing object reports scale 1, not 0, so callers that multiply or divide by it still get
  // usable numbers.
  return d ? d->localScale : Vec3{1, 1, 1};
}
void Object::setLocalScale(Vec3 scale) {
  if (ObjectData* d = dataOf(id_)) {
    d->localScale = scale;
    currentScene()->touchTransform(*d);
  }
}
Vec3 Object::worldScale() const {
  ObjectData* d = dataOf(id_);
  return d ? currentScene()->world(*d).scale : Vec3{1, 1, 1};
}
// A step in the object's own space is turned by its world rotation but not scaled: a delta of (0,
// 0, 2) moves an object of scale 3 by 2 world units, not 6.
void Object::translate(Vec3 delta, Space space) {
  ObjectData* d = dataOf(id_);
  if (!d) return;
  engine::Scene& s = *currentScene();
  const engine::WorldTransform& w = s.world(*d);
  Vec3 step = space == Space::World ? delta : w.rotation.rotate(delta);
  s.setWorldPosition(*d, w.position + step);
}
// The side of the multiplication decides the axes. In own space the new turn goes on the right of
// the local rotation and acts about the object's own axes; otherwise it goes on the left of the
// world rotation and acts about the world axes.
void Object::rotate(Vec3 degrees, Space space) {
  ObjectData* d = dataOf(id_);
  if (!d) return;
  engine::Scene& s = *currentScene();
  if (space == Space::Self) {
    d->localRotation = d->localRotation * Quat::euler(degrees);
    // Keep it a unit quaternion over many small turns.
    Quat& q = d->localRotation;
    float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A zero length is left as it is, since dividing by it would fill the rotation with NaN.
    if (n > 0) q = {q.x / n, q.y / n, q.z / n, q.w / n};
    s.touchTransform(*d);
  } else {
    s.setWorldRotation(*d, Quat::euler(degrees) * s.world(*d).rotation);
  }
}

bool Object::hasRenderer() const {
  ObjectData* d = dataOf(id_);
  return d && d->mesh.has_value();
}
bool Object::hasCollider() const {
  ObjectData* d = dataOf(id_);
  return d && d->collider.has_value();
}
BoxCollider Object::addCollider() {
  ObjectData* d = dataOf(id_);
  // An existing collider keeps its box and settings, and the returned handle refers to it.
  if (d && !d->collider) {
    engine::ColliderPart collider;
    // The box is fitted to the object's meshes before it is stored, so the scene sees the finished
    // collider when membership is updated.
    currentScene()->fitMeshes(*d, collider.center, collider.size);
    d->collider = collider;
    // Clears the mark left by removeCollider(), since the object has a box again.
    d->colliderRemoved = false;
    currentScene()->updatePhysicsMembership(*d);
  }
  return BoxCollider(id_);
}
void Object::removeCollider() {
  ObjectData* d = dataOf(id_);
  if (d && d->collider) {
    d->collider.reset();
    // The mark sets a deliberate removal apart from an object that never had a collider. Set it
    // before the membership update, so the scene sees the final state.
    d->colliderRemoved = true;
    currentScene()->updatePhysicsMembership(*d);
  }
}
bool Object::hasRigidBody() const {
  ObjectData* d = dataOf(id_);
  return d && d->body.has_value();
}
RigidBody Object::addRigidBody() {
  ObjectData* d = dataOf(id_);
  if (d && !d->body) {
    // Starts with the default body settings; change them through the returned handle. A second
    // call leaves the present body as it is.
    d->body = engine::RigidBodyPart{};
    currentScene()->updatePhysicsMembership(*d);
  }
  return RigidBody(id_);
}
void Object::removeRigidBody() {
  ObjectData* d = dataOf(id_);
  if (d && d->body) {
    // The part goes first and the membership update second, because the scene has to judge the
    // object without its body.
    d->body.reset();
    currentScene()->updatePhysicsMembership(*d);
  }
}
bool Object::hasLight() const {
  ObjectData* d = dataOf(id_);
  return d && d->light.has_value();
}
bool Object::hasParticles() const {
  ObjectData* d = dataOf(id_);
  return d && d->particles.has_value();
}
bool Object::hasUi() const {
  ObjectData* d = dataOf(id_);
  return d && d->ui.has_value();
}
UiElement Object::addUi(UiKind kind) {
  ObjectData* d = dataOf(id_);
  // An element that is already there keeps its kind, even if another kind is asked for.
  if (d && !d->ui) {
    engine::UiPart ui;
    ui.kind = kind;
    // Pictures take the pointer from the start; the other kinds begin with hit testing off until
    // setHitTestable(true) is called.
    ui.hitTestable = kind == UiKind::Image || kind == UiKind::TextureImage;
    d->ui = std::move(ui);
    // Enters the object in the scene's list of interface elements, so it must run after the part
    // is stored.
    currentScene()->refreshLists(*d);
  }
  return UiElement(id_);
}
AudioSource Object::addAudioSource() {
  ObjectData* d = dataOf(id_);
  if (!d) return AudioSource{};
  return AudioSource{currentScene()->addAudioSource(*d)};
}
int Object::audioSourceCount() const {
  ObjectData* d = dataOf(id_);
  return d ? static_cast<int>(d->audioSources.size()) : 0;
}
AudioSource Object::audioSource(int i) const {
  ObjectData* d = dataOf(id_);
  if (!d || i < 0 || i >= static_cast<int>(d->audioSources.size())) return AudioSource{};
  return AudioSource{d->audioSources[static_cast<std::size_t>(i)]};
}

// Takes ownership in either case. If the object is gone, the behaviour is destroyed on return and
// the caller gets null, so keep no raw pointer to it from before the call.
Behaviour* Object::attach(std::unique_ptr<Behaviour> behaviour) {
  ObjectData* d = dataOf(id_);
  if (!d) return nullptr;
  return currentScene()->attach(*d, std::move(behaviour));
}
int Object::behaviourCount() const {
  ObjectData* d = dataOf(id_);
  return d ? static_cast<int>(d->behaviours.size()) : 0;
}
// The pointer is borrowed: the object's slot owns the behaviour, and the pointer dangles once that
// behaviour is destroyed.
Behaviour* Object::behaviourAt(int i) const {
  ObjectData* d = dataOf(id_);
  if (!d || i < 0 || i >= static_cast<int>(d->behaviours.size())) return nullptr;
  return d->behaviours[static_cast<std::size_t>(i)].behaviour.get();
}

}  // namespace velmora::platform
