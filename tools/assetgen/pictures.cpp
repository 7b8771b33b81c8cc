// Pictures: the four skies (equirectangular, seamless all round) and the interface sprites. The
// world pictures of the world menu are rendered by the game itself (tools/artshots).

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "assetgen/content.hpp"
#include "assetgen/font.hpp"
#include "assetgen/image.hpp"

namespace velmora::tools {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Value noise on a lattice that repeats every `period` cells along x (so skies wrap around).
double latticeNoise(double x, double y, int period, std::uint32_t seed) {
  // floor and not a plain cast, so that a negative coordinate lands in the cell below it and fx
  // and fy stay in [0, 1).
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  auto at = [&](int xi, int yi) {
    // The second modulo repairs negative columns: with period 6, column -1 becomes 5, and column 6
    // becomes 0. Only x wraps; y runs on without repeating.
    const int wrapped = ((xi % period) + period) % period;
    return (hash3(wrapped, yi, 0, seed) & 0xFFFF) / 65535.0;
  };
  // Smoothstep weights have zero slope at both ends, so no creases show along the lattice lines;
  // fx = 0.25 gives 0.156.
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  const double b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

// Fractal noise in [0, 1] over u in [0, 1) (wrapping) and v, `period` lattice cells round.
double fbm(double u, double v, int period, int octaves, std::uint32_t seed) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    // Each octave doubles the cell count, for example 6, 12, 24, 48. The count must stay whole and
    // be used both as the scale of u and as the period, or the octave would not close at the seam.
    const int p = period << o;
    sum += amp * latticeNoise(u * p, v * p, p, seed + o);
    norm += amp;
    amp *= 0.5;
  }
  // Dividing by the summed weights, 0.9375 for four octaves, brings the result back to [0, 1]. At
  // least one octave is needed, since zero would divide 0 by 0.
  return sum / norm;
}

struct SkyPixel {
  double lon, lat, u, v;  // longitude 0..2pi, latitude -pi/2..pi/2, texture coordinates
};

// Calls shade once per pixel and stores the colour it returns. The first row looks almost straight
// up and the last almost straight down.
template <typename Shade>
Image sky(int w, int h, Shade shade) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Samples at pixel centres, so u never reaches 1 and the first and last columns are
      // neighbours one pixel apart, not duplicates.
      const double u = (x + 0.5) / w, v = (y + 0.5) / h;
      img.set(x, y, shade(SkyPixel{u * 2 * kPi, (0.5 - v) * kPi, u, v}));
    }
  return img;
}

// Angle between the pixel's direction and a direction given by longitude and latitude.
double angleTo(const SkyPixel& p, double lon, double lat) {
  // The longitudes enter only through the cosine of their difference, so the angle is also right
  // across the seam.
  const double c =
      std::sin(p.lat) * std::sin(lat) + std::cos(p.lat) * std::cos(lat) * std::cos(p.lon - lon);
  // Rounding can push c slightly past 1, where acos would return NaN.
  return std::acos(std::clamp(c, -1.0, 1.0));
}

// Decides from a hash of the pixel's position whether it holds a star; alpha 0 means none, which
// callers test. The w and h must be the size of the sky being drawn, so that one hash belongs to
// one pixel.
Rgba starAt(const SkyPixel& p, int w, int h, double density, std::uint32_t seed) {
  const int x = static_cast<int>(p.u * w), y = static_cast<int>(p.v * h);
  const std::uint32_t r = hash3(x, y, 0, seed);
  // The low 16 bits act as the dice: a density of 0.004 sets the limit at 262 of 65535.
  if ((r & 0xFFFF) > density * 65535) return {0, 0, 0, 0};
  // Brightness runs from 150 to 254. About one star in five is warm; the others get full blue.
  const auto b = static_cast<std::uint8_t>(150 + (r >> 16) % 105);
  const bool warm = (r >> 24) % 5 == 0;
  return {b, static_cast<std::uint8_t>(warm ? b * 0.9 : b),
          static_cast<std::uint8_t>(warm ? b * 0.75 : 255), 255};
}

Image daySky() {
  const Rgba zenith{58, 132, 226}, horizon{196, 226, 255}, haze{214, 230, 240};
  return sky(1024, 512, [&](const SkyPixel& p) {
    const double e = p.lat / (kPi / 2);
    // An exponent below 1 makes the blue come in quickly above the horizon: at e = 0.1 the mix is
    // already 0.28. Below it, the haze is complete at e = -0.25.
    Rgba c = e >= 0 ? mix(horizon, zenith, std::pow(e, 0.55))
                    : mix(horizon, haze, std::min(1.0, -e * 4));
    if (e > 0.01 && e < 0.6) {
      // Zero at both limits of the cloud belt and 1 halfway, so the clouds thin out and don't end
      // at a hard line.
      const double band = std::sin((e - 0.01) / 0.59 * kPi);
      const double n = fbm(p.u, p.v * 2.0, 6, 4, 11);
      // Noise below 0.52 leaves open sky; in the middle of the belt 0.62 gives a half-covering
      // cloud.
      const double d = std::clamp((n - 0.52) * 5.0 * band, 0.0, 1.0);
      // The same noise sampled slightly lower in the picture. Where it is denser than at the pixel
      // itself, the cloud is shaded greyer.
      const double under = fbm(p.u, p.v * 2.0 + 0.04, 6, 4, 11);
      const Rgba cloud = mix(Rgba{255, 255, 255}, Rgba{200, 212, 232},
                             std::clamp((under - n) * 6 + 0.3, 0.0, 0.7));
      c = mix(c, cloud, d);
    }
    return c;
  });
}

Image moonSky() {
  const Rgba zenith{4, 5, 16}, horizon{22, 26, 54};
  // The renderer looks along +z at u = 0.5: the earth hangs up and to the right of a run's view.
  const double earthLon = 0.52 * 2 * kPi, earthLat = 0.24, earthR = 0.14;
  // Drawn back to front: gradient, galaxy, stars, earth. The earth comes last so that its disc
  // covers the stars behind it.
  return sky(1024, 512, [&](const SkyPixel& p) {
    const double e = p.lat / (kPi / 2);
    Rgba c = mix(horizon, zenith, std::pow(std::abs(e), 0.5));
    // A faint band of the galaxy winding round the sky.
    const double bandLat = 0.35 * std::sin(p.lon + 1.0);
    const double g = std::exp(-std::pow((p.lat - bandLat) / 0.18, 2)) * fbm(p.u, p.v, 8, 4, 21);
    c = mix(c, Rgba{90, 80, 140}, g * 0.55);
    // Stars are denser inside the band, as g raises the density from 0.004 towards 0.014.
    const Rgba s = starAt(p, 1024, 512, 0.004 + 0.01 * g, 22);
    if (s.a) c = mix(c, s, 0.9);
    // The earth: oceans, continents, clouds, lit from one side, with a thin blue glow.
    const double a = angleTo(p, earthLon, earthLat);
    if (a < earthR * 1.18) {
      const double t = a / earthR;
      if (t < 1) {
        // Offsets in earth radii, with ly pointing up. They are plain differences that don't wrap,
        // so the earth has to stay clear of the picture's left and right edges.
        const double lx = (p.lon - earthLon) / earthR, ly = (p.lat - earthLat) / earthR;
        const double land = fbm(lx * 0.35 + 0.5, ly * 0.35 + 0.5, 3, 4, 23);
        Rgba ground = land > 0.55 ? mix(Rgba{70, 150, 70}, Rgba{190, 170, 110}, (land - 0.55) * 4)
                                  : mix(Rgba{20, 70, 170}, Rgba{40, 110, 210}, land);
        const double cloud = fbm(lx * 0.5 + 0.2, ly * 0.5 + 0.7, 3, 4, 24);
        ground = mix(ground, Rgba{250, 250, 255}, std::clamp((cloud - 0.55) * 4, 0.0, 0.9));
        // The square root is the sphere's depth towards the viewer, so the shading looks round,
        // with the light from the upper left. The centre gets 0.89, and the floor of 0.08 keeps
        // the dark side from going black.
        const double light = std::clamp(
            0.35 + 0.9 * (lx * -0.6 + ly * 0.5 + std::sqrt(std::max(0.0, 1 - t * t)) * 0.6), 0.08,
            1.0);
        ground = {static_cast<std::uint8_t>(ground.r * light),
                  static_cast<std::uint8_t>(ground.g * light),
                  static_cast<std::uint8_t>(ground.b * light), 255};
        // The eighth power confines the blue to the rim: almost nothing at t = 0.5, 0.3 at t =
        // 0.9.
        c = mix(ground, Rgba{120, 180, 255}, std::pow(t, 8) * 0.7);
      } else {
        // The glow falls from 0.5 at the rim to 0 at 1.18 radii, the limit of the outer test.
        c = mix(c, Rgba{100, 160, 255}, (1.18 - t) / 0.18 * 0.5);
      }
    }
    return c;
  });
}

Image candySky() {
  const Rgba zenith{150, 110, 240}, mid{250, 140, 200}, horizon{255, 196, 170};
  return sky(1024, 512, [&](const SkyPixel& p) {
    const double e = p.lat / (kPi / 2);
    // Both upper gradients give mid at e = 0.4, so they join without a step.
    Rgba c = e >= 0 ? (e < 0.4 ? mix(horizon, mid, e / 0.4) : mix(mid, zenith, (e - 0.4) / 0.6))
                    : mix(horizon, Rgba{255, 200, 220}, std::min(1.0, -e * 3));
    if (e > -0.05 && e < 0.7) {
      const double n = fbm(p.u, p.v * 1.6, 5, 4, 31);
      // Peaks at e = 0.25 and reaches 0 at 0.7, so the clouds fade out at the upper limit.
      const double band = std::clamp(1 - std::abs(e - 0.25) / 0.45, 0.0, 1.0);
      const double d = std::clamp((n - 0.5) * 6 * band, 0.0, 1.0);
      const Rgba puff =
          mix(Rgba{255, 255, 255}, Rgba{255, 160, 210}, fbm(p.u, p.v * 1.6 + 0.05, 5, 3, 32));
      c = mix(c, puff, d);
    }
    // Used only as a yes or no; the star's own colour is replaced by white.
    const Rgba s = starAt(p, 1024, 512, e > 0.3 ? 0.002 : 0.0, 33);
    if (s.a) c = mix(c, Rgba{255, 255, 255}, 0.8);
    return c;
  });
}

Image nightSky() {
  // Bright enough for the game's ambient light, which follows the sky when the sun is off.
  const Rgba zenith{34, 42, 100}, horizon{120, 96, 168}, glow{255, 160, 90};
  // Up and to the left of a run's view (the renderer looks along +z at u = 0.5).
  const double moonLon = 0.41 * 2 * kPi, moonLat = 0.22, moonR = 0.06;
  Image img = sky(1024, 512, [&](const SkyPixel& p) {
    const double e = p.lat / (kPi / 2);
    Rgba c = e >= 0 ? mix(horizon, zenith, std::pow(e, 0.45))
                    : mix(horizon, Rgba{96, 80, 120}, std::min(1.0, -e * 3));
    if (e > -0.1 && e < 0.3) c = mix(c, glow, std::pow(1 - std::abs(e) / 0.3, 2) * 0.55);
    const Rgba s = starAt(p, 1024, 512, e > 0.15 ? 0.006 : 0.0, 41);
    // Stars fade in above the glow: half strength at e = 0.275, full at 0.4.
    if (s.a) c = mix(c, s, std::min(1.0, (e - 0.15) * 4));
    const double a = angleTo(p, moonLon, moonLat);
    if (a < moonR) {
      const double craters = fbm((p.lon - moonLon) / moonR * 0.4 + 0.5,
                                 (p.lat - moonLat) / moonR * 0.4 + 0.5, 3, 3, 42);
      c = mix(Rgba{250, 246, 220}, Rgba{200, 196, 180}, std::clamp((craters - 0.5) * 3, 0.0, 1.0));
    } else if (a < moonR * 2.5) {
      // The halo runs from the moon's edge, at 0.35, to nothing at 2.5 radii.
      c = mix(c, Rgba{200, 200, 230}, std::pow(1 - (a - moonR) / (moonR * 1.5), 2) * 0.35);
    }
    return c;
  });
  // A city skyline round the horizon, columns repeating with the picture's width.
  const int horizonY = 256;
  // No step in the loop header: the body moves x on by the building's width plus a gap of 0 to 2
  // pixels.
  for (int x = 0; x < 1024;) {
    const std::uint32_t r = hash3(x, 0, 0, 43);
    const int width = 10 + static_cast<int>(r % 22), height = 8 + static_cast<int>((r >> 8) % 38);
    const Rgba wall = mix(Rgba{16, 14, 30}, Rgba{34, 30, 52}, ((r >> 16) % 100) / 100.0);
    // The last building is cut off at the right edge so that no pixel outside the picture is set.
    for (int bx = x; bx < std::min(1024, x + width); ++bx)
      for (int y = horizonY - height; y < horizonY + 24; ++y) {
        // Windows sit in columns 2, 6, 10 and rows 2, 7, 12 of a building, counted from its top
        // left corner, and stop at the horizon.
        const bool window = (bx - x) % 4 == 2 && (y - (horizonY - height)) % 5 == 2 && y < horizonY;
        const bool lit = window && hash3(bx, y, 1, 44) % 3 == 0;
        img.set(bx, y, lit ? Rgba{255, 220, 130} : wall);
      }
    x += width + static_cast<int>((r >> 24) % 3);
  }
  return img;
}

// The layers must be drawn in this order: the dark shape reaches 10 pixels further down than the
// face and shows as the button's lower edge.
Image glossyButton(Rgba base, Rgba dark, Rgba light) {
  Image img(384, 128);
  img.roundRect(4, 10, 380, 124, 40, dark);                                  // the lower edge
  img.roundRect(4, 4, 380, 114, 40, base);                                   // the face
  img.roundRect(18, 12, 366, 58, 26, Rgba{light.r, light.g, light.b, 120});  // the gloss
  return img;
}

Image coinIcon(int n) {
  Image img(n, n);
  const double c = n / 2.0;
  img.disc(c, c + n * 0.03, n * 0.46, Rgba{170, 110, 10});
  img.disc(c, c, n * 0.46, Rgba{248, 188, 32});
  img.disc(c, c, n * 0.36, Rgba{230, 160, 24});
  // a star
  std::vector<std::pair<double, double>> star;
  // Ten corners alternate between the outer radius 0.29 and the inner 0.13. Starting at -pi/2
  // points the star up, because y grows downwards.
  for (int i = 0; i < 10; ++i) {
    const double a = -kPi / 2 + i * kPi / 5, r = (i % 2 ? 0.13 : 0.29) * n;
    star.push_back({c + r * std::cos(a), c + r * std::sin(a)});
  }
  img.polygon(star, Rgba{255, 236, 124});
  img.disc(c - n * 0.2, c - n * 0.22, n * 0.06, Rgba{255, 255, 255, 200});
  return img;
}

// A circular arrow: an arc from `from` to `to` radians with a head at `to`.
void arcArrow(Image& img, double cx, double cy, double r, double from, double to, double width,
              Rgba c) {
  const int steps = 48;
  for (int i = 0; i < steps; ++i) {
    const double a0 = from + (to - from) * i / steps, a1 = from + (to - from) * (i + 1) / steps;
    img.line(cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1),
             cy + r * std::sin(a1), width, c);
  }
  // With y growing downwards, increasing angles turn clockwise on screen; dir turns the head round
  // for decreasing ones.
  const double dir = to > from ? 1 : -1;
  const double hx = cx + r * std::cos(to), hy = cy + r * std::sin(to);
  const double tx = -std::sin(to) * dir, ty = std::cos(to) * dir;  // along the arc
  const double nx = std::cos(to), ny = std::sin(to);
  // The head reaches this far ahead of the arc's end and as far to either side: for a width of 14
  // it is 29.4 wide at its base.
  const double len = width * 1.05;
  img.polygon({{hx + tx * len, hy + ty * len},
               {hx + nx * len, hy + ny * len},
               {hx - nx * len, hy - ny * len}},
              c);
}

Image arrowIcon(bool clockwise) {
  Image img(128, 128);
  // The two arcs mirror each other left to right (each angle is pi minus the other's), and both
  // sweep 1.25 pi.
  const double from = clockwise ? kPi * 0.85 : kPi * 0.15, to = clockwise ? kPi * 2.1 : -kPi * 1.1;
  // The wider dark arrow goes first and 2 pixels lower, leaving an outline with a slight shadow
  // round the white one.
  arcArrow(img, 64, 66, 32, from, to, 24, Rgba{40, 40, 60});
  arcArrow(img, 64, 64, 32, from, to, 14, Rgba{255, 255, 255});
  return img;
}

Image retryIcon() {
  Image img(128, 128);
  arcArrow(img, 64, 66, 32, kPi * 1.7, kPi * 3.3, 24, Rgba{40, 40, 60});
  arcArrow(img, 64, 64, 32, kPi * 1.7, kPi * 3.3, 14, Rgba{255, 255, 255});
  return img;
}

Image logo(const Font& font) {
  Image img(1024, 280);
  const int size = 190;
  font.draw(img, "Velmora", size, 516, 214, Rgba{60, 30, 90, 160}, Rgba{60, 30, 90, 160},
            18);  // shadow
  // The letters get a layer of their own so that the gradient can find their pixels without
  // touching the shadow.
  Image face(1024, 280);
  font.draw(face, "Velmora", size, 512, 204, Rgba{255, 255, 255}, Rgba{74, 36, 110}, 14);
  // A warm gradient over the letters' face (keeps the outline as it is).
  for (int y = 0; y < 280; ++y)
    for (int x = 0; x < 1024; ++x) {
      Rgba p = face.at(x, y);
      if (!p.a) continue;
      // Picks the white face by its high red and green; the purple outline has neither and passes
      // through unchanged.
      if (p.r > 200 && p.g > 200)
        p = mix(Rgba{255, 236, 90, p.a}, Rgba{255, 132, 40, p.a}, (y - 70) / 140.0);
      img.blend(x, y, p);
    }
  // Two little voxel cubes as sparkles.
  for (const auto& [x, y, s] : {std::tuple{70.0, 60.0, 26.0}, std::tuple{960.0, 70.0, 20.0}}) {
    img.polygon({{x, y - s}, {x + s, y - s / 2}, {x, y}, {x - s, y - s / 2}}, Rgba{255, 240, 140});
    img.polygon({{x - s, y - s / 2}, {x, y}, {x, y + s}, {x - s, y + s / 2}}, Rgba{248, 188, 32});
    img.polygon({{x + s, y - s / 2}, {x, y}, {x, y + s}, {x + s, y + s / 2}}, Rgba{198, 134, 22});
  }
  return img;
}

Image tip(const Font& font) {
  Image img(512, 512);
  img.roundRect(8, 8, 504, 504, 48, Rgba{24, 26, 48, 210});
  img.roundRect(8, 8, 504, 504, 48, Rgba{255, 255, 255, 0});
  // 1: a finger pressing the screen.
  img.disc(128, 150, 62, Rgba{255, 255, 255, 40});
  img.disc(128, 150, 44, Rgba{255, 255, 255, 70});
  img.roundRect(104, 100, 152, 230, 24, Rgba{255, 208, 172});
  img.roundRect(112, 104, 144, 136, 12, Rgba{255, 236, 220});
  font.draw(img, "HOLD", 54, 128, 300, Rgba{255, 255, 255}, Rgba{20, 20, 40}, 4);
  // The power bar filling up.
  img.roundRect(52, 330, 204, 362, 16, Rgba{255, 255, 255, 60});
  img.roundRect(56, 334, 170, 358, 12, Rgba{255, 170, 40});
  // 2: the jump.
  for (int i = 0; i < 14; ++i) {
    // A parabola from (290, 300) to (470, 300) with its top at (380, 70), which is where the upper
    // cube is drawn.
    const double t = i / 13.0, x = 290 + 180 * t, y = 300 - 230 * 4 * t * (1 - t);
    img.disc(x, y, 5, Rgba{255, 255, 255, 150});
  }
  img.roundRect(270, 296, 312, 338, 8, Rgba{255, 222, 64});  // a little duck-yellow cube
  img.roundRect(308, 306, 322, 318, 3, Rgba{255, 152, 32});
  img.roundRect(359, 44, 401, 86, 8, Rgba{255, 222, 64});  // at the top of its jump
  img.roundRect(397, 54, 411, 66, 3, Rgba{255, 152, 32});
  font.draw(img, "RELEASE", 44, 372, 412, Rgba{255, 255, 255}, Rgba{20, 20, 40}, 4);
  font.draw(img, "to jump", 34, 372, 462, Rgba{255, 230, 150}, Rgba{20, 20, 40}, 3);
  return img;
}

Image pill(int w, int h, Rgba c) {
  Image img(w, h);
  img.roundRect(0, 0, w, h, h / 2.0, c);
  return img;
}

// A white disc with a soft edge: the rounded ends of the jump bar, tinted by the game.
Image disc(int n) {
  Image img(n, n);
  img.disc(n / 2.0, n / 2.0, n / 2.0 - 1, Rgba{255, 255, 255, 255});
  return img;
}

}  // namespace

// Loads the font once for the logo and the tip, the two pictures with text. The paths must stay
// unique, as add throws on a repeat, and a picture dropped from here turns stale in the asset
// folder.
void makePictures(Output& out, const std::string& fontFile) {
  const Font font(fontFile);
  const Image day = daySky(), moon = moonSky(), candy = candySky(), night = nightSky();
  out.add("Skybox/Sky5.png", day.png());
  out.add("Skybox/moon_sky.png", moon.png());
  out.add("Skybox/candy_sky.png", candy.png());
  out.add("Skybox/night_sky.png", night.png());

  out.add("Images/button_red.png",
          glossyButton({228, 60, 54}, {150, 30, 36}, {255, 190, 180}).png());
  out.add("Images/button5.png", glossyButton({52, 140, 232}, {24, 70, 150}, {190, 226, 255}).png());
  out.add("Images/logo.png", logo(font).png());
  out.add("Images/tip.png", tip(font).png());
  out.add("Images/coin.png", coinIcon(128).png());
  out.add("Images/retry.png", retryIcon().png());
  out.add("Images/rotate_left.png", arrowIcon(false).png());
  out.add("Images/rotate_right.png", arrowIcon(true).png());
  out.add("Images/bar.png", pill(256, 72, {255, 255, 255, 255}).png());
  out.add("Images/disc.png", disc(128).png());
}

}  // namespace velmora::tools
