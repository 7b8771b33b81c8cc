#pragma once
// Parsers of the JSON content files: templates (*.template.json), materials (*.material.json) and
// scenes (scenes/*.scene.json). Every malformed input raises platform::LoadError(file, reason)
// where the reason names the key at fault ("root.children[1].mesh.voxelSize: expected a number").
// References to other assets are resolved through a DescResolver (the AssetLibrary in the game).

#include <string>
#include <string_view>

#include "engine/assets/object_desc.hpp"

namespace velmora::engine {

// What the parsers need to know about other assets. Lookups return "absent" for a missing file
// (the parser reports the key that names it); a referenced file that exists but is malformed
// raises its own LoadError naming that file.
class DescResolver {
 public:
  virtual ~DescResolver() = default;
  // The .vox file at an asset path ("Models/duck.vox"), or nullptr when there is none.
  virtual const VoxelFile* model(std::string_view path) = 0;
  // Whether a material exists at path (loading it).
  virtual bool material(std::string_view path) = 0;
  // The root object of the template at path, or nullptr when there is none.
  virtual const ObjectDesc* templateDesc(std::string_view path) = 0;
  // Whether the template at path is being loaded right now (a reference to it is a cycle).
  virtual bool templateInProgress(std::string_view path) const = 0;
  // Whether a PNG exists at path (decoding it).
  virtual bool image(std::string_view path) = 0;
  // Whether a font exists at path (loading it).
  virtual bool font(std::string_view path) = 0;
  // Whether a behaviour type of that name is registered (true when nobody can tell yet).
  virtual bool behaviourType(std::string_view type) const = 0;
  // Receives a debug line about how a reference was resolved (nothing is wrong).
  virtual void note(std::string_view line) { (void)line; }
};

// Whether s is a well-formed asset path: relative, slash-separated, no empty, "." or ".." parts.
bool isAssetPath(std::string_view s);

// Parses a template file's text; returns its root object with references resolved.
ObjectDesc parseTemplate(std::string_view text, const std::string& file, DescResolver& resolver);

// Parses a material file's text; path is the material's asset path (kept in the result).
MaterialDesc parseMaterial(std::string_view text, const std::string& file, std::string path,
                           DescResolver& resolver);

// Parses a scene file's text, expanding template instances and applying their overrides.
SceneDesc parseScene(std::string_view text, const std::string& file, DescResolver& resolver);

}  // namespace velmora::engine
