// Materials and the small ground textures they repeat.

#include <algorithm>
#include <cmath>
#include <string>

#include "assetgen/content.hpp"
#include "assetgen/image.hpp"
#include "assetgen/template_json.hpp"
#include "assetgen/voxel_grid.hpp"

namespace velmora::tools {

namespace {

Json colour(Rgba c) { return Json::array({c.r, c.g, c.b, c.a}); }

// The keys every material here has; callers add texture, tile or transparent to the result.
Json material(const std::string& shading, Rgba c) {
  Json m;
  m["shading"] = shading;
  m["color"] = colour(c);
  return m;
}

// Palette colours are taken over as fully opaque.
Rgba rgba(Colour c) {
  const Rgb p = palette()[c];
  return {p.r, p.g, p.b, 255};
}

// A tileable texture: every pattern below wraps at the edges.
Image groundTexture(const std::string& kind) {
  // The patterns repeat every 16 or 32 pixels, and 64 is a multiple of both. Another size must be
  // too, or seams show where the texture repeats.
  const int n = 64;
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // One hash per pixel serves both the noise, 0 to 0.999, and the choice of odd pixels by
      // remainder below.
      const std::uint32_t h = hash3(x, y, 0, 7);
      const double noise = (h % 1000) / 1000.0;
      Rgba c;
      if (kind == "grass") {
        c = mix(rgba(kGrassDark), rgba(kGrass), 0.35 + 0.5 * noise);
        // mown stripes, 16 pixels wide
        if ((x / 16) % 2) c = mix(c, rgba(kGrassLight), 0.25);
        // Set after the stripes, so about one pixel in 37 is a light blade in either stripe.
        if (h % 37 == 0) c = rgba(kGrassLight);
      } else if (kind == "candy") {
        // Strawberry icing with a chocolate chequer and sprinkles.
        c = mix(rgba(kHotPink), rgba(kIcingPink), 0.45 + noise * 0.3);
        if (((x / 16) + (y / 16)) % 2) c = mix(c, rgba(kPink), 0.5);
        // Offsets from the nearest multiple of 16, from -8 to 7: x = 15 gives -1 and x = 16 gives
        // 0. The dots thus sit on the corners of the chequer squares and continue across the
        // texture's edge.
        const int cx = ((x + 8) % 16) - 8, cy = ((y + 8) % 16) - 8;
        if (cx * cx + cy * cy < 8) c = rgba(kIcing);
        // Where a hash is divisible by several of these numbers, the last test wins.
        if (h % 53 == 0) c = rgba(kCandyBlue);
        if (h % 59 == 0) c = rgba(kCandyYellow);
        if (h % 61 == 0) c = rgba(kCandyGreen);
      } else if (kind == "moon") {
        c = mix(rgba(kRegolithDark), rgba(kRegolithLight), 0.3 + 0.5 * noise);
        const struct {
          int x, y, r;
        } craters[] = {{16, 20, 7}, {46, 44, 9}, {50, 12, 4}, {14, 52, 3}};
        for (const auto& k : craters) {
          int dx = std::abs(x - k.x), dy = std::abs(y - k.y);
          // The shorter way round the texture: columns 62 and 2 are 4 apart, not 60. A crater
          // placed over an edge would go on at the opposite one.
          dx = std::min(dx, n - dx), dy = std::min(dy, n - dy);
          const double d = std::sqrt(dx * dx + dy * dy);
          // The floor is pure crater colour in the middle and takes in up to 60 percent of the
          // ground outwards: at d = 4.5 in a crater of radius 9, 30 percent. A light rim two
          // pixels wide follows.
          if (d < k.r - 1)
            c = mix(rgba(kCrater), c, d / k.r * 0.6);
          else if (d < k.r + 1)
            c = rgba(kRegolithLight);
        }
      } else {  // asphalt
        // Any kind not named above ends up here, a misspelt one included.
        c = mix(rgba(kAsphalt), rgba(kAsphaltLight), noise * 0.7);
        if (h % 23 == 0) c = rgba(kDarkGrey);
        if (h % 97 == 0) c = rgba(kGrey);
      }
      img.set(x, y, c);
    }
  return img;
}

}  // namespace

void makeMaterials(Output& out) {
  {
    Json m = material("palette", {255, 255, 255, 255});
    out.addJson("Materials/DefaultPalette.material.json", m);
  }
  out.addJson("Materials/NotAvailable.material.json", material("flat", {34, 36, 48, 255}));
  {
    // The only material here with an alpha below 255, and the only one that sets the transparent
    // flag.
    Json m = material("ghost", {170, 215, 255, 80});
    m["transparent"] = true;
    out.addJson("Materials/HiddenObstacle.material.json", m);
  }
  const struct {
    const char* name;
    const char* texture;
  } grounds[] = {{"Grass", "grass"}, {"Candy", "candy"}, {"Moon", "moon"}, {"Asphalt", "asphalt"}};
  for (const auto& g : grounds) {
    // The material refers to the texture without its extension, while the file itself is added
    // with .png; the two must keep the same stem.
    const std::string texture = std::string("Textures/") + g.texture;
    out.add(texture + ".png", groundTexture(g.texture).png());
    Json m = material("textured", {255, 255, 255, 255});
    m["texture"] = texture;
    // One repeat every 4 units on the scene's ground plane, the base block's model (2 x 1.75 units
    // across) scaled 600 x 100: 1200 x 175 units.
    m["tile"] = Json::array({300, 44});
    out.addJson(std::string("Materials/") + g.name + ".material.json", m);
  }
}

}  // namespace velmora::tools
