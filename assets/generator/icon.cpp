// The program icon: an open eye on a rose-coloured disc, the portrait's
// colours, in 16 colours at 16, 32 and 48 pixels.
#include <algorithm>
#include <array>
#include <utility>

#include "assets/generator/artwork.h"

namespace corvelin::assetgen {

namespace {

// Each entry is 0xRRGGBB; RenderIcon splits it into bytes, and DrawEyeBadge picks entries by
// index, so reordering the table changes which parts get which colour.
constexpr std::array<unsigned, 16> kPalette{
    0x000000, 0x2a1a24, 0xc23b5e, 0x7e2040, 0xe27a95, 0xf6f2ee, 0xc9bcc4, 0x3f7896,
    0x1f4258, 0x15100e, 0xfefefe, 0x4a2c22, 0xe2b64a, 0xa04a68, 0xe8b8c4, 0x8ab4cc};

void DrawEyeBadge(Canvas& c, double size) {
  // Shapes are laid out on a 48-unit grid scaled by k: at 16 px k is 1/3, so the centre at(24, 24)
  // lands on (8, 8).
  const double k = size / 48.0;
  const auto at = [k](double x, double y) { return Vec{x * k, y * k}; };
  // Scaling would give 1.5 at 48 px, 1.0 at 32 px and 0.5 at 16 px; the 16 px case is held at 0.6
  // instead.
  const double line = size >= 32 ? 1.5 * k : 0.6;  // lines stay fine at 16 px
  const Rgb ink = Hex(kPalette[1]);
  const Paint rose = Radial(at(18, 16), 30 * k, Hex(kPalette[4]), Hex(kPalette[3]));
  if (size >= 32) {
    c.Outlined(Circle(at(24, 24), 22.5 * k - line), rose, ink, line);
  } else {
    c.Fill(Circle(at(24, 24), 23.5 * k), rose);
  }
  const double iris = size >= 32 ? 9 : 7;
  // The almond is the upper curve through (24, 7) followed by the lower one back through (24, 41),
  // joined into one polygon.
  std::vector<Vec> almond = Quad(at(5, 25), at(24, 7), at(43, 25));
  for (const Vec& p : Quad(at(43, 25), at(24, 41), at(5, 25))) almond.push_back(p);
  const Shape eye = Polygon(almond);
  const Paint white = Linear(at(24, 14), Hex(kPalette[6]), at(24, 22), Hex(kPalette[5]));
  if (size >= 32) {
    c.Outlined(eye, white, ink, line);
  } else {
    c.Fill(eye, white);  // at 16 px an outline would swallow the eye
  }
  // Iris and pupil are intersected with the eye so they stay inside the lids; the pupil is 0.45 of
  // the iris radius.
  c.Fill(Intersect(eye, Circle(at(24, 25), iris)),
         size >= 32 ? Radial(at(22, 22), 10 * k, Hex(kPalette[15]), Hex(kPalette[8]))
                    : Flat(Hex(kPalette[7])));
  c.Fill(Intersect(eye, Circle(at(24, 25), iris * 0.45)), Hex(kPalette[9]));
  // The floor of 0.8 keeps the highlight visible at 16 px, where 1.8 * k is only 0.6.
  c.Fill(Circle(at(21, 22), std::max(1.8 * k, 0.8)), Hex(kPalette[10]));
  // A heavier upper lid with three lashes.
  c.Fill(Stroke(Quad(at(5, 25), at(24, 7), at(43, 25)), line * 0.7, line * 1.1), Hex(kPalette[11]));
  if (size >= 32) {
    for (const auto& [from, to] :
         {std::pair{at(13, 16), at(10, 11)}, std::pair{at(24, 13), at(24, 7)},
          std::pair{at(35, 16), at(38, 11)}}) {
      c.Fill(Capsule(from, to, line * 0.8, line * 0.5), Hex(kPalette[11]));
    }
  }
}

IconImage RenderIcon(int size) {
  Canvas c(size, size, 8);
  DrawEyeBadge(c, size);
  IconImage image;
  image.size = size;
  std::vector<Colour8> palette;
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    const unsigned v = kPalette[i];
    image.palette[i] = {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                        static_cast<std::uint8_t>(v)};
    palette.push_back(image.palette[i]);
  }
  const PaletteMapper mapper(palette);
  for (const Pixel& p : c.Resolve()) {
    // Pixels under half coverage are hidden by the mask and take index 0.
    const bool clear = p.coverage < 0.5;
    image.transparent.push_back(clear ? 1 : 0);
    // Edge pixels keep the painted colour alone, without the white behind it.
    const double w = 255 * (1 - p.coverage);
    // This undoes blending over white: coverage 0.5 with red 200 gives w = 127.5 and (200 - 127.5)
    // / 0.5 = 145.
    const Pixel solid{{(p.colour.r - w) / p.coverage, (p.colour.g - w) / p.coverage,
                       (p.colour.b - w) / p.coverage},
                      1.0};
    image.indices.push_back(clear ? 0 : mapper.Nearest(FigureColour(solid)));
  }
  return image;
}

}  // namespace

Bytes MakeIcon() {
  // The images are passed to EncodeIco in this order: 16, 32, then 48 px.
  return EncodeIco({RenderIcon(16), RenderIcon(32), RenderIcon(48)});
}

Bytes MakeIconPng(int size) {
  return EncodeIconPng(RenderIcon(size));
}

}  // namespace corvelin::assetgen
