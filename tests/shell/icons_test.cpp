// The packaging icons of the other desktops, made with the PNG icons: well formed, each
// image a PNG of the size its entry announces.

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace zarilon {
namespace {

const std::filesystem::path icons = std::filesystem::path(ZARILON_SOURCE_DIR) / "icons";

std::uint32_t le16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t le32(const std::string& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
std::uint32_t be32(const std::string& b, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(b[at + i]);
  return value;
}

// The width of the PNG at `at`, or 0 when no PNG starts there.
std::uint32_t png_width(const std::string& b, std::size_t at) {
  static const std::string signature = "\x89PNG\r\n\x1a\n";
  if (b.compare(at, signature.size(), signature) != 0) return 0;
  return be32(b, at + 16);
}

TEST(PackagingIcons, TheIconGroupHoldsTheSixSizesAsPngImages) {
  const std::string ico = test::read_text(icons / "icon.ico");
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(le16(ico, 2), 1u);
  ASSERT_EQ(le16(ico, 4), 6u);
  std::uint32_t expected[] = {16, 24, 32, 48, 64, 256};
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t entry = 6 + 16 * i;
    const std::uint32_t size = static_cast<unsigned char>(ico[entry]) == 0 ? 256 : static_cast<unsigned char>(ico[entry]);
    EXPECT_EQ(size, expected[i]);
    const std::uint32_t length = le32(ico, entry + 8), offset = le32(ico, entry + 12);
    ASSERT_LE(std::uint64_t{offset} + length, ico.size());
    EXPECT_EQ(png_width(ico, offset), expected[i]);
  }
}

TEST(PackagingIcons, TheIconFamilyIsWholeAndEachElementAPngOfItsSize) {
  const std::string icns = test::read_text(icons / "icon.icns");
  ASSERT_GE(icns.size(), 8u);
  EXPECT_EQ(icns.substr(0, 4), "icns");
  EXPECT_EQ(be32(icns, 4), icns.size());
  const std::pair<std::string, std::uint32_t> sizes[] = {{"icp4", 16}, {"icp5", 32}, {"icp6", 64}, {"ic07", 128},
                                                         {"ic08", 256}, {"ic09", 512}, {"ic11", 32}, {"ic12", 64},
                                                         {"ic13", 256}, {"ic14", 512}};
  std::size_t at = 8;
  for (const auto& [type, size] : sizes) {
    ASSERT_LE(at + 8, icns.size());
    EXPECT_EQ(icns.substr(at, 4), type);
    EXPECT_EQ(png_width(icns, at + 8), size) << type;
    at += be32(icns, at + 4);
  }
  EXPECT_EQ(at, icns.size());
}

}  // namespace
}  // namespace zarilon
