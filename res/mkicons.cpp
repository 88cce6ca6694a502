// mkicons: turns the text pixel grids in res/icons into .ico and .cur files.
//
//   mkicons ico OUT.ico BPP:GRID.txt [BPP:GRID.txt ...]   BPP is 4 or 8
//   mkicons cur OUT.cur HOTX HOTY GRID.txt                 1 bpp, 32x32
//
// Grid file:
//   # comment
//   size 32              16 or 32, the image is square
//   color . none         transparent (AND bit 1, XOR black)
//   color ~ invert       inverts the screen (AND bit 1, XOR white)
//   color k 000000       any other character maps to RRGGBB
//   pixels
//   ................     then exactly `size` rows of `size` characters
//
// Plain standard C++ so the same file builds with the host compiler during a
// cross build and with MinGW on Windows. The output depends only on the
// input, so rebuilt resources stay byte-identical.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Kind { Opaque, None, Invert };

struct Colour {
    Kind kind = Kind::Opaque;
    uint32_t rgb = 0;  // 0xRRGGBB, only for Opaque
};

struct Grid {
    std::string path;
    int size = 0;
    std::map<char, Colour> colours;
    std::vector<std::string> rows;   // size rows of size chars
};

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Header lines may carry a trailing "# ..." comment; pixel rows may not,
// because '#' is a usable pixel character there.
std::string stripComment(const std::string& s) {
    size_t h = s.find('#');
    return trim(h == std::string::npos ? s : s.substr(0, h));
}

[[noreturn]] void fail(const std::string& path, int line, const std::string& msg) {
    std::ostringstream os;
    os << path;
    if (line > 0) os << ":" << line;
    os << ": " << msg;
    throw Error(os.str());
}

bool parseHex(const std::string& s, uint32_t& out) {
    if (s.size() != 6) return false;
    uint32_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * 16 + uint32_t(d);
    }
    out = v;
    return true;
}

Grid readGrid(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path, 0, "cannot open");
    Grid g;
    g.path = path;
    std::string raw;
    int lineNo = 0;
    bool inPixels = false;
    while (std::getline(in, raw)) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (inPixels) {
            if (int(g.rows.size()) == g.size) {
                if (!trim(raw).empty())
                    fail(path, lineNo, "more than " + std::to_string(g.size) + " pixel rows");
                continue;
            }
            if (int(raw.size()) != g.size)
                fail(path, lineNo, "pixel row has " + std::to_string(raw.size()) +
                                       " characters, expected " + std::to_string(g.size));
            for (size_t x = 0; x < raw.size(); ++x) {
                if (!g.colours.count(raw[x]))
                    fail(path, lineNo, std::string("unknown pixel character '") + raw[x] +
                                           "' in column " + std::to_string(x));
            }
            g.rows.push_back(raw);
            continue;
        }
        std::string line = stripComment(raw);
        if (line.empty()) continue;
        std::istringstream ls(line);
        std::string word;
        ls >> word;
        if (word == "size") {
            if (g.size) fail(path, lineNo, "size given twice");
            std::string v, extra;
            ls >> v >> extra;
            if (v == "16") g.size = 16;
            else if (v == "32") g.size = 32;
            else fail(path, lineNo, "size must be 16 or 32");
            if (!extra.empty()) fail(path, lineNo, "unexpected text after size");
        } else if (word == "color") {
            // The key is the single character after "color " so that any
            // printable character can be used, as long as it is not blank.
            size_t p = raw.find("color");
            std::string rest = raw.substr(p + 5);
            if (rest.size() < 3 || (rest[0] != ' ' && rest[0] != '\t') || rest[1] == ' ' ||
                rest[1] == '\t' || (rest[2] != ' ' && rest[2] != '\t'))
                fail(path, lineNo, "expected: color CHAR VALUE");
            char key = rest[1];
            std::string value = trim(rest.substr(2));
            // A trailing comment may follow the value; the key is already taken,
            // so '#' still works as a pixel character.
            size_t h = value.find('#');
            if (h != std::string::npos) value = trim(value.substr(0, h));
            if (g.colours.count(key))
                fail(path, lineNo, std::string("colour '") + key + "' defined twice");
            Colour c;
            if (value == "none") c.kind = Kind::None;
            else if (value == "invert") c.kind = Kind::Invert;
            else if (!parseHex(value, c.rgb))
                fail(path, lineNo, "colour value must be none, invert or RRGGBB, got '" + value + "'");
            g.colours[key] = c;
        } else if (word == "pixels") {
            std::string extra;
            ls >> extra;
            if (!extra.empty()) fail(path, lineNo, "unexpected text after pixels");
            if (!g.size) fail(path, lineNo, "size must come before pixels");
            if (g.colours.empty()) fail(path, lineNo, "no colours defined before pixels");
            inPixels = true;
        } else {
            fail(path, lineNo, "unknown keyword '" + word + "'");
        }
    }
    if (!inPixels) fail(path, 0, "no pixels section");
    if (int(g.rows.size()) != g.size)
        fail(path, 0, "has " + std::to_string(g.rows.size()) + " pixel rows, expected " +
                          std::to_string(g.size));
    return g;
}

class Bytes {
public:
    void u8(unsigned v) { b_.push_back(uint8_t(v)); }
    void u16(unsigned v) { u8(v & 0xff); u8((v >> 8) & 0xff); }
    void u32(uint32_t v) { u16(v & 0xffff); u16(v >> 16); }
    void append(const std::vector<uint8_t>& v) { b_.insert(b_.end(), v.begin(), v.end()); }
    size_t size() const { return b_.size(); }
    const std::vector<uint8_t>& data() const { return b_; }
private:
    std::vector<uint8_t> b_;
};

const uint32_t kBlack = 0x000000;
const uint32_t kWhite = 0xffffff;

struct Image {
    int size = 0;
    int bpp = 0;
    int paletteSize = 0;
    std::vector<uint8_t> dib;  // BITMAPINFOHEADER, palette, XOR rows, AND rows
};

// Only colours the drawing uses take a slot. Black comes first because
// transparent pixels need a black XOR value, white last; the others follow
// in order of first appearance, so the table depends on the drawing alone.
std::vector<uint32_t> buildPalette(const Grid& g, int maxColours, bool mono) {
    bool needBlack = false, needWhite = false, drawsBlack = false;
    std::vector<uint32_t> extra;
    std::map<uint32_t, bool> seen;
    for (const auto& r : g.rows) {
        for (char ch : r) {
            const Colour& c = g.colours.at(ch);
            if (c.kind == Kind::None) { needBlack = true; continue; }
            if (c.kind == Kind::Invert) { needBlack = true; needWhite = true; continue; }
            if (mono && c.rgb != kBlack && c.rgb != kWhite) {
                std::ostringstream os;
                os << "cursor colour '" << ch << "' must be 000000, ffffff, none or invert";
                fail(g.path, 0, os.str());
            }
            if (c.rgb == kBlack) { needBlack = drawsBlack = true; continue; }
            if (c.rgb == kWhite) { needWhite = true; continue; }
            if (!seen[c.rgb]) { seen[c.rgb] = true; extra.push_back(c.rgb); }
        }
    }
    if (mono) return {kBlack, kWhite};
    std::vector<uint32_t> pal;
    if (needBlack) pal.push_back(kBlack);
    pal.insert(pal.end(), extra.begin(), extra.end());
    if (needWhite) pal.push_back(kWhite);
    if (int(pal.size()) > maxColours) {
        std::ostringstream os;
        os << "uses " << pal.size() << " colours";
        if (needBlack && !drawsBlack) os << " (counting black, which transparent pixels need)";
        os << ", but " << maxColours << " is the most a " << (maxColours == 16 ? 4 : 8)
           << " bpp image can hold";
        fail(g.path, 0, os.str());
    }
    return pal;
}

Image encode(const Grid& g, int bpp) {
    const bool mono = bpp == 1;
    const int paletteSize = 1 << bpp;
    std::vector<uint32_t> pal = buildPalette(g, paletteSize, mono);
    std::map<uint32_t, int> index;
    for (size_t i = 0; i < pal.size(); ++i) index.emplace(pal[i], int(i));

    const int n = g.size;
    const int xorStride = ((n * bpp + 31) / 32) * 4;
    const int andStride = ((n + 31) / 32) * 4;
    std::vector<uint8_t> xorBits(size_t(xorStride) * n, 0);
    std::vector<uint8_t> andBits(size_t(andStride) * n, 0);

    for (int y = 0; y < n; ++y) {
        const int row = n - 1 - y;  // DIBs are stored bottom-up
        for (int x = 0; x < n; ++x) {
            const Colour& c = g.colours.at(g.rows[y][x]);
            int idx;
            bool masked = false;
            if (c.kind == Kind::None) { idx = index.at(kBlack); masked = true; }
            else if (c.kind == Kind::Invert) { idx = index.at(kWhite); masked = true; }
            else idx = index.at(c.rgb);
            // Pixels are packed most significant bits first.
            const int bit = x * bpp;
            uint8_t& byte = xorBits[size_t(row) * xorStride + bit / 8];
            byte |= uint8_t(idx << (8 - bpp - bit % 8));
            if (masked) andBits[size_t(row) * andStride + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }

    Bytes b;
    b.u32(40);                 // biSize
    b.u32(uint32_t(n));        // biWidth
    b.u32(uint32_t(2 * n));    // biHeight covers XOR and AND bitmaps
    b.u16(1);                  // biPlanes
    b.u16(unsigned(bpp));      // biBitCount
    b.u32(0);                  // biCompression = BI_RGB
    b.u32(uint32_t(xorBits.size() + andBits.size()));  // biSizeImage
    b.u32(0);
    b.u32(0);
    b.u32(uint32_t(paletteSize));  // biClrUsed: the whole table is written
    b.u32(0);
    for (int i = 0; i < paletteSize; ++i) {
        uint32_t rgb = i < int(pal.size()) ? pal[size_t(i)] : 0;
        b.u8(rgb & 0xff);
        b.u8((rgb >> 8) & 0xff);
        b.u8((rgb >> 16) & 0xff);
        b.u8(0);
    }
    b.append(xorBits);
    b.append(andBits);

    Image img;
    img.size = n;
    img.bpp = bpp;
    img.paletteSize = paletteSize;
    img.dib = b.data();
    return img;
}

// type 1 = icon, 2 = cursor. For cursors the planes/bitcount fields of the
// directory entry hold the hot spot instead.
std::vector<uint8_t> container(int type, const std::vector<Image>& imgs, int hotX, int hotY) {
    Bytes b;
    b.u16(0);
    b.u16(unsigned(type));
    b.u16(unsigned(imgs.size()));
    uint32_t offset = uint32_t(6 + 16 * imgs.size());
    for (const Image& im : imgs) {
        b.u8(unsigned(im.size));
        b.u8(unsigned(im.size));
        b.u8(im.paletteSize < 256 ? unsigned(im.paletteSize) : 0u);
        b.u8(0);
        if (type == 2) {
            b.u16(unsigned(hotX));
            b.u16(unsigned(hotY));
        } else {
            b.u16(1);
            b.u16(unsigned(im.bpp));
        }
        b.u32(uint32_t(im.dib.size()));
        b.u32(offset);
        offset += uint32_t(im.dib.size());
    }
    for (const Image& im : imgs) b.append(im.dib);
    return b.data();
}

void writeFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) fail(path, 0, "cannot create");
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    out.close();
    if (!out) fail(path, 0, "write failed");
}

int parseInt(const std::string& s, const char* what) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0') throw Error(std::string("bad ") + what + ": '" + s + "'");
    return int(v);
}

int usage() {
    std::fprintf(stderr,
                 "usage: mkicons ico OUT.ico BPP:GRID.txt [BPP:GRID.txt ...]   (BPP 4 or 8)\n"
                 "       mkicons cur OUT.cur HOTX HOTY GRID.txt\n");
    return 2;
}

int run(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    if (mode == "ico") {
        if (argc < 4) return usage();
        std::vector<Image> imgs;
        for (int i = 3; i < argc; ++i) {
            const std::string arg = argv[i];
            // Split at the first colon only, so drive-letter paths survive.
            const size_t colon = arg.find(':');
            if (colon == std::string::npos) throw Error("expected BPP:GRID, got '" + arg + "'");
            const std::string bppText = arg.substr(0, colon);
            if (bppText != "4" && bppText != "8")
                throw Error("bit depth must be 4 or 8, got '" + bppText + "' in '" + arg + "'");
            Grid g = readGrid(arg.substr(colon + 1));
            imgs.push_back(encode(g, bppText == "4" ? 4 : 8));
        }
        writeFile(argv[2], container(1, imgs, 0, 0));
        return 0;
    }
    if (mode == "cur") {
        if (argc != 6) return usage();
        const int hx = parseInt(argv[3], "hot spot x");
        const int hy = parseInt(argv[4], "hot spot y");
        Grid g = readGrid(argv[5]);
        if (g.size != 32) fail(g.path, 0, "a cursor grid must be 32x32");
        if (hx < 0 || hx >= g.size || hy < 0 || hy >= g.size)
            throw Error("hot spot " + std::to_string(hx) + "," + std::to_string(hy) +
                        " lies outside the " + std::to_string(g.size) + "x" +
                        std::to_string(g.size) + " cursor");
        writeFile(argv[2], container(2, {encode(g, 1)}, hx, hy));
        return 0;
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkicons: %s\n", e.what());
        return 1;
    }
}
