/*
 * Feeds the .vox reader and writer with bytes assembled in memory, so no fixture file is read. The
 * small builders nest: integers fill chunk contents, chunks are joined, and the result is wrapped
 * in a header and MAIN before readVox gets it. The builders compute sizes from the real contents,
 * so a malformed file is made by patching a finished chunk or by writing a false value by hand.
 * The round-trip, writer and truncation tests start from one shared set of models, built afresh on
 * each call.
 */
#include "engine/assets/vox.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/errors.hpp"

namespace velmora::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends v least significant byte first, so 200 becomes c8 00 00 00. The unsigned copy gives
// negative values their two's complement bytes: -1 becomes four ff bytes.
void putI32(Bytes& b, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// A chunk with the given content and children.
Bytes chunk(const char* id, const Bytes& content, const Bytes& children = {}) {
  // The content size sits at offset 4 and the children size at offset 8, both before any payload.
  // MalformedFilesNameTheirFault patches these offsets by number, so a change of layout here
  // changes what it corrupts. The id must have at least four characters.
  Bytes b(id, id + 4);
  putI32(b, static_cast<std::int32_t>(content.size()));
  putI32(b, static_cast<std::int32_t>(children.size()));
  b.insert(b.end(), content.begin(), content.end());
  b.insert(b.end(), children.begin(), children.end());
  return b;
}

Bytes ints(std::initializer_list<std::int32_t> values) {
  Bytes b;
  for (auto v : values) putI32(b, v);
  return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// A whole file: header and MAIN around the given children.
Bytes voxFile(const Bytes& children, std::int32_t version = 200) {
  Bytes b{'V', 'O', 'X', ' '};
  putI32(b, version);
  // MAIN has no content of its own; the given chunks all count towards its children size.
  auto main = chunk("MAIN", {}, children);
  b.insert(b.end(), main.begin(), main.end());
  return b;
}

// Each voxel is x, y, z and colour index, one byte apiece. The leading count comes from the list
// and so is true; a false count has to be built from chunk and ints.
Bytes xyzi(std::initializer_list<std::array<std::uint8_t, 4>> voxels) {
  Bytes b = ints({static_cast<std::int32_t>(voxels.size())});
  for (const auto& v : voxels) b.insert(b.end(), v.begin(), v.end());
  return chunk("XYZI", b);
}

// Returns the reason of the load error, or a marker text that matches no expected reason when
// reading succeeds. An exception of another type is not caught here and fails the calling test.
std::string loadError(const Bytes& bytes) {
  try {
    readVox(bytes, "Models/test.vox");
  } catch (const platform::LoadError& e) {
    EXPECT_EQ(e.file(), "Models/test.vox");
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    return e.reason();
  }
  return "(no error)";
}

VoxelFile twoPartFile() {
  VoxelFile f;
  f.palette = defaultVoxPalette();
  // Two entries differ from the default palette, one of them the last, so a writer that dropped
  // the palette would be noticed in the round trip.
  f.palette[7] = {1, 2, 3, 4};
  f.palette[255] = {9, 8, 7, 6};
  VoxelModel body;
  body.sizeX = 3;
  body.sizeY = 2;
  body.sizeZ = 256;
  // The second voxel lies on the upper bound of each axis: z 255 is the last position in a size of
  // 256, and 255 is also the highest colour index.
  body.voxels = {{0, 0, 0, 7}, {2, 1, 255, 255}, {1, 0, 9, 1}};
  body.name = "body";
  VoxelModel wing;
  wing.sizeX = wing.sizeY = wing.sizeZ = 1;
  wing.voxels = {{0, 0, 0, 3}};
  wing.name = "wing";
  VoxelModel unnamed;
  unnamed.sizeX = 4;
  unnamed.sizeY = unnamed.sizeZ = 1;
  // The last model has neither voxels nor a name, so the round trip also covers an empty model.
  // The writer test relies on this order, changing models 1 and 2 by index.
  f.models = {body, wing, unnamed};
  return f;
}

TEST(VoxTest, WriteThenReadKeepsModelsNamesAndPalette) {
  VoxelFile in = twoPartFile();
  VoxelFile out = readVox(writeVox(in), "round.vox");
  ASSERT_EQ(out.models.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& a = in.models[i];
    const auto& b = out.models[i];
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(std::tie(b.sizeX, b.sizeY, b.sizeZ), std::tie(a.sizeX, a.sizeY, a.sizeZ));
    ASSERT_EQ(b.voxels.size(), a.voxels.size());
    for (std::size_t v = 0; v < a.voxels.size(); ++v) {
      // Comparing the raw bytes of each pair covers position and colour at once, and requires the
      // voxel order to be kept.
      EXPECT_EQ(std::memcmp(&a.voxels[v], &b.voxels[v], sizeof a.voxels[v]), 0) << i << "/" << v;
    }
  }
  // Index 0 is left out because it means empty space and has no entry in the file's palette, which
  // starts at colour index 1.
  for (int k = 1; k < 256; ++k) EXPECT_EQ(out.palette[k], in.palette[k]) << k;
}

TEST(VoxTest, WriterRefusesModelsNoReaderAccepts) {
  VoxelFile f = twoPartFile();
  f.models[1].voxels[0].x = 1;  // outside a 1x1x1 model
  EXPECT_THROW(writeVox(f), std::invalid_argument);
  // Starting again from a fresh copy removes the first fault, so the second throw can come only
  // from the size. Model 2 has no voxels, so the size must be checked even for an empty model.
  f = twoPartFile();
  f.models[2].sizeX = 257;
  EXPECT_THROW(writeVox(f), std::invalid_argument);
}

TEST(VoxTest, DefaultPaletteIsMagicaVoxels) {
  const auto& p = defaultVoxPalette();
  struct Case {
    int index;
    platform::Color32 color;
  };
  // The samples sit where the pattern changes. Up to 215 the channels fall in steps of 51, blue
  // fastest, then green every 6 entries and red every 36: index 37 is 36 steps in, so red is 204
  // and the others are back at 255. Indices 216, 226, 236 and 246 start the red, green, blue and
  // grey ramps.
  for (auto [index, color] :
       {Case{0, {0, 0, 0, 0}}, Case{1, {255, 255, 255, 255}}, Case{2, {255, 255, 204, 255}},
        Case{7, {255, 204, 255, 255}}, Case{37, {204, 255, 255, 255}}, Case{215, {0, 0, 51, 255}},
        Case{216, {238, 0, 0, 255}}, Case{226, {0, 238, 0, 255}}, Case{236, {0, 0, 238, 255}},
        Case{246, {238, 238, 238, 255}}, Case{255, {17, 17, 17, 255}}}) {
    EXPECT_EQ(p[index], color) << index;
  }
}

TEST(VoxTest, WithoutRgbaTheDefaultPaletteAppliesAndOtherChunksAreSkipped) {
  // MATL stands between SIZE and XYZI on purpose: a skipped chunk must not break the pairing of a
  // size with the voxels that follow it.
  Bytes children = concat({chunk("SIZE", ints({2, 2, 2})), chunk("MATL", ints({1, 0})),
                           xyzi({{1, 1, 1, 42}, {0, 0, 0, 0}}), chunk("NOTE", ints({0})),
                           chunk("LAYR", ints({0, 0, -1}))});
  for (std::int32_t version : {150, 200}) {
    VoxelFile f = readVox(voxFile(children, version), "old.vox");
    ASSERT_EQ(f.models.size(), 1u);
    ASSERT_EQ(f.models[0].voxels.size(), 1u);  // colour index 0 is empty space
    EXPECT_EQ(f.models[0].voxels[0].colorIndex, 42);
    EXPECT_EQ(f.palette[42], defaultVoxPalette()[42]);
    EXPECT_EQ(f.models[0].name, "");
  }
}

TEST(VoxTest, RgbaEntryKHoldsColourIndexKPlusOne) {
  // 256 entries of four bytes. Offset 4 * 254 + 2 is 1018, the blue byte of entry 254.
  Bytes rgba(1024, 0);
  rgba[0] = 10;            // file entry 0 -> colour index 1
  rgba[4 * 254 + 2] = 77;  // file entry 254 -> colour index 255
  VoxelFile f = readVox(
      voxFile(concat({chunk("SIZE", ints({1, 1, 1})), xyzi({{0, 0, 0, 1}}), chunk("RGBA", rgba)})),
      "p.vox");
  EXPECT_EQ(f.palette[1].r, 10);
  EXPECT_EQ(f.palette[255].b, 77);
}

TEST(VoxTest, EveryTruncationOfAValidFileIsALoadError) {
  Bytes good = writeVox(twoPartFile());
  // n stops one short of the full length, so each strict prefix is tried, from the empty file to
  // one missing its last byte.
  for (std::size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_THROW(readVox(cut, "cut.vox"), platform::LoadError) << "length " << n;
  }
}

TEST(VoxTest, MalformedFilesNameTheirFault) {
  Bytes size1 = chunk("SIZE", ints({1, 1, 1}));
  Bytes voxel = xyzi({{0, 0, 0, 1}});
  Bytes lyingMain{'V', 'O', 'X', ' '};
  putI32(lyingMain, 200);
  Bytes mainChunk = chunk("MAIN", {}, concat({size1, voxel}));
  mainChunk[8] += 1;  // children size one byte more than the file holds
  lyingMain.insert(lyingMain.end(), mainChunk.begin(), mainChunk.end());
  Bytes overrun = concat({size1, voxel});
  overrun[4] = 200;  // SIZE content claims 200 bytes inside a short MAIN
  // The count says 5 but four bytes follow, room for one voxel. The chunk's own size is true, so
  // the fault shows only when the two are compared.
  Bytes xyziLie = concat({size1, chunk("XYZI", concat({ints({5}), Bytes{0, 0, 0, 1}}))});
  // Node 3 has an empty dictionary and one model reference, to model 4, while the file holds just
  // model 0.
  Bytes shapeBadModel = concat({size1, voxel, chunk("nSHP", ints({3, 0, 1, 4, 0}))});
  Bytes transformCut =
      concat({size1, voxel, chunk("nTRN", ints({2, 1, 9}))});  // dict count 1, no key

  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  };
  // Each reason is a fragment of the expected message, so offsets and surrounding words may change
  // without breaking a case.
  std::vector<Case> cases = {
      {"empty", {}, "truncated header"},
      {"not vox", {'P', 'K', 3, 4, 0, 0, 0, 0}, "not a .vox file"},
      {"bad version", voxFile(concat({size1, voxel}), 151), "unsupported .vox version 151"},
      {"no MAIN", concat({Bytes{'V', 'O', 'X', ' '}, ints({200}), chunk("PACK", ints({1}))}),
       "not MAIN"},
      {"MAIN past the file end", lyingMain, "runs past its parent file"},
      {"chunk past its parent", voxFile(overrun), "runs past its parent MAIN"},
      {"size over 256", voxFile(concat({chunk("SIZE", ints({257, 1, 1})), voxel})),
       "model size 257 outside 1..256"},
      {"size zero", voxFile(concat({chunk("SIZE", ints({4, 0, 1})), voxel})),
       "model size 0 outside 1..256"},
      {"voxel outside size",
       voxFile(concat({chunk("SIZE", ints({2, 3, 4})), xyzi({{1, 3, 0, 5}})})),
       "voxel (1, 3, 0) outside its size 2x3x4"},
      {"voxel count lies", voxFile(xyziLie), "declares 5 voxels but holds room for 1"},
      {"XYZI without SIZE", voxFile(voxel), "has no SIZE chunk before it"},
      {"SIZE without XYZI", voxFile(size1), "has no XYZI chunk after it"},
      {"short palette", voxFile(concat({size1, voxel, chunk("RGBA", Bytes(1000, 0))})),
       "truncated palette (1000 of 1024 bytes)"},
      {"shape names a missing model", voxFile(shapeBadModel), "names model 4 of 1"},
      {"transform cut short", voxFile(transformCut), "chunk nTRN at offset"},
      {"negative count", voxFile(concat({size1, voxel, chunk("nGRP", ints({1, 0, -3}))})),
       "child count is negative (-3)"},
  };
  for (const auto& c : cases) {
    std::string reason = loadError(c.bytes);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": got \"" << reason << "\"";
  }
}

TEST(VoxTest, ShapesTakeTheNameOfTheTransformAboveThem) {
  // Encodes a dictionary as an entry count, then each key and value as a length and its
  // characters, with no terminator or padding.
  auto dict = [](std::initializer_list<std::pair<std::string, std::string>> entries) {
    Bytes b = ints({static_cast<std::int32_t>(entries.size())});
    for (const auto& [k, v] : entries) {
      putI32(b, static_cast<std::int32_t>(k.size()));
      b.insert(b.end(), k.begin(), k.end());
      putI32(b, static_cast<std::int32_t>(v.size()));
      b.insert(b.end(), v.begin(), v.end());
    }
    return b;
  };
  Bytes model = concat({chunk("SIZE", ints({1, 1, 1})), xyzi({{0, 0, 0, 1}})});
  // Transform 5 ("head", hidden flag too) -> shape 6 -> model 1; transform 7 (unnamed) -> shape 8
  // -> model 0; frames carry a translation.
  Bytes trnHead = concat({ints({5}), dict({{"_hidden", "0"}, {"_name", "head"}}),
                          ints({6, -1, 0, 1}), dict({{"_t", "1 2 3"}})});
  Bytes trnPlain = concat({ints({7}), dict({}), ints({8, -1, 0, 1}), dict({})});
  Bytes shp6 = concat({ints({6}), dict({}), ints({1, 1}), dict({})});
  Bytes shp8 = concat({ints({8}), dict({}), ints({1, 0}), dict({})});
  // The named transform comes first but leads to the second model. A reader that handed out names
  // in file order would put "head" on model 0 and fail below.
  VoxelFile f = readVox(voxFile(concat({model, model, chunk("nTRN", trnHead), chunk("nSHP", shp6),
                                        chunk("nTRN", trnPlain), chunk("nSHP", shp8)})),
                        "named.vox");
  ASSERT_EQ(f.models.size(), 2u);
  EXPECT_EQ(f.models[0].name, "");
  EXPECT_EQ(f.models[1].name, "head");
}

}  // namespace
}  // namespace velmora::engine
