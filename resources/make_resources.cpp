// Draws the program's pictures and writes them beside this file:
//   background.jpg   130 x 129 blue texture, baseline JFIF (the window's tile)
//   icon.bmp         16 x 16, 256 colours (the window's icon)
//   led/<NAME>.bmp   the twelve 15 x 15, 16-colour LED glyphs
// Run it after changing a drawing (cmake --build build --target make_resources,
// then build/resources/make_resources resources) and commit what it wrote.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The low byte goes first whatever the host's byte order, as bitmap fields require: 0x0203 is
// stored as 03 02.
void Put16(Bytes& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}

// The check after the write catches a failed open too, because the stream is already in a failed
// state by then. Missing folders are not created.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

struct Rgb {
  std::uint8_t r, g, b;
};

// An uncompressed palette bitmap, bottom-up rows padded to four bytes.
// `pixels` holds palette indexes, top row first.
Bytes PaletteBitmap(int width, int height, int bitsPerPixel, const std::vector<Rgb>& palette,
                    const std::vector<std::uint8_t>& pixels) {
  // Rounds a row up to whole 32-bit words: 15 pixels at 4 bits are 60 bits, so 2 words or 8 bytes;
  // 16 pixels at 8 bits give 16 bytes.
  const int stride = ((width * bitsPerPixel + 31) / 32) * 4;
  const std::uint32_t paletteBytes = static_cast<std::uint32_t>(palette.size()) * 4;
  const std::uint32_t imageBytes = static_cast<std::uint32_t>(stride * height);
  // The pixels follow the 14-byte file header, the 40-byte info header and the palette. For an LED
  // that is 14 + 40 + 64 = 118, and with 120 bytes of rows the file is 238 bytes long.
  const std::uint32_t offset = 14 + 40 + paletteBytes;
  Bytes b;
  b.push_back('B');
  b.push_back('M');
  Put32(b, offset + imageBytes);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(width));
  // A positive height tells readers that the bottom row comes first, so it must agree with the
  // downward row loop below.
  Put32(b, static_cast<std::uint32_t>(height));
  Put16(b, 1);
  Put16(b, static_cast<unsigned>(bitsPerPixel));
  Put32(b, 0);  // BI_RGB
  Put32(b, imageBytes);
  Put32(b, 3780);  // 96 dpi
  Put32(b, 3780);
  Put32(b, static_cast<std::uint32_t>(palette.size()));
  Put32(b, 0);
  // Entries are stored blue, green, red and a zero byte, the reverse of the order in Rgb.
  for (Rgb c : palette) {
    b.push_back(c.b);
    b.push_back(c.g);
    b.push_back(c.r);
    b.push_back(0);
  }
  for (int y = height - 1; y >= 0; --y) {
    // Starts at zero over the full stride, which supplies the padding and lets the 4-bit case OR
    // its halves in.
    Bytes row(static_cast<std::size_t>(stride), 0);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t index = pixels[static_cast<std::size_t>(y * width + x)];
      if (bitsPerPixel == 4) {
        // Two pixels share a byte, the left one in the high half: indexes 9 and 3 give 0x93. An
        // index above 15 at an odd x would spill into its neighbour.
        row[static_cast<std::size_t>(x / 2)] |= static_cast<std::uint8_t>(x % 2 ? index : index << 4);
      } else {
        // Any depth other than 4 lands here with one byte a pixel, so 8 is the only other depth
        // that fits the stride.
        row[static_cast<std::size_t>(x)] = index;
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// --- The LED glyphs ---

// The standard 16-colour palette.
const std::vector<Rgb> kVga = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                               {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                               {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                               {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
// The values are indexes into kVga, so both lists must keep the same order: kRed is 9, and entry 9
// is {255, 0, 0}.
enum Vga : std::uint8_t {
  kBlack, kMaroon, kDarkGreen, kOlive, kNavy, kPurple, kTeal, kSilver,
  kGrey, kRed, kLime, kYellow, kBlue, kFuchsia, kAqua, kWhite
};
constexpr int kLed = 15;

// A round lamp with a grey bezel; lit: the bright colour with a dotted ring
// and a highlight; unlit: the dark shade.
std::vector<std::uint8_t> Lamp(std::uint8_t background, std::uint8_t face, bool lit, std::uint8_t ring) {
  std::vector<std::uint8_t> px(kLed * kLed, background);
  for (int y = 0; y < kLed; ++y) {
    for (int x = 0; x < kLed; ++x) {
      const double dx = x - 7, dy = y - 7, r = std::sqrt(dx * dx + dy * dy);
      std::uint8_t& p = px[static_cast<std::size_t>(y * kLed + x)];
      // Distances are from the centre pixel (7, 7). In the top row x = 8 is 7.07 away and drawn,
      // while x = 9 is 7.28 away and keeps the background.
      if (r > 7.2) continue;
      if (r > 5.6) {
        p = dx + dy < 0 ? kSilver : kGrey;  // light from the top left
      } else {
        p = face;
        // The parity test dots the ring: (7, 3) has an even sum and takes the ring colour, (8, 3)
        // an odd one and stays face. An unlit lamp ignores `ring`.
        if (lit && r > 3.6 && r <= 4.6 && (x + y) % 2 == 0) p = ring;
      }
    }
  }
  // Set after the loop, which would otherwise paint the face over the highlight.
  if (lit) {
    px[4 * kLed + 5] = kWhite;
    px[5 * kLed + 4] = kWhite;
    px[4 * kLed + 4] = kWhite;
  }
  return px;
}

// A light bulb: glass, a grey screw base, yellow rays when lit.
std::vector<std::uint8_t> Bulb(bool lit) {
  std::vector<std::uint8_t> px(kLed * kLed, kOlive);
  auto set = [&](int x, int y, std::uint8_t c) {
    if (x >= 0 && x < kLed && y >= 0 && y < kLed) px[static_cast<std::size_t>(y * kLed + x)] = c;
  };
  const std::uint8_t glass = lit ? kYellow : kWhite;
  for (int y = 3; y <= 9; ++y)
    for (int x = 4; x <= 10; ++x) {
      const double dx = x - 7, dy = y - 6;
      // The limit is a squared radius that trims the corners of the square: offset (3, 1) gives 10
      // and is glass, (3, 2) gives 13 and is not.
      if (dx * dx + dy * dy <= 11.5) set(x, y, glass);
    }
  for (int x = 6; x <= 8; ++x) set(x, 10, glass);
  for (int x = 6; x <= 8; ++x) {
    set(x, 11, kGrey);
    set(x, 12, kSilver);
    set(x, 13, kGrey);
  }
  if (lit) {
    set(6, 5, kWhite);  // filament glow
    set(7, 5, kWhite);
    const int rays[][2] = {{7, 0}, {7, 1}, {1, 6}, {2, 6}, {12, 6}, {13, 6}, {2, 1}, {3, 2},
                           {12, 1}, {11, 2}, {2, 11}, {3, 10}, {12, 11}, {11, 10}};
    for (const auto& r : rays) set(r[0], r[1], kYellow);
  } else {
    for (int y = 3; y <= 10; ++y)
      for (int x = 3; x <= 11; ++x) {
        // outline the unlit glass so it reads on light backgrounds
        const double dx = x - 7, dy = y - 6, d = dx * dx + dy * dy;
        // The band begins where the glass ends, so the outline never covers it, and the limit on y
        // keeps it off the neck in row 10.
        if (d > 11.5 && d <= 16.5 && y <= 9) set(x, y, kSilver);
      }
  }
  return px;
}

// The led folder must already exist under `dir`. Five lamps in two states and the bulb in two make
// the twelve files.
void WriteLeds(const std::string& dir) {
  struct Kind {
    const char* name;
    std::uint8_t background, bright, dark;
  };
  // The unlit yellow lamp has an olive face, which would merge with the olive background the other
  // lamps use, so this one stands on purple.
  const Kind kinds[] = {{"RED", kOlive, kRed, kMaroon},
                        {"GREEN", kOlive, kLime, kDarkGreen},
                        {"BLUE", kOlive, kBlue, kNavy},
                        {"YELLOW", kPurple, kYellow, kOlive},
                        {"PURPLE", kOlive, kFuchsia, kPurple}};
  for (const Kind& k : kinds) {
    WriteFile(dir + "/led/LED" + k.name + "ON.bmp",
              PaletteBitmap(kLed, kLed, 4, kVga, Lamp(k.background, k.bright, true, kWhite)));
    WriteFile(dir + "/led/LED" + k.name + "OFF.bmp",
              PaletteBitmap(kLed, kLed, 4, kVga, Lamp(k.background, k.dark, false, k.dark)));
  }
  WriteFile(dir + "/led/LEDBULBON.bmp", PaletteBitmap(kLed, kLed, 4, kVga, Bulb(true)));
  WriteFile(dir + "/led/LEDBULBOFF.bmp", PaletteBitmap(kLed, kLed, 4, kVga, Bulb(false)));
}

// --- The icon: a nine-pin connector on a blue ground ---

void WriteIcon(const std::string& dir) {
  // All 256 entries are written though the drawing uses only 1 to 4, so the pixels start at 54 +
  // 1024 = 1078.
  std::vector<Rgb> palette(256, Rgb{0, 0, 0});
  palette[1] = {24, 64, 160};    // ground
  palette[2] = {200, 200, 208};  // shell
  palette[3] = {40, 40, 48};     // pins
  palette[4] = {96, 144, 224};   // ground highlight
  std::vector<std::uint8_t> px(16 * 16, 1);
  for (int x = 0; x < 16; ++x) px[static_cast<std::size_t>(x)] = 4;
  for (int y = 5; y <= 10; ++y)
    for (int x = 2; x <= 13; ++x) {
      // Integer division narrows the shell every two rows: x runs from 2 to 13 in rows 5 and 6, 3
      // to 12 in rows 7 and 8, and 4 to 11 in rows 9 and 10.
      const int inset = (y - 5) / 2;  // the trapezoid of the shell
      if (x >= 2 + inset && x <= 13 - inset) px[static_cast<std::size_t>(y * 16 + x)] = 2;
    }
  for (int x = 4; x <= 11; x += 2) px[static_cast<std::size_t>(6 * 16 + x)] = 3;
  for (int x = 5; x <= 10; x += 2) px[static_cast<std::size_t>(8 * 16 + x)] = 3;
  WriteFile(dir + "/icon.bmp", PaletteBitmap(16, 16, 8, palette, px));
}

// --- The background tile ---

double Hash(int x, int y) {
  // Unsigned arithmetic wraps on overflow, so the same coordinates give the same value on every
  // run and the tile is reproducible.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // Keeps 16 bits, so the result lies between 0 and 1, both included.
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// Value noise that wraps at the tile's size, so the tiles join without seams.
double Noise(double x, double y, int cell, int w, int h) {
  // Whole cells are counted, then stretched to fill the tile: a cell of 26 gives 5 across 130
  // pixels and 4 down 129, each 32.25 high. A cell larger than the tile would give zero and a
  // division by zero in the wrap.
  const int cw = w / cell, ch = h / cell;
  const double fx = x / w * cw, fy = y / h * ch;
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const double tx = fx - x0, ty = fy - y0;
  // The lattice point past the last cell maps back to the first, 5 to 0 when there are 5 cells,
  // which joins opposite edges.
  auto v = [&](int i, int j) { return Hash(((i % cw) + cw) % cw, ((j % ch) + ch) % ch); };
  // Eases the blend so its slope is zero at lattice points and cell borders do not show: 0.25
  // becomes 0.15625.
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double a = v(x0, y0) + (v(x0 + 1, y0) - v(x0, y0)) * sx;
  const double b = v(x0, y0 + 1) + (v(x0 + 1, y0 + 1) - v(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

void WriteTile(const std::string& dir) {
  const int w = 130, h = 129;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h * 3));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The weights add up to 1, so n stays within 0 and 1 and no channel overflows a byte: red
      // reaches 70, green 130, blue 240 at most.
      const double n = 0.5 * Noise(x, y, 26, w, h) + 0.3 * Noise(x, y, 13, w, h) + 0.2 * Hash(x, y);
      std::uint8_t* p = &rgb[static_cast<std::size_t>((y * w + x) * 3)];
      p[0] = static_cast<std::uint8_t>(20 + 50 * n);
      p[1] = static_cast<std::uint8_t>(50 + 80 * n);
      p[2] = static_cast<std::uint8_t>(120 + 120 * n);
    }
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  // The error handler must be in place before the compressor is created. The library's default one
  // exits the process on a fatal error, so such a failure does not reach the catch in main.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 the library allocates and grows the buffer itself, and the
  // caller must free it.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs the input colour space set above, and must precede the quality call, since it resets the
  // quality.
  jpeg_set_defaults(&info);  // baseline, with a JFIF header
  jpeg_set_quality(&info, 88, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = &rgb[static_cast<std::size_t>(info.next_scanline) * w * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Flushes the last data and stores the final `out` and `size`, so neither may be read earlier.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  WriteFile(dir + "/background.jpg", Bytes(out, out + size));
  std::free(out);
}

}  // namespace

// Exits with 2 for wrong usage and 1 for a failed write; files written before the failure stay.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  try {
    WriteTile(dir);
    WriteIcon(dir);
    WriteLeds(dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
